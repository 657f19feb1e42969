#include "src/road/GameManager.h"

#include <iterator>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/physics/BoxCollider2D.h"
#include "src/game/GameContainer.h"
#include "src/road/Road.h"
#include "src/ui/StateMachine.h"
#include "src/ui/TitleMenuPanel.h"

namespace vantrel {

void GameManager::start() {
    auto& eng = engine::Engine::current();
    eng.collectGarbage();
    eng.time().targetFrameRate = 60;
    auto* box = firstRoad->getComponent<engine::BoxCollider2D>();
    if (!box) throw engine::MissingComponentError("The first road has no BoxCollider2D; the road is not laid out.");
    roadWidth = box->size().x * gameObject().localScale().x * 10.0f;
    const engine::Vec3 p = firstRoad->position();
    firstPosX = p.x;
    firstPosY = p.y;
    reArrangeRoad();
    StateMachine::Instance().PushState(TitleMenuPanel::Instance(), true);
}

engine::Vec3 GameManager::slotPosition(int32_t k) const {
    return {firstPosX + static_cast<float>(k) * roadWidth, firstPosY, 0.0f};
}

void GameManager::reArrangeRoad() {
    engine::GameObject& holder = *GameContainer::Instance().roadHolder;
    for (size_t i = 1; i < holder.childCount(); ++i)
        holder.child(i)->setPosition(slotPosition(static_cast<int32_t>(i)));
}

void GameManager::generateRoad() {
    try {
        engine::GameObject& pool = *roadGenerator;
        const int n = static_cast<int>(pool.childCount());
        // Never the chunk added last while there are two or more: it was just parked.
        const int index = engine::Random::global().range(0, n - 1);
        ranTemp = index;
        engine::GameObject& chunk = *pool.child(static_cast<size_t>(index));
        chunk.setActive(true);
        Road* road = chunk.getComponent<Road>();
        if (!road) throw engine::MissingComponentError("There is no Road attached to \"" + chunk.name() + "\".");
        road->BuildRoad();
        chunk.setPosition(slotPosition(numRoadOnStage));
        chunk.setParent(GameContainer::Instance().roadHolder.get(), true);
        ++numRoadOnStage;
    } catch (const std::exception& e) {
        engine::logError(std::string("retry to generate Road: ") + e.what());
    }
    releaseReserve(GameContainer::Instance().score);
}

void GameManager::releaseReserve(int32_t score) {
    static constexpr struct {
        int32_t score;
        int first, last;
    } kReleases[] = {{5, 0, 0}, {10, 1, 2}, {20, 3, 4}, {30, 5, 6}, {35, 7, 8}, {40, 9, 10}};
    // A request comes every chunk of road (about 1.7 s) and the score counts whole seconds from
    // a moment the title decides, so most scores see no request at all: waiting for an exact
    // score would leave a group in reserve for good, and the pool would run dry once the flat
    // chunks retire. Each group joins once, so a chunk already laid on the road is never pulled
    // back from under the player. A group is counted before its entries move: a scene that lacks
    // one fails here once, not at every later request.
    constexpr int kGroups = static_cast<int>(std::size(kReleases));
    while (releasedGroups_ < kGroups && score >= kReleases[releasedGroups_].score) {
        const auto& r = kReleases[releasedGroups_++];
        for (int i = r.first; i <= r.last; ++i)
            checkedAt(RoadTemplates, i)->setParent(roadGenerator.get(), true);
    }
}

void GameManager::StartGame() { GameContainer::Instance().GameStart(); }

void GameManager::DeathScreen() { GameContainer::Instance().GameDeath(); }

void GameManager::ResetGame() {
    auto& eng = engine::Engine::current();
    eng.loadScene(eng.activeSceneName());
}

void GameManager::remapRefs(const engine::CloneMap& map) {
    map.remap(firstRoad);
    map.remap(roadGenerator);
    for (auto& t : RoadTemplates) map.remap(t);
}

}  // namespace vantrel
