#pragma once
// The game flow of one scene: makes the run ready, starts it, keeps the score, and carries out
// the steps at death. Owns the colour table, the road holder and the two music sources.
// Only `player` and `deathCount` outlive a scene reload.
#include <cstdint>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/core/Math.h"
#include "engine/ui/Graphic.h"
#include "src/core/GameTypes.h"
#include "src/core/Singleton.h"

namespace vantrel {

class ColorPlayer;

class GameContainer : public SingletonMono<GameContainer> {
public:
    static inline engine::Ref<ColorPlayer> player;   // set by the player when it starts
    std::vector<engine::Color> roadColor;            // indexed by RoadType 0..3
    engine::Ref<engine::Text> scoreTxt;
    int32_t score = 0;
    int32_t BestScore = 0;
    engine::Ref<engine::GameObject> roadHolder;
    engine::Ref<engine::AudioSource> bgMusic;
    engine::Ref<engine::AudioSource> menuMusic;
    static inline int32_t deathCount = 0;

    void GameReady();
    void ResetValue();
    void GameStart();
    void GameDeath();
    // Sends the larger of BestScore and score: the best including this run, also before
    // CheckBestScore has raised it.
    void SendScoreToServer();
    // Posts the run's replay after the submission, with no callback: whether the server takes
    // it changes nothing for the player.
    void SendReplayToServer(const std::vector<uint8_t>& replay);
    void CountScore(int getScore);
    void CheckBestScore();
    void CheckSound(int getStatus);
    void ReBuildRoadColor();

    void start() override { GameReady(); }
    void remapRefs(const engine::CloneMap& map) override;
};

}  // namespace vantrel
