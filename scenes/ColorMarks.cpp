#include "scenes/ColorMarks.h"

#include <string>

#include "scenes/Assets.h"
#include "src/game/SetRenderQueue.h"
#include "src/ui/ColorAssistSwitch.h"

namespace vantrel {

namespace {

// `size` units across in the owner's parent space, centred at `offset` (owner's local units).
ColorMark& addMark(engine::Scene& scene, engine::GameObject& owner, float size, engine::Vec2 offset, int order) {
    engine::GameObject& o = scene.createObject("Mark", &owner);
    o.setLocalPosition({offset.x, offset.y, 0});
    auto& mark = o.addComponent<ColorMark>();
    mark.shapes = markShapes();
    mark.sprite = mark.shapes.front();
    mark.sortingLayerName = "Default";
    mark.sortingOrder = order;
    // The owner may be stretched (a long tile); the mark keeps its shape. Only the owner's own
    // scale counts: its chunk is sized as a whole wherever it hangs.
    const engine::Vec3 s = owner.localScale();
    const engine::Vec2 art = mark.sprite.worldSize();
    o.setLocalScale({size / art.x / s.x, size / art.y / s.y, 1});
    o.setActive(false);
    return mark;
}

}  // namespace

const std::vector<engine::Sprite>& markShapes() {
    static const std::vector<engine::Sprite> shapes = [] {
        std::vector<engine::Sprite> out;
        for (const char* shape : {"square", "circle", "triangle", "diamond"}) {
            engine::Sprite s = assets::sprite(std::string("sprites/mark_") + shape + ".png");
            s.name = shape;  // short enough to copy without allocating when a mark changes shape
            out.push_back(s);
        }
        return out;
    }();
    return shapes;
}

// Sizes at the game's view (about 48 screen pixels a unit): a tile is 2 x 1.2 units, a pickup's
// orb 0.82 across, the bird about 1.2.
ColorMark& markTile(engine::Scene& scene, engine::GameObject& tile) {
    return addMark(scene, tile, 0.9f, {0, -0.02f}, 1);  // over the tile, under spikes and pickups
}

ColorMark& markPickup(engine::Scene& scene, engine::GameObject& pickup) {
    return addMark(scene, pickup, 0.55f, {0, 0}, 4);  // over the orb
}

ColorMark& markBird(engine::Scene& scene, engine::GameObject& player) {
    // A badge at the top of the back, clear of the eye and the beak.
    ColorMark& badge = addMark(scene, player, 0.55f, {-0.3f, 0.32f}, 12);
    badge.gameObject().addComponent<SetRenderQueue>().renderQueue = 3001;  // with the bird's face layer, over it
    return badge;
}

void addColorAssistSwitch(engine::GameObject& host, engine::Button& button) {
    auto& sw = host.addComponent<ColorAssistSwitch>();
    sw.assistBtn = engine::Ref<engine::Button>(&button);
    sw.icons = {assets::sprite("sprites/icon_assist_on.png"), assets::sprite("sprites/icon_assist_off.png")};
}

}  // namespace vantrel
