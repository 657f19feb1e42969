// A player with only a keyboard or only a controller: three runs from the title through the
// death, the interstitial, the top five and retry, every panel opened and closed on the way,
// and what Back closes first. Every input goes through the script's own actions.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/ui/UISystem.h"
#include "src/ads/BannerManager.h"
#include "src/online/HighscoreDeathPanel.h"
#include "src/online/HighscorePanel.h"
#include "src/ui/StorePanel.h"
#include "src/ui/TitleMenuPanel.h"
#include "tests/support/GameFixture.h"

using namespace vantrel;

namespace {

struct Controls {
    const char* name;
    std::string press, back, up, down, left, right;
};
const Controls kKeyboard{"keyboard", "key enter", "key escape", "key up", "key down", "key left", "key right"};
const Controls kController{"controller", "pad south", "pad east", "pad up", "pad down", "pad left", "pad right"};

class KeysOnly : public testsupport::GameTest {
protected:
    // One script line, carried out in the next frame as a script would.
    void act(const std::string& action) {
        const long long frame = eng().time().frameCount;
        auto runner = std::make_shared<ScriptRunner>(ScriptRunner::parse(std::to_string(frame) + " " + action + "\n"));
        atNextFrame([runner](engine::Engine& e) { runner->beforeFrame(e); });
    }
    std::string focus() {
        const engine::GameObject* f = engine::UISystem::get()->focusedObject();
        return f ? f->name() : "";
    }
    bool shown(const std::string& name) { return scene().find(name) != nullptr; }
    template <class Pred>
    bool until(Pred pred, int maxFrames) {
        for (int i = 0; i < maxFrames && !pred(); ++i) frames(1);
        return pred();
    }
    bool topFiveAfterDeathShown() { return HighscoreDeathPanel::Instance().guiMain->activeSelf(); }
};

}  // namespace

TEST_F(KeysOnly, KeyboardOrControllerAlonePlaysThreeRunsAndOpensAndClosesEveryPanel) {
    for (const Controls& c : {kKeyboard, kController}) {
        SCOPED_TRACE(c.name);
        GameContainer::deathCount = 0;
        capture_.clear();
        bool interstitial = false;
        eng().loadScene(kGameSceneName);
        frames(2);
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE("run " + std::to_string(run + 1));
            ASSERT_EQ(player().Status, PlayerStatus::Ready);
            EXPECT_EQ(focus(), "taptoplay") << "the title's first focus";
            if (run == 0) {
                act(c.down);
                EXPECT_EQ(focus(), "musicBtn");
                act(c.right);
                EXPECT_EQ(focus(), "rankBtn");
                act(c.press);
                EXPECT_TRUE(HighscorePanel::Instance().guiMain->activeSelf()) << "the top five";
                EXPECT_EQ(focus(), "closeBtn");
                act(c.back);
                EXPECT_FALSE(HighscorePanel::Instance().guiMain->activeSelf());
                EXPECT_EQ(focus(), "rankBtn") << "back where it opened from";
                act(c.right);
                act(c.press);
                EXPECT_EQ(StateMachine::Instance().CurrentState(), &StorePanel::Instance()) << "the store";
                EXPECT_EQ(focus(), "backBtn");
                act(c.press);
                EXPECT_EQ(StateMachine::Instance().CurrentState(), &TitleMenuPanel::Instance());
                EXPECT_EQ(focus(), "profileBtn");
                act(c.left);
                act(c.left);
                EXPECT_EQ(focus(), "musicBtn");
                act(c.press);
                EXPECT_EQ(TitleMenuPanel::Instance().soundOff, -1) << "the sound switch";
                act(c.press);
                EXPECT_EQ(TitleMenuPanel::Instance().soundOff, 1);
                if (&c == &kKeyboard) {
                    act("key f2");
                    EXPECT_TRUE(shown("TuningPanel"));
                    act(c.back);
                    EXPECT_FALSE(shown("TuningPanel"));
                }
                act(c.back);  // nothing open: nothing happens, and the game does not quit
                EXPECT_TRUE(TitleMenuPanel::Instance().guiMain->activeSelf());
                EXPECT_FALSE(eng().quitRequested());
                act(c.up);
                EXPECT_EQ(focus(), "taptoplay");
            }
            act(c.press);
            ASSERT_EQ(player().Status, PlayerStatus::Play) << "tap to play";
            EXPECT_EQ(focus(), "") << "in a run no screen has the keys";
            frames(40);
            ASSERT_TRUE(player().canJump);
            act(c.press);
            EXPECT_FALSE(player().canJump) << "the same press jumps in a run";
            frames(90);
            die();
            ASSERT_TRUE(until([&] { return topFiveAfterDeathShown(); }, 130));
            if (shown("AdInterstitial")) {
                interstitial = true;
                EXPECT_EQ(GameContainer::deathCount, 2);
                EXPECT_EQ(focus(), "AdClose");
                act(run % 2 == 1 ? c.back : c.press);
                EXPECT_FALSE(shown("AdInterstitial"));
            }
            EXPECT_EQ(focus(), "closeBtn") << "the top five after the death";
            act(run == 1 ? c.back : c.press);
            EXPECT_FALSE(topFiveAfterDeathShown());
            EXPECT_EQ(focus(), "retryBtn");
            act(c.back);  // the game-over card is not closed by Back
            EXPECT_EQ(focus(), "retryBtn");
            act(c.down);
            EXPECT_EQ(focus(), "shareBtn");
            act(c.up);
            act(c.press);
            frames(1);
        }
        EXPECT_EQ(capture_.countPrefix("Death: "), 3u);
        EXPECT_TRUE(interstitial) << "an even death brought one up on the way";
        EXPECT_EQ(player().Status, PlayerStatus::Ready) << "the fourth title";
    }
}

// Back closes the topmost closable thing in one order, whatever is drawn over what: a top-five
// panel, the store, the house-ad popup, the tuning panel; with nothing open it does nothing.
TEST_F(KeysOnly, BackClosesATopFiveThenTheStoreThenThePopupThenTheTuningPanel) {
    struct Case {
        const char* opens;  // clicked on the title before Back
        const char* first;  // what the first Back closes
    } cases[] = {{"rankBtn", "HighscoreGui"}, {"profileBtn", "StoreGui"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.opens);
        eng().loadScene(kGameSceneName);
        frames(1);
        BannerManager::Instance().bannerPanel->setActive(true);  // the popup, as its image came in
        click(k.opens);
        act("key f2");  // last: it covers the title's bottom row
        ASSERT_TRUE(shown(k.first));
        for (const char* closes : {k.first, "bannerPanel", "TuningPanel"}) {
            ASSERT_TRUE(shown(closes)) << closes;
            act("key escape");
            EXPECT_FALSE(shown(closes)) << closes;
        }
        act("key escape");
        EXPECT_TRUE(shown("TitleGui"));
        EXPECT_EQ(StateMachine::Instance().CurrentState(), &TitleMenuPanel::Instance());
        EXPECT_FALSE(eng().quitRequested());
    }
}
