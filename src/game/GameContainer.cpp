#include "src/game/GameContainer.h"

#include <algorithm>
#include <string>

#include "engine/core/Log.h"
#include "engine/platform/Prefs.h"
#include "src/core/Settings.h"
#include "src/ads/BannerManager.h"
#include "src/ads/GoogleBanner.h"
#include "src/core/TagDefine.h"
#include "src/game/ColorPlayer.h"
#include "src/online/BaseOnline.h"
#include "src/online/Identity.h"
#include "src/online/ReplayUpload.h"
#include "src/online/ScoreMessages.h"
#include "src/replay/Playback.h"
#include "src/replay/RunRecorder.h"
#include "src/road/Road.h"
#include "src/ui/DeathPanel.h"
#include "src/ui/StateMachine.h"

namespace vantrel {

void GameContainer::GameReady() {
    BannerManager::Instance().ShowBanner();
    GoogleBanner::Instance()->HideBannerTop();
    ResetValue();
    scoreTxt->gameObject().setActive(false);
}

void GameContainer::ResetValue() {
    BestScore = engine::Prefs::instance().getInt(TagDefine::BestScore, 0);
    score = 0;
    CountScore(0);
}

void GameContainer::GameStart() {
    RunRecorder::noteStart();
    StateMachine::Instance().PopState();
    scoreTxt->gameObject().setActive(true);
    player->Status = PlayerStatus::Play;
    bgMusic->play();
    menuMusic->pause();
}

void GameContainer::GameDeath() {
    const auto replay = RunRecorder::noteDeath(score);
    // A run played back from a replay is not the player's: it is neither submitted nor posted.
    if (!Playback::current()) {
        // The submission goes first; it carries this run's score already when that is the new
        // best. The replay follows it, so that the server can check the score it just took.
        SendScoreToServer();
        if (replay) SendReplayToServer(*replay);
    }
    ++deathCount;
    engine::log("Death: " + std::to_string(deathCount));
    bgMusic->stop();
    CheckBestScore();
    StateMachine::Instance().PushState(DeathPanel::Instance(), true);
    GoogleBanner::Instance()->ShowBannerTop();
}

void GameContainer::SendScoreToServer() {
    SendScore record;
    record.uid = Identity::uid();
    record.username = Identity::playerName();
    // The best including the run just ended: at death the stored best is raised only after this
    // call, and a new best that waited for the next death would put the player below their own
    // best on the top five shown after this one.
    record.score = std::max(BestScore, score);
    record.url = SendScore::submissionUrl(Settings::instance().scoreServerUrl(), *record.uid, *record.username,
                                          record.score);
    BaseOnline::Instance().SendData(*record.url, record, nullptr);
}

void GameContainer::SendReplayToServer(const std::vector<uint8_t>& replay) {
    if (replay.size() > protocol::kMaxReplayBytes) {
        engine::log("Replay not sent: " + std::to_string(replay.size()) + " bytes is more than the server takes");
        return;
    }
    ReplayUpload upload;
    upload.bytes.assign(replay.begin(), replay.end());
    const std::string url =
        protocol::replayUrl(Settings::instance().scoreServerUrl(), Identity::uid(), Identity::playerName());
    BaseOnline::Instance().SendData(url, upload, nullptr);
}

void GameContainer::CountScore(int getScore) {
    score += getScore;
    scoreTxt->text = std::to_string(score);
}

void GameContainer::CheckBestScore() {
    if (score < BestScore) return;
    BestScore = score;
    engine::Prefs::instance().setInt(TagDefine::BestScore, BestScore);
}

void GameContainer::CheckSound(int getStatus) {
    const float volume = getStatus == -1 ? 0.0f : 1.0f;
    menuMusic->setVolume(volume);
    player->soundPlayer->setVolume(volume);
    bgMusic->setVolume(volume);
}

void GameContainer::ReBuildRoadColor() {
    engine::GameObject& holder = *roadHolder;
    for (size_t i = 0; i < holder.childCount(); ++i) {
        try {
            Road* road = holder.child(i)->getComponent<Road>();
            if (!road)
                throw engine::MissingComponentError("There is no Road attached to \"" + holder.child(i)->name() + "\".");
            road->BuildRoad();
        } catch (const std::exception& e) {
            engine::logError(std::string("Rebuild Road Error: ") + e.what());
        }
    }
}

void GameContainer::remapRefs(const engine::CloneMap& map) {
    map.remap(scoreTxt);
    map.remap(roadHolder);
    map.remap(bgMusic);
    map.remap(menuMusic);
}

}  // namespace vantrel
