/*
 * Drives the game-over screen: entering or resuming the panel fills in the labels, starts the
 * screenshot task, binds the buttons and starts a second task that reveals them after a delay.
 * Both tasks run side by side, so their timings have to fit together. The rarity line is chosen
 * from the best score, not from the score of the run just ended.
 */
#include "src/ui/DeathPanel.h"

#include <string>

#include "engine/core/Log.h"
#include "src/core/Settings.h"
#include "engine/platform/UrlOpener.h"
#include "engine/ui/ColorTween.h"
#include "src/ads/GoogleBanner.h"
#include "src/core/TagDefine.h"
#include "src/game/GameContainer.h"
#include "src/online/HighscoreDeathPanel.h"
#include "src/road/GameManager.h"
#include "src/ui/NativeShare.h"
#include "src/ui/ScreenshotNow.h"
#include "src/ui/UiBind.h"

namespace vantrel {

int DeathPanel::achievementIndex(int best) {
    // Tested from the highest threshold down, so the first match is the best one earned: 399 fails
    // the 400 test and gives 3, while 400 gives 4.
    if (best >= 1000) return 5;
    if (best >= 400) return 4;
    if (best >= 100) return 3;
    if (best >= 40) return 2;
    if (best >= 10) return 1;
    if (best >= 0) return 0;
    return -1;
}

void DeathPanel::start() { buttonGroup->setActive(false); }

void DeathPanel::onEnter() {
    getScoreInfo();
    setGui(true);
}

void DeathPanel::onResume() {
    // Resuming repeats the whole sequence, including a new capture and a new button delay.
    getScoreInfo();
    setGui(true);
}

void DeathPanel::getScoreInfo() {
    checkAchivement();
    highScoreLbl->text = "Best Score: " + std::to_string(GameContainer::Instance().BestScore);
    ScreenshotNow& shot = ScreenshotNow::Instance();
    shot.startTask(shot.takeScreenShot());
    bindClick(retryBtn, this, &DeathPanel::onRetry);
    bindClick(rateBtn, this, &DeathPanel::onRateBtn);
    bindClick(shareBtn, this, &DeathPanel::onShareBtn);
    startTask(showButton());
}

void DeathPanel::checkAchivement() {
    const int best = GameContainer::Instance().BestScore;
    engine::log("Score: " + std::to_string(best));
    const int index = achievementIndex(best);
    // The check matters because -1 cast to size_t would become a huge index.
    if (index >= 0) achiveLbl->text = TagDefine::AchivementTitle[static_cast<size_t>(index)];
    engine::ColorTween::start(*achiveLbl, checkedAt(GameContainer::Instance().roadColor, 1), 0.5f);
}

engine::Task DeathPanel::showButton() {
    co_await engine::WaitForSeconds{kButtonDelay};
    buttonGroup->setActive(true);
    // Shown on even death counts only, so the second and fourth deaths bring an ad and the third
    // does not.
    if (GameContainer::deathCount % 2 == 0) GoogleBanner::Instance()->ShowInterstitial();
    HighscoreDeathPanel::Instance().ShowPanel();
}

void DeathPanel::onRetry() { GameManager::Instance().ResetGame(); }

// Shares the label's current text, so the message matches the line on screen.
void DeathPanel::onShareBtn() { shareSheet->ShareScreenshotWithText(DeathPanel::Instance().achiveLbl->text); }

void DeathPanel::onRateBtn() { engine::openUrl("market://details?id=" + Settings::instance().storePackage()); }

void DeathPanel::remapRefs(const engine::CloneMap& map) {
    IState<DeathPanel>::remapRefs(map);
    map.remap(highScoreLbl);
    map.remap(achiveLbl);
    map.remap(retryBtn);
    map.remap(shareBtn);
    map.remap(rateBtn);
    map.remap(buttonGroup);
    map.remap(shareSheet);
}

}  // namespace vantrel
