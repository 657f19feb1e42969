#include <tuple>

#include "scenes/Assets.h"
#include "scenes/Builders.h"
#include "scenes/SceneKit.h"
#include "src/game/ColorPlayer.h"
#include "src/game/GameContainer.h"
#include "src/ui/DeathPanel.h"
#include "src/ui/NativeShare.h"
#include "src/ui/ScreenshotNow.h"

namespace vantrel::scenekit {

namespace {

// Shows the player's bird, as it looks now, inside the capture marker.
struct ShotFrameBird : engine::ComponentT<ShotFrameBird> {
    Ref<engine::Image> back;
    Ref<engine::Image> front;
    void onEnable() override {
        ColorPlayer* p = GameContainer::player.tryGet();
        if (!p || !back || !front) return;
        back->sprite = p->birdBack->sprite;
        back->color = p->runColor;
        front->sprite = p->birdFront->sprite;
    }
    void remapRefs(const engine::CloneMap& map) override {
        map.remap(back);
        map.remap(front);
    }
};

// The capture marker: a frame around the card (its bars straddle the edges and overlap at the
// corners) with the bird and the game's name, shown only
// while the death screenshot is taken, so the shared picture carries them.
GameObject& buildMarker(Scene& scene, const SceneValues& v, GameObject& gui) {
    const auto& ui = v.ui.gameOver;
    GameObject& marker = uiObject(scene, "ShotFrame", gui, ui.marker);
    const Vec2 size = ui.marker.size;
    const float bar = ui.markerBar;
    const Color frameColor = v.roadColor[0];
    for (const auto& [name, anchor, barSize] :
         {std::tuple{"Top", Vec2{0.5f, 1}, Vec2{size.x + bar, bar}}, std::tuple{"Bottom", Vec2{0.5f, 0}, Vec2{size.x + bar, bar}},
          std::tuple{"Left", Vec2{0, 0.5f}, Vec2{bar, size.y + bar}}, std::tuple{"Right", Vec2{1, 0.5f}, Vec2{bar, size.y + bar}}})
        image(uiObject(scene, name, marker, anchor, {0, 0}, barSize), "", frameColor, false);
    GameObject& bird = uiObject(scene, "Bird", marker, ui.markerBird);
    auto& back = image(bird, "", Color::white(), false);
    const Vec2 birdSize = ui.markerBird.size;
    auto& front = image(uiObject(scene, "Front", bird, {0.5f, 0.5f}, {0, 0}, birdSize), "", Color::white(), false);
    label(scene, "Caption", marker, "VANTREL", frameColor, ui.markerCaption).bold = true;
    auto& decor = marker.addComponent<ShotFrameBird>();
    decor.back = Ref<engine::Image>(&back);
    decor.front = Ref<engine::Image>(&front);
    marker.setActive(false);
    return marker;
}

}  // namespace

// Best score and rarity line on a card; the buttons come two seconds later.
void buildGameOver(Scene& scene, const SceneValues& v, GameObject& canvas) {
    const auto& ui = v.ui.gameOver;
    const auto& c = v.ui.colors;
    GameObject& deathPanel = stretched(scene, "DeathPanel", canvas);
    GameObject& gui = stretched(scene, "DeathGui", deathPanel);
    // Clear, so the run's end stays in view around the card; but nothing under the game-over
    // screen (the house ad) is reached through it.
    pressBacking(scene, gui, Color(0, 0, 0, 0));
    GameObject& card = uiObject(scene, "Card", gui, ui.card);
    image(card, "sprites/panel.png", c.paper);
    label(scene, "GameOver", card, "GAME OVER", c.ink, ui.title).bold = true;
    auto& best = label(scene, "highScoreLbl", card, "Best Score: 0", c.ink, ui.best);
    best.bold = true;
    auto& rarity = label(scene, "achiveLbl", card, "", c.ink, ui.rarity);
    GameObject& group = stretched(scene, "buttonGroup", gui);
    auto& retry = button(scene, "retryBtn", group, "sprites/button.png", v.roadColor[0], ui.retry);
    label(scene, "Label", retry.gameObject(), "RETRY", Color::white(), ui.retryLabel).bold = true;
    image(uiObject(scene, "Icon", retry.gameObject(), ui.retryIcon), "sprites/icon_retry.png", Color::white(), false);
    auto& share = button(scene, "shareBtn", group, "sprites/button_round.png", c.paper, ui.share);
    icon(scene, share.gameObject(), "sprites/icon_share.png", c.ink, ui.iconSize);
    auto& rate = button(scene, "rateBtn", group, "sprites/button_round.png", c.paper, ui.rate);
    icon(scene, rate.gameObject(), "sprites/icon_rate.png", v.roadColor[3], ui.iconSize);

    GameObject& marker = buildMarker(scene, v, gui);
    auto& shooter = scene.createObject("ScreenshotNow").addComponent<ScreenshotNow>();
    shooter.rectT = Ref<engine::RectTransform>(&rect(marker));

    // The share facility and its short notice: a dark bar of its own under the buttons.
    GameObject& sharer = stretched(scene, "NativeShare", canvas);
    GameObject& box = uiObject(scene, "ShareNotice", sharer, ui.noticeBox);
    image(box, "", c.ink, false);
    auto& toast = label(scene, "Label", box, "", c.paper, ui.notice);
    box.setActive(false);
    auto& native = sharer.addComponent<NativeShare>();
    native.toast = Ref<engine::Text>(&toast);
    native.toastBox = Ref<GameObject>(&box);

    auto& dp = deathPanel.addComponent<DeathPanel>();
    dp.guiMain = Ref<GameObject>(&gui);
    dp.highScoreLbl = Ref<engine::Text>(&best);
    dp.achiveLbl = Ref<engine::Text>(&rarity);
    dp.retryBtn = Ref<engine::Button>(&retry);
    dp.shareBtn = Ref<engine::Button>(&share);
    dp.rateBtn = Ref<engine::Button>(&rate);
    dp.buttonGroup = Ref<GameObject>(&group);
    dp.shareSheet = Ref<NativeShare>(&native);
    screen(gui, &retry);
    gui.setActive(false);
}

}  // namespace vantrel::scenekit
