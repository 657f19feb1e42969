#include "scenes/Builders.h"
#include "scenes/SceneKit.h"
#include "src/online/HighscoreDeathPanel.h"
#include "src/online/HighscorePanel.h"

namespace vantrel::scenekit {

namespace {

// Until the online panel lists the scores, its close button only hides it again.
struct CloseOnClick : engine::ComponentT<CloseOnClick> {
    Ref<engine::Button> button;
    Ref<GameObject> target;
    void start() override {
        button->onClick.addListener([this] {
            if (target) target->setActive(false);
        });
    }
    void remapRefs(const engine::CloneMap& map) override {
        map.remap(button);
        map.remap(target);
    }
};

}  // namespace

// A strip over the game-over card, outside the panel stack.
void buildTopFiveAfterDeath(Scene& scene, const json& cfg, GameObject& canvas) {
    const json& ui = cfg.at("ui").at("topFive");
    GameObject& panel = stretched(scene, "HighscoreDeathPanel", canvas);
    GameObject& gui = stretched(scene, "HighscoreDeathGui", panel);
    GameObject& strip = uiObject(scene, "Card", gui, ui.at("afterDeath"));
    image(strip, "sprites/panel.png", Color(1, 1, 1, 0.8f), false);
    label(scene, "Title", strip, "TOP 5", kInk, ui.at("afterDeathTitle")).bold = true;
    panel.addComponent<HighscoreDeathPanel>().guiMain = Ref<GameObject>(&gui);
    gui.setActive(false);
}

// Opened over the title, outside the panel stack.
void buildTopFive(Scene& scene, const json& cfg, GameObject& canvas) {
    const json& ui = cfg.at("ui").at("topFive");
    const CardPanel panel = cardPanel(scene, canvas, "HighscorePanel", "HighscoreGui", "TOP 5", ui);
    GameObject& top = panel.root;
    GameObject& gui = panel.gui;
    auto& close = button(scene, "closeBtn", panel.card, "sprites/button_round.png", kInk, ui.at("close"));
    icon(scene, close.gameObject(), "sprites/icon_back.png", Color::white(), toVec2(ui.at("iconSize")));
    top.addComponent<HighscorePanel>().guiMain = Ref<GameObject>(&gui);
    auto& closer = top.addComponent<CloseOnClick>();
    closer.button = Ref<engine::Button>(&close);
    closer.target = Ref<GameObject>(&gui);
    gui.setActive(false);
}

}  // namespace vantrel::scenekit
