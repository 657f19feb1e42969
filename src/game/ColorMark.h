#pragma once
// Colour assist: a shape for each playable colour, shown on whatever carries a colour that
// matters (road tiles, pickups, the bird), so a player who cannot tell two road colours apart
// still tells their shapes apart.
//
// A mark is the sprite renderer of its own child object, named "Mark" (its own object, so it
// keeps its shape on a stretched tile). Its owner calls show() in the same step that tints the
// owner, so the shape changes in the frame the colour does and nothing polls. While assist is
// off every mark object stays inactive and costs nothing; black and colours without a shape
// show no mark either. One component per mark: an active object costs the frame a little for
// each component it carries.
#include <vector>

#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Scene.h"
#include "src/core/GameTypes.h"

namespace vantrel {

class ColorMark : public engine::SpriteRenderer {
public:
    std::vector<engine::Sprite> shapes;  // indexed by RoadType; set in the scene
    RoadType shown = RoadType::Black;    // the colour last given by the owner

    // Takes the owner's new colour: the matching shape, shown only while assist is on. With
    // assist off this only records the colour, so a repaint costs next to nothing.
    void show(RoadType color) {
        shown = color;
        if (assistOn_ || gameObjectPtr()->activeSelf()) refresh();
    }

    // The player's switch, read from the preference store at every scene start. Changing it
    // brings every mark in `scene` up to date at once, parked and hidden owners included.
    static bool assistOn() { return assistOn_; }
    static void applyAssist(bool on, const engine::Scene& scene);

    Component* cloneRaw() const override { return new ColorMark(*this); }

private:
    void refresh();
    static inline bool assistOn_ = false;
};

}  // namespace vantrel
