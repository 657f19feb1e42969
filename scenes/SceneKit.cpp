/*
 * Makes the sprites, colliders and UI elements that the scene builders put together. The UI makers
 * build on each other: rect supplies the transform, uiObject and stretched place an object with
 * it, and label, button, icon and cardPanel add graphics on top. Each returned reference is to a
 * component or object already attached to the scene, so a caller can go on setting its fields.
 */
#include "scenes/SceneKit.h"

#include "scenes/Assets.h"

namespace vantrel::scenekit {

engine::SpriteRenderer& addSprite(GameObject& o, const std::string& art, const std::string& layer, int order, float ppu) {
    auto& r = o.addComponent<engine::SpriteRenderer>();
    r.sprite = assets::sprite(art, ppu);
    r.sortingLayerName = layer;
    r.sortingOrder = order;
    return r;
}

engine::BoxCollider2D& addBox(GameObject& o, Vec2 size, Vec2 offset, bool trigger) {
    auto& b = o.addComponent<engine::BoxCollider2D>();
    b.setSize(size);
    b.setOffset(offset);
    b.setTrigger(trigger);
    return b;
}

// Reuses a transform the object already has, so placing an object twice changes the same one
// instead of adding a second.
engine::RectTransform& rect(GameObject& o) {
    if (auto* r = o.getComponent<engine::RectTransform>()) return *r;
    return o.addComponent<engine::RectTransform>();
}

GameObject& stretched(Scene& scene, const std::string& name, GameObject& parent) {
    GameObject& o = scene.createObject(name, &parent);
    rect(o).stretch();
    return o;
}

GameObject& uiObject(Scene& scene, const std::string& name, GameObject& parent, Vec2 anchor, Vec2 pos, Vec2 size) {
    GameObject& o = scene.createObject(name, &parent);
    rect(o).place(anchor, pos, size);
    return o;
}

GameObject& uiObject(Scene& scene, const std::string& name, GameObject& parent, const Place& place) {
    return uiObject(scene, name, parent, place.anchor, place.at, place.size);
}

// Reads only the place and the font size. A FittedTextPlace can be passed, but its minFont is not
// applied here, so the caller must set up the fitting.
engine::Text& label(Scene& scene, const std::string& name, GameObject& parent, const std::string& text, Color color,
                    const TextPlace& place) {
    GameObject& o = uiObject(scene, name, parent, place);
    auto& t = o.addComponent<engine::Text>();
    t.text = text;
    t.fontSize = place.font;
    t.color = color;
    // A label often lies over a button, and must not take the press meant for it.
    t.raycastTarget = false;
    return t;
}

engine::Image& image(GameObject& o, const std::string& art, Color color, bool raycastTarget) {
    auto& img = o.addComponent<engine::Image>();
    // Empty art leaves the sprite unset, which is how pressBacking asks for a plain area of
    // colour.
    if (!art.empty()) img.sprite = assets::sprite(art);
    img.color = color;
    img.raycastTarget = raycastTarget;
    return img;
}

engine::Button& button(Scene& scene, const std::string& name, GameObject& parent, const std::string& art, Color color,
                       const Place& place) {
    GameObject& o = uiObject(scene, name, parent, place);
    // Keeps the default raycastTarget of true, since this image is what a press on the button
    // lands on.
    image(o, art, color);
    return o.addComponent<engine::Button>();
}

CardPanel cardPanel(Scene& scene, GameObject& canvas, const std::string& name, const std::string& guiName,
                    const std::string& title, const Place& cardPlace, const TextPlace& titlePlace,
                    const SceneValues::UiColors& colors, Color backing) {
    GameObject& root = stretched(scene, name, canvas);
    GameObject& gui = stretched(scene, guiName, root);
    // Made before the card, so that the card comes later among gui's children and lies over the
    // backing.
    pressBacking(scene, gui, backing);
    GameObject& card = uiObject(scene, "Card", gui, cardPlace);
    image(card, "sprites/panel.png", colors.paper);
    label(scene, "Title", card, title, colors.ink, titlePlace).bold = true;
    return {root, gui, card};
}

engine::UIScreen& screen(GameObject& root, engine::Button* firstFocus, int backOrder) {
    auto& s = root.addComponent<engine::UIScreen>();
    // A null firstFocus is allowed and means the screen takes no focus.
    s.firstFocus = Ref<engine::Button>(firstFocus);
    s.backOrder = backOrder;
    return s;
}

engine::Image& pressBacking(Scene& scene, GameObject& parent, Color color) {
    return image(stretched(scene, "PressBacking", parent), "", color, true);
}

void icon(Scene& scene, GameObject& parent, const std::string& art, Color color, Vec2 size) {
    GameObject& o = uiObject(scene, "Icon", parent, {0.5f, 0.5f}, {0, 0}, size);
    image(o, art, color, false);
}

}  // namespace vantrel::scenekit
