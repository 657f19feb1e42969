#include "engine/ui/Graphic.h"
#include "scenes/Builders.h"
#include "scenes/SceneKit.h"
#include "src/ads/BannerManager.h"
#include "src/ads/GoogleBanner.h"

namespace vantrel::scenekit {

void buildAds(engine::Scene& scene) { scene.createObject("GoogleBanner").addComponent<GoogleBanner>(); }

void buildHouseAd(Scene& scene, const SceneValues& v, GameObject& canvas) {
    const auto& ui = v.ui.houseAd;
    const auto& c = v.ui.colors;
    // The manager sits on an object that stays active, so it hears the background notice
    // while its popup is hidden.
    GameObject& root = stretched(scene, "BannerManager", canvas);
    GameObject& panel = uiObject(scene, "bannerPanel", root, ui.card);
    image(panel, "sprites/panel.png", c.paper);
    auto& caption = label(scene, "Caption", panel, "MORE FROM US", c.ink, ui.caption);
    caption.alignment = engine::TextAlign::MiddleLeft;
    caption.bold = true;
    auto& ad = button(scene, "bannerBtn", panel, "", c.ink, ui.frame);
    GameObject& picture = uiObject(scene, "bannerImg", ad.gameObject(), ui.image);
    auto& raw = picture.addComponent<engine::RawImage>();
    raw.color = ui.pending;  // shown until the image is in
    raw.raycastTarget = false;
    auto& close = button(scene, "closeBtn", panel, "sprites/button_round.png", c.ink, ui.close);
    icon(scene, close.gameObject(), "sprites/icon_close.png", Color::white(), ui.iconSize);
    auto& manager = root.addComponent<BannerManager>();
    manager.bannerPanel = Ref<GameObject>(&panel);
    manager.closeBtn = Ref<engine::Button>(&close);
    manager.bannerBtn = Ref<engine::Button>(&ad);
    manager.bannerImg = Ref<engine::RawImage>(&raw);
    // Back closes it; it never takes the focus, so the keys stay the title's or the run's and
    // no key press lands on the ad.
    screen(panel, nullptr, backOrder::kHouseAd);
}

}  // namespace vantrel::scenekit
