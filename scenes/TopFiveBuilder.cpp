#include <string>

#include "engine/ui/InputField.h"
#include "scenes/Builders.h"
#include "scenes/SceneKit.h"
#include "src/online/BaseOnline.h"
#include "src/online/DataManager.h"
#include "src/online/HighscoreDeathPanel.h"
#include "src/online/HighscorePanel.h"

namespace vantrel::scenekit {

namespace {

json atY(json place, float y) {
    place.at("at")[1] = y;
    return place;
}

// Whatever the server or the player sends stays on one line in its rect: drawn smaller, down to
// the layout's "minFont", then cut.
engine::Text& fitted(engine::Text& t, const json& place) {
    t.fitLine = true;
    t.minFontSize = place.at("minFont").get<int>();
    return t;
}

// The parts both panels share: a dimmed screen under the card (the background button), the
// card with its five rows, the own best and the name field.
template <class Panel>
struct TopFive {
    Panel& panel;
    GameObject& card;
};

template <class Panel>
TopFive<Panel> topFiveCard(Scene& scene, const json& cfg, GameObject& canvas, const std::string& name,
                           const std::string& guiName, const json& cardAt) {
    const json& ui = cfg.at("ui").at("topFive");
    json cardPlace = ui.at("card");
    cardPlace.at("at") = cardAt;
    GameObject& root = stretched(scene, name, canvas);
    GameObject& gui = stretched(scene, guiName, root);
    Panel& panel = root.addComponent<Panel>();
    panel.guiMain = Ref<GameObject>(&gui);

    GameObject& dim = stretched(scene, "bgBtn", gui);
    image(dim, "", toColor(ui.at("dim")));
    panel.bgBtn = Ref<engine::Button>(&dim.addComponent<engine::Button>());

    GameObject& card = uiObject(scene, "Card", gui, cardPlace);
    image(card, "sprites/panel.png", Color(1, 1, 1, 1));
    label(scene, "Title", card, "TOP 5", kInk, ui.at("title")).bold = true;

    const float first = ui.at("rowFirst").get<float>(), step = ui.at("rowStep").get<float>();
    for (int i = 0; i < 5; ++i) {
        GameObject& row = uiObject(scene, "Row" + std::to_string(i), card,
                                   atY(ui.at("row"), first + step * static_cast<float>(i)));
        image(row, "", i % 2 == 0 ? Color(0.91f, 0.93f, 0.98f, 1) : Color(0.97f, 0.97f, 0.99f, 1), false);
        auto& item = row.addComponent<HighscoreItem>();
        auto& no = fitted(label(scene, "no", row, std::to_string(i + 1), kInk, ui.at("no")), ui.at("no"));
        no.bold = true;
        auto& user = fitted(label(scene, "username", row, "-", kInk, ui.at("username")), ui.at("username"));
        user.alignment = engine::TextAlign::MiddleLeft;
        auto& points = fitted(label(scene, "score", row, "-", kInk, ui.at("rowScore")), ui.at("rowScore"));
        points.alignment = engine::TextAlign::MiddleRight;
        points.bold = true;
        item.no = Ref<engine::Text>(&no);
        item.username = Ref<engine::Text>(&user);
        item.score = Ref<engine::Text>(&points);
        panel.scoreList.emplace_back(&item);
    }

    label(scene, "BestCaption", card, "YOUR BEST", kInk, ui.at("bestCaption")).alignment = engine::TextAlign::MiddleRight;
    // Directly under the visual root, where a script or a dump looks for it.
    json bestPlace = ui.at("best");
    for (int k = 0; k < 2; ++k) bestPlace.at("at")[k] = bestPlace.at("at")[k].get<float>() + cardAt.at(k).get<float>();
    auto& best = fitted(label(scene, "score", gui, "0", roadColorOf(cfg, 0), bestPlace), bestPlace);
    best.bold = true;
    best.alignment = engine::TextAlign::MiddleLeft;
    panel.score = Ref<engine::Text>(&best);

    label(scene, "NameCaption", card, "YOUR NAME (tap to edit)", kInk, ui.at("nameCaption"));
    GameObject& box = uiObject(scene, "playerName", card, ui.at("name"));
    image(box, "", Color(0.92f, 0.93f, 0.97f, 1));
    auto& text = fitted(label(scene, "Text", box, "", kInk, ui.at("nameText")), ui.at("nameText"));
    auto& hint = label(scene, "Placeholder", box, "your name", Color(0.5f, 0.5f, 0.6f, 1), ui.at("nameText"));
    auto& input = box.addComponent<engine::InputField>();
    input.textComponent = Ref<engine::Text>(&text);
    input.placeholder = Ref<engine::Text>(&hint);
    input.characterLimit = ui.at("nameLimit").get<int>();
    panel.playerName = Ref<engine::InputField>(&input);

    gui.setActive(false);
    return {panel, card};
}

}  // namespace

void buildOnline(Scene& scene) {
    GameObject& online = scene.createObject("Online");
    online.addComponent<BaseOnline>();
    online.addComponent<DataManager>();
}

// Two seconds after a death, over the game-over card; a click beside the card closes it.
void buildTopFiveAfterDeath(Scene& scene, const json& cfg, GameObject& canvas) {
    const auto made = topFiveCard<HighscoreDeathPanel>(scene, cfg, canvas, "HighscoreDeathPanel", "HighscoreDeathGui",
                                                       cfg.at("ui").at("topFive").at("deathCardAt"));
    label(scene, "Hint", made.card, "Tap outside the card to close", kInk, cfg.at("ui").at("topFive").at("hint"));
}

// Opened over the title by its rank button; closed by its button or a click beside the card.
void buildTopFive(Scene& scene, const json& cfg, GameObject& canvas) {
    const json& ui = cfg.at("ui").at("topFive");
    const auto made = topFiveCard<HighscorePanel>(scene, cfg, canvas, "HighscorePanel", "HighscoreGui", ui.at("card").at("at"));
    auto& close = button(scene, "closeBtn", made.card, "sprites/button_round.png", kInk, ui.at("close"));
    icon(scene, close.gameObject(), "sprites/icon_back.png", Color::white(), toVec2(ui.at("iconSize")));
    made.panel.closeBtn = Ref<engine::Button>(&close);
}

}  // namespace vantrel::scenekit
