/*
 * Builds the desktop ad SDK from the settings and four cached pictures and hands it to the engine;
 * a root for the assets has to be set before, as the pictures are looked up during the call.
 */
#include "scenes/DesktopAds.h"

#include <memory>

#include "engine/ads/DesktopAdSdk.h"
#include "scenes/Assets.h"
#include "src/core/Settings.h"

namespace vantrel {

void useDesktopAds() {
    const auto& settings = Settings::instance();
    engine::ads::DesktopAdSdk::Setup setup;
    setup.fill = settings.adFill();
    setup.loadSeconds = settings.adLoadSeconds();
    setup.bannerArt = assets::texture("sprites/ad_banner.png");
    setup.interstitialArt = assets::texture("sprites/ad_interstitial.png");
    setup.closeIcon = assets::texture("sprites/icon_close.png");
    setup.closeBacking = assets::texture("sprites/button_round.png");
    auto sdk = std::make_unique<engine::ads::DesktopAdSdk>(setup);
    // Both ids are vetted before the hand-over, since the move leaves this pointer empty.
    sdk->vet(settings.bannerAdUnit());
    sdk->vet(settings.interstitialAdUnit());
    engine::ads::setSdk(std::move(sdk));
}

}  // namespace vantrel
