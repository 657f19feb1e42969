#pragma once
#include "engine/render/SpriteRenderer.h"
#include "src/core/GameTypes.h"
#include "src/game/ColorMark.h"

namespace vantrel {

// One road tile. It gets its colour only when its chunk builds.
class RoadElement : public engine::ComponentT<RoadElement> {
public:
    RoadType elementType = RoadType::Blue;  // recorded only
    engine::Ref<engine::SpriteRenderer> roadEleRenderer;
    engine::Ref<ColorMark> mark;  // optional: follows every paint

    void SetRoadElementType(RoadType getRoadType);
    void remapRefs(const engine::CloneMap& map) override {
        map.remap(roadEleRenderer);
        map.remap(mark);
    }
};

}  // namespace vantrel
