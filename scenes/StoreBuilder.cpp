#include "scenes/Assets.h"
#include "scenes/Builders.h"
#include "scenes/SceneKit.h"
#include "src/ui/StorePanel.h"

namespace vantrel::scenekit {

// A grid of avatar buttons named by their number, each with its lock first.
void buildStore(Scene& scene, const json& cfg, GameObject& canvas) {
    const json& ui = cfg.at("ui").at("store");
    const CardPanel panel = cardPanel(scene, canvas, "StorePanel", "StoreGui", "AVATARS", ui);
    GameObject& store = panel.root;
    GameObject& gui = panel.gui;
    GameObject& card = panel.card;
    label(scene, "Hint", card, "A new friend every 15 points of best score", kInk, ui.at("hint"));
    auto& shop = store.addComponent<StorePanel>();
    shop.guiMain = Ref<GameObject>(&gui);
    const int avatars = cfg.value("avatars", 10);
    const int columns = ui.at("columns").get<int>();
    const Vec2 first = toVec2(ui.at("firstSlot"));
    const Vec2 step = toVec2(ui.at("slotStep"));
    const Vec2 avatarSize = toVec2(ui.at("avatarSize"));
    for (int n = 0; n < avatars; ++n) {
        const std::string id = std::to_string(n);
        shop.avaBacks.push_back(assets::sprite("sprites/avatar_" + id + "_back.png"));
        shop.avaFronts.push_back(assets::sprite("sprites/avatar_" + id + "_front.png"));
        const Vec2 at{first.x + step.x * static_cast<float>(n % columns), first.y + step.y * static_cast<float>(n / columns)};
        GameObject& slot = uiObject(scene, "Slot" + id, card, {0.5f, 0.5f}, at, toVec2(ui.at("slotSize")));
        image(slot, "sprites/button_round.png", Color(0.93f, 0.93f, 0.97f, 1), false);
        // The button's own image is the avatar's back layer: a black silhouette while locked.
        GameObject& avaObj = uiObject(scene, id, slot, {0.5f, 0.5f}, {0, 0}, avatarSize);
        image(avaObj, "sprites/avatar_" + id + "_back.png", roadColorOf(cfg, 0));
        auto& ava = avaObj.addComponent<engine::Button>();
        image(uiObject(scene, "Lock", avaObj, ui.at("lock")), "sprites/lock.png", Color::white(), false);
        icon(scene, avaObj, "sprites/avatar_" + id + "_front.png", Color::white(), avatarSize);
        shop.avaBtns.emplace_back(&ava);
    }
    auto& back = button(scene, "backBtn", card, "sprites/button_round.png", kInk, ui.at("back"));
    icon(scene, back.gameObject(), "sprites/icon_back.png", Color::white(), toVec2(ui.at("iconSize")));
    shop.backBtn = Ref<engine::Button>(&back);
    gui.setActive(false);
}

}  // namespace vantrel::scenekit
