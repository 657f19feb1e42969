#include "scenes/Assets.h"
#include "scenes/Builders.h"
#include "scenes/SceneKit.h"
#include "src/ui/StorePanel.h"

namespace vantrel::scenekit {

// A grid of avatar buttons named by their number, each with its lock first.
void buildStore(Scene& scene, const SceneValues& v, GameObject& canvas) {
    const auto& ui = v.ui.store;
    const auto& c = v.ui.colors;
    // Its backing dims what the store hides and keeps the house ad under it out of reach.
    const CardPanel panel =
        cardPanel(scene, canvas, "StorePanel", "StoreGui", "AVATARS", ui.card, ui.title, c, ui.dim);
    GameObject& store = panel.root;
    GameObject& gui = panel.gui;
    GameObject& card = panel.card;
    label(scene, "Hint", card, "A new friend every 15 points of best score", c.ink, ui.hint);
    auto& shop = store.addComponent<StorePanel>();
    shop.guiMain = Ref<GameObject>(&gui);
    const int columns = ui.columns;
    const Vec2 first = ui.firstSlot;
    const Vec2 step = ui.slotStep;
    const Vec2 avatarSize = ui.avatarSize;
    for (int n = 0; n < v.avatars; ++n) {
        const std::string id = std::to_string(n);
        shop.avaBacks.push_back(assets::sprite("sprites/avatar_" + id + "_back.png"));
        shop.avaFronts.push_back(assets::sprite("sprites/avatar_" + id + "_front.png"));
        const Vec2 at{first.x + step.x * static_cast<float>(n % columns), first.y + step.y * static_cast<float>(n / columns)};
        // Slots are placed from the card's centre.
        GameObject& slot = uiObject(scene, "Slot" + id, card, {0.5f, 0.5f}, at, ui.slotSize);
        image(slot, "sprites/button_round.png", ui.slotColor, false);
        // The button's own image is the avatar's back layer: a black silhouette while locked.
        GameObject& avaObj = uiObject(scene, id, slot, {0.5f, 0.5f}, {0, 0}, avatarSize);
        image(avaObj, "sprites/avatar_" + id + "_back.png", v.roadColor[0]);
        auto& ava = avaObj.addComponent<engine::Button>();
        image(uiObject(scene, "Lock", avaObj, ui.lock), "sprites/lock.png", Color::white(), false);
        icon(scene, avaObj, "sprites/avatar_" + id + "_front.png", Color::white(), avatarSize);
        shop.avaBtns.emplace_back(&ava);
    }
    auto& back = button(scene, "backBtn", card, "sprites/button_round.png", c.ink, ui.back);
    icon(scene, back.gameObject(), "sprites/icon_back.png", Color::white(), ui.iconSize);
    shop.backBtn = Ref<engine::Button>(&back);
    screen(gui, &back, backOrder::kStore);
    gui.setActive(false);
}

}  // namespace vantrel::scenekit
