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

// Whatever the server or the player sends stays on one line in its rect: drawn smaller, down to
// the layout's `minFont`, then cut.
engine::Text& fitted(engine::Text& t, const FittedTextPlace& place) {
    t.fitLine = true;
    t.minFontSize = place.minFont;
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
TopFive<Panel> topFiveCard(Scene& scene, const SceneValues& v, GameObject& canvas, const std::string& name,
                           const std::string& guiName, Vec2 cardAt) {
    const auto& ui = v.ui.topFive;
    const auto& c = v.ui.colors;
    Place cardPlace = ui.card;
    cardPlace.at = cardAt;
    GameObject& root = stretched(scene, name, canvas);
    GameObject& gui = stretched(scene, guiName, root);
    Panel& panel = root.addComponent<Panel>();
    panel.guiMain = Ref<GameObject>(&gui);

    GameObject& dim = stretched(scene, "bgBtn", gui);
    image(dim, "", ui.dim);
    panel.bgBtn = Ref<engine::Button>(&dim.addComponent<engine::Button>());

    GameObject& card = uiObject(scene, "Card", gui, cardPlace);
    image(card, "sprites/panel.png", ui.cardColor);
    label(scene, "Title", card, "TOP 5", c.ink, ui.title).bold = true;

    for (int i = 0; i < 5; ++i) {
        GameObject& row = uiObject(scene, "Row" + std::to_string(i), card,
                                   atY(ui.row, ui.rowFirst + ui.rowStep * static_cast<float>(i)));
        image(row, "", ui.rowColors[static_cast<size_t>(i % 2)], false);
        auto& item = row.addComponent<HighscoreItem>();
        auto& no = fitted(label(scene, "no", row, std::to_string(i + 1), c.ink, ui.no), ui.no);
        no.bold = true;
        auto& user = fitted(label(scene, "username", row, "-", c.ink, ui.username), ui.username);
        user.alignment = engine::TextAlign::MiddleLeft;
        auto& points = fitted(label(scene, "score", row, "-", c.ink, ui.rowScore), ui.rowScore);
        points.alignment = engine::TextAlign::MiddleRight;
        points.bold = true;
        item.no = Ref<engine::Text>(&no);
        item.username = Ref<engine::Text>(&user);
        item.score = Ref<engine::Text>(&points);
        panel.scoreList.emplace_back(&item);
    }

    label(scene, "BestCaption", card, "YOUR BEST", c.ink, ui.bestCaption).alignment = engine::TextAlign::MiddleRight;
    // Directly under the visual root, where a script or a dump looks for it.
    FittedTextPlace bestPlace = ui.best;
    bestPlace.at = bestPlace.at + cardAt;
    auto& best = fitted(label(scene, "score", gui, "0", v.roadColor[0], bestPlace), bestPlace);
    best.bold = true;
    best.alignment = engine::TextAlign::MiddleLeft;
    panel.score = Ref<engine::Text>(&best);

    label(scene, "NameCaption", card, "YOUR NAME (tap to edit)", c.ink, ui.nameCaption);
    GameObject& box = uiObject(scene, "playerName", card, ui.name);
    image(box, "", c.inputField);
    auto& text = fitted(label(scene, "Text", box, "", c.ink, ui.nameText), ui.nameText);
    auto& hint = label(scene, "Placeholder", box, "your name", c.placeholder, ui.nameText);
    auto& input = box.addComponent<engine::InputField>();
    input.textComponent = Ref<engine::Text>(&text);
    input.placeholder = Ref<engine::Text>(&hint);
    input.characterLimit = ui.nameLimit;
    panel.playerName = Ref<engine::InputField>(&input);

    auto& close = button(scene, "closeBtn", card, "sprites/button_round.png", c.ink, ui.close);
    icon(scene, close.gameObject(), "sprites/icon_back.png", Color::white(), ui.iconSize);
    panel.closeBtn = Ref<engine::Button>(&close);
    screen(gui, &close, backOrder::kTopFive);

    gui.setActive(false);
    return {panel, card};
}

}  // namespace

void buildOnline(Scene& scene) {
    GameObject& online = scene.createObject("Online");
    online.addComponent<BaseOnline>();
    online.addComponent<DataManager>();
}

// Two seconds after a death, over the game-over card; a click beside the card closes it too.
void buildTopFiveAfterDeath(Scene& scene, const SceneValues& v, GameObject& canvas) {
    topFiveCard<HighscoreDeathPanel>(scene, v, canvas, "HighscoreDeathPanel", "HighscoreDeathGui", v.ui.topFive.deathCardAt);
}

// Opened over the title by its rank button; closed by its button or a click beside the card.
void buildTopFive(Scene& scene, const SceneValues& v, GameObject& canvas) {
    topFiveCard<HighscorePanel>(scene, v, canvas, "HighscorePanel", "HighscoreGui", v.ui.topFive.card.at);
}

}  // namespace vantrel::scenekit
