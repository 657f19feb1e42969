/*
 * Connects the title's buttons to the rest of the game: tapping starts the run, and the others
 * toggle the sound, open the ranking or open the store. The sound flag is loaded at start, and
 * checkSound() carries it to the icon, the preferences and GameContainer.
 */
#include "src/ui/TitleMenuPanel.h"

#include "engine/core/Log.h"
#include "engine/platform/Prefs.h"
#include "engine/ui/Graphic.h"
#include "src/core/TagDefine.h"
#include "src/game/GameContainer.h"
#include "src/online/HighscorePanel.h"
#include "src/road/GameManager.h"
#include "src/ui/StateMachine.h"
#include "src/ui/StorePanel.h"
#include "src/ui/UiBind.h"

namespace vantrel {

void TitleMenuPanel::start() {
    bindClick(taptoplay, this, &TitleMenuPanel::onTap);
    bindClick(musicBtn, this, &TitleMenuPanel::onMusicBtn);
    bindClick(rankBtn, this, &TitleMenuPanel::onRankBtn);
    bindClick(profileBtn, this, &TitleMenuPanel::onProfileBtn);
    soundOff = engine::Prefs::instance().getInt(TagDefine::Sound, 1);
    checkSound();
}

void TitleMenuPanel::checkSound() {
    auto* icon = musicBtn->gameObject().getComponent<engine::Image>();
    if (!icon) throw engine::MissingComponentError("The sound button has no Image.");
    // Only 1 selects the first sprite, and any other value selects the second.
    icon->sprite = checkedAt(musicSprite, soundOff == 1 ? 0 : 1);
    engine::Prefs::instance().setInt(TagDefine::Sound, soundOff);
    GameContainer::Instance().CheckSound(soundOff);
}

void TitleMenuPanel::onMusicBtn() {
    // The flag flips by sign between 1 and -1, so it must not be treated as a 0/1 boolean.
    soundOff = -soundOff;
    checkSound();
}

void TitleMenuPanel::onTap() {
    engine::log("StartGame");
    guiMain->setActive(false);
    GameManager::Instance().StartGame();
}

void TitleMenuPanel::onRankBtn() { HighscorePanel::Instance().ShowPanel(); }

// Suspending hides the title under the store, and the store's back button pops the stack, which
// resumes it.
void TitleMenuPanel::onProfileBtn() { StateMachine::Instance().PushState(StorePanel::Instance(), true); }

void TitleMenuPanel::remapRefs(const engine::CloneMap& map) {
    IState<TitleMenuPanel>::remapRefs(map);
    map.remap(taptoplay);
    map.remap(musicBtn);
    map.remap(rankBtn);
    map.remap(profileBtn);
}

}  // namespace vantrel
