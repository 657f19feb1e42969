#pragma once
// Keeps the road endless with a fixed set of chunks: at start it lines up the chunks the scene
// holds, then lays a parked chunk at the far end each time a chunk asks, and releases reserve
// chunks into the pool as the score passes fixed values. No chunk is created or destroyed during a run.
// Also the entry point for starting a run, the death screen and the retry.
#include <vector>

#include "src/core/Singleton.h"

namespace vantrel {

class GameManager : public SingletonMono<GameManager> {
public:
    engine::Ref<engine::GameObject> firstRoad;
    engine::Ref<engine::GameObject> roadGenerator;
    std::vector<engine::Ref<engine::GameObject>> RoadTemplates;
    int32_t numRoadOnStage = 0;
    float roadWidth = 0;
    float firstPosX = 0;
    float firstPosY = 0;
    int32_t ranTemp = 0;

    void GenerateRoad() { generateRoad(); }
    void StartGame();
    void DeathScreen();
    void ResetGame();

    // World position of slot k.
    engine::Vec3 slotPosition(int32_t k) const;

    void start() override;
    void remapRefs(const engine::CloneMap& map) override;

private:
    void reArrangeRoad();
    void generateRoad();
    // Releases every group whose score `score` has reached and that has not joined yet.
    void releaseReserve(int32_t score);

    int releasedGroups_ = 0;  // reserve groups that have joined the pool, in score order
};

}  // namespace vantrel
