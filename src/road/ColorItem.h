#pragma once
#include "engine/render/SpriteRenderer.h"
#include "src/core/GameTypes.h"
#include "src/game/ColorMark.h"

namespace vantrel {

// A colour pickup: always shows a colour other than the player's; touching it gives the player
// that colour and repaints the whole road at once.
class ColorItem : public engine::ComponentT<ColorItem> {
public:
    RoadType changeColor = RoadType::Blue;
    engine::Ref<engine::SpriteRenderer> itemRender;
    engine::Ref<ColorMark> mark;  // optional: follows every draw

    void GenerateItem();
    void onTriggerEnter2D(const engine::Collision2D& other) override;
    void remapRefs(const engine::CloneMap& map) override {
        map.remap(itemRender);
        map.remap(mark);
    }
};

// A uniform draw over the three playable colours other than `than`.
RoadType drawOtherColor(RoadType than);

}  // namespace vantrel
