/*
 * Runs the life of a road chunk: start() has the derived class paint its tiles for the player's
 * current colour, and the trigger later parks the chunk under the generator and asks GameManager
 * for another. The variants differ in which tiles they paint, whether they draw a pickup and how
 * they are recycled. The colour is read through GameContainer::player, so that must be set before
 * a chunk builds.
 */
#include "src/road/Road.h"

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "src/core/TagDefine.h"
#include "src/game/ColorPlayer.h"
#include "src/game/GameContainer.h"
#include "src/road/GameManager.h"

namespace vantrel {

RoadType Road::playerColor() const { return GameContainer::player->CurrentRoadColor(); }

void Road::paint(long tile, RoadType color) { checkedAt(roadElement, tile)->SetRoadElementType(color); }

void Road::BuildColorItem() {
    // Only 1 and 2 show a pickup, and any other draw hides both. Each branch sets both objects, so
    // whatever an earlier build left active is overwritten.
    const int draw = engine::Random::global().range(0, 6);
    ColorItem& first = *checkedAt(colorItems, 0);
    ColorItem& second = *checkedAt(colorItems, 1);
    if (draw == 1) {
        first.gameObject().setActive(false);
        second.gameObject().setActive(true);
        second.GenerateItem();
    } else if (draw == 2) {
        first.gameObject().setActive(true);
        first.GenerateItem();
        second.gameObject().setActive(false);
    } else {
        first.gameObject().setActive(false);
        second.gameObject().setActive(false);
    }
}

void Road::PushToRoadGenerator() {
    gameObject().setParent(GameManager::Instance().roadGenerator.get(), true);
    gameObject().setActive(false);
}

void Road::onTriggerEnter2D(const engine::Collision2D& other) {
    if (other.gameObject->name() != "BGLooper") return;
    recycle();
}

void Road::recycle() {
    // Asked for before parking, so this chunk is not yet under the generator while the request is
    // handled.
    GameManager::Instance().GenerateRoad();
    PushToRoadGenerator();
}

void Road::remapRefs(const engine::CloneMap& map) {
    for (auto& r : roadElement) map.remap(r);
    for (auto& c : colorItems) map.remap(c);
}

void Road_Default::BuildRoad() {
    const RoadType c = playerColor();
    for (auto& tile : roadElement) tile->SetRoadElementType(c);
}

void Road_Default::recycle() {
    // A score of 10 still parks the chunk, while 11 detaches and hides it. Both happen before the
    // request below, the reverse of Road::recycle.
    if (GameContainer::Instance().score > 10) {
        // Retired: flat chunks leave the pool for good once the run is under way.
        gameObject().setParent(nullptr, true);
        gameObject().setActive(false);
    } else {
        PushToRoadGenerator();
    }
    GameManager::Instance().GenerateRoad();
}

void Road_Ladder::BuildRoad() {
    BuildColorItem();
    const RoadType c = playerColor();
    for (auto& tile : roadElement) tile->SetRoadElementType(c);
}

void Road_Pit::BuildRoad() {
    BuildColorItem();
    try {
        const RoadType c = playerColor();
        // An exception ends the loop and is logged, so tiles already painted keep the new colour
        // and the rest stay as they were.
        for (long i = 0; i < 3; ++i) paint(i, c);
    } catch (const std::exception& e) {
        engine::logError(std::string("Build Road Error: ") + e.what());
    }
}

void Road_Double::BuildRoad() {
    BuildColorItem();
    const RoadType player = playerColor();
    const RoadType other = drawOtherColor(player);
    try {
        paint(0, player);
        paint(1, other);
        checkedAt(roadElement, 1)->gameObject().setTag(TagDefine::Spike);
        paint(2, player);
        paint(3, player);
        paint(4, other);
        checkedAt(roadElement, 4)->gameObject().setTag(TagDefine::Spike);
    } catch (const std::exception& e) {
        engine::logError(std::string("Build Road Error: ") + e.what());
    }
}

}  // namespace vantrel
