/*
 * Checks the title's sound switch and the panels opened from its buttons. A click on the switch is
 * followed into the stored preference, the button's icon and the volumes of the music and the
 * player's sounds. The store replaces the title by way of the panel stack, while the top five
 * opens beside it.
 */
#include <gtest/gtest.h>

#include "engine/ui/Graphic.h"
#include "src/core/TagDefine.h"
#include "src/online/HighscorePanel.h"
#include "src/ui/StorePanel.h"
#include "src/ui/TitleMenuPanel.h"
#include "tests/support/GameFixture.h"

using namespace vantrel;
using testsupport::GameTest;

class TitleMenu : public GameTest {
protected:
    TitleMenuPanel& menu() { return TitleMenuPanel::Instance(); }
    // Looks the image up on each call, so it gives the sprite of the moment: index 0 of
    // musicSprite with sound on, index 1 when silenced.
    const engine::Sprite& icon() { return menu().musicBtn->gameObject().getComponent<engine::Image>()->sprite; }
};

TEST_F(TitleMenu, SoundSwitchIsStoredAndApplied) {
    frames(1);
    // The fallback of 0 is neither 1 nor -1, so it cannot be mistaken for a stored setting.
    EXPECT_EQ(engine::Prefs::instance().getInt(TagDefine::Sound, 0), 1) << "the start writes the loaded value back";
    EXPECT_EQ(icon().texture, menu().musicSprite[0].texture);
    EXPECT_EQ(flow().menuMusic->volume(), 1.0f);
    click("musicBtn");
    EXPECT_EQ(engine::Prefs::instance().getInt(TagDefine::Sound, 0), -1);
    EXPECT_EQ(icon().texture, menu().musicSprite[1].texture);
    EXPECT_EQ(flow().menuMusic->volume(), 0.0f);
    EXPECT_EQ(flow().bgMusic->volume(), 0.0f);
    EXPECT_EQ(player().soundPlayer->volume(), 0.0f);
    click("musicBtn");
    EXPECT_EQ(engine::Prefs::instance().getInt(TagDefine::Sound, 0), 1);
    EXPECT_EQ(flow().menuMusic->volume(), 1.0f);
}

TEST_F(TitleMenu, StoredSilenceAppliesBeforeTheFirstRun) {
    engine::Prefs::instance().setInt(TagDefine::Sound, -1);
    // The scene is loaded again after the preference is set, so that its start reads the silent
    // value.
    eng().loadScene(kGameSceneName);
    frames(1);
    EXPECT_EQ(icon().texture, menu().musicSprite[1].texture);
    EXPECT_EQ(flow().menuMusic->volume(), 0.0f);
    EXPECT_EQ(player().soundPlayer->volume(), 0.0f);
}

TEST_F(TitleMenu, TopFiveOpensOverTheTitleAndStoreGoesThroughTheStack) {
    frames(1);
    click("rankBtn");
    EXPECT_TRUE(HighscorePanel::Instance().guiMain->activeSelf());
    EXPECT_EQ(StateMachine::Instance().CurrentState(), &menu()) << "the top five does not touch the stack";
    click("closeBtn");
    EXPECT_FALSE(HighscorePanel::Instance().guiMain->activeSelf());
    click("profileBtn");
    EXPECT_EQ(StateMachine::Instance().CurrentState(), &StorePanel::Instance());
    EXPECT_FALSE(menu().guiMain->activeSelf());
    StateMachine::Instance().PopState();
    EXPECT_EQ(StateMachine::Instance().Count(), 1);
    EXPECT_TRUE(menu().guiMain->activeSelf());
}
