#include "engine/ui/Graphic.h"
#include "scenes/Builders.h"
#include "scenes/SceneKit.h"
#include "src/ads/BannerManager.h"
#include "src/ads/GoogleBanner.h"

namespace vantrel::scenekit {

void buildAds(engine::Scene& scene) { scene.createObject("GoogleBanner").addComponent<GoogleBanner>(); }

void buildHouseAd(Scene& scene, const json& cfg, GameObject& canvas) {
    const json& ui = cfg.at("ui").at("houseAd");
    // The manager sits on an object that stays active, so it hears the background notice
    // while its popup is hidden.
    GameObject& root = stretched(scene, "BannerManager", canvas);
    GameObject& panel = uiObject(scene, "bannerPanel", root, ui.at("card"));
    image(panel, "sprites/panel.png", kPaper);
    auto& caption = label(scene, "Caption", panel, "MORE FROM US", kInk, ui.at("caption"));
    caption.alignment = engine::TextAlign::MiddleLeft;
    caption.bold = true;
    auto& ad = button(scene, "bannerBtn", panel, "", kInk, ui.at("frame"));
    GameObject& picture = uiObject(scene, "bannerImg", ad.gameObject(), ui.at("image"));
    auto& raw = picture.addComponent<engine::RawImage>();
    raw.color = engine::Color(0.85f, 0.87f, 0.93f, 1);  // shown until the image is in
    raw.raycastTarget = false;
    auto& close = button(scene, "closeBtn", panel, "sprites/button_round.png", kInk, ui.at("close"));
    icon(scene, close.gameObject(), "sprites/icon_close.png", Color::white(), toVec2(ui.at("iconSize")));
    auto& manager = root.addComponent<BannerManager>();
    manager.bannerPanel = Ref<GameObject>(&panel);
    manager.closeBtn = Ref<engine::Button>(&close);
    manager.bannerBtn = Ref<engine::Button>(&ad);
    manager.bannerImg = Ref<engine::RawImage>(&raw);
}

}  // namespace vantrel::scenekit
