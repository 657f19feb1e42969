/*
 * Drives the ad SDK through a banner view and an interstitial. The banner is built on first
 * showing, then only shown or hidden; the interstitial is requested ahead, and its readiness is
 * checked when it is due.
 */
#include "src/ads/GoogleBanner.h"

#include <exception>

#include "engine/core/Log.h"
#include "src/core/Settings.h"
#include "src/game/GameContainer.h"

namespace vantrel {

namespace ads = engine::ads;

GoogleBanner::GoogleBanner()
    : adUnitIdTop(vantrel::Settings::instance().bannerAdUnit()),
      intersAdUnitId(vantrel::Settings::instance().interstitialAdUnit()) {}

// Written out because the unique_ptr members rule out a default copy; both stay null here.
GoogleBanner::GoogleBanner(const GoogleBanner& other)
    : SingletonPersistent<GoogleBanner>(other), adUnitIdTop(other.adUnitIdTop), intersAdUnitId(other.intersAdUnitId) {}

void GoogleBanner::initInterstitialAd() {
    engine::log("Init Banner Popup");
    // Assigning destroys the ad held before, so keep no pointer to it across this call.
    interstitial = ads::sdk().createInterstitial(intersAdUnitId);
    interstitial->loadAd(ads::AdRequest{});
}

void GoogleBanner::initBannerTop() {
    engine::log("Init Banner TOp");
    bannerViewTop = ads::sdk().createBannerView(adUnitIdTop, ads::AdSize::Banner, ads::AdPosition::Top);
    bannerViewTop->loadAd(ads::AdRequest{});
    bannerViewTop->show();
}

void GoogleBanner::ShowBannerTop() {
    if (bannerViewTop) bannerViewTop->show();
    else initBannerTop();
}

void GoogleBanner::HideBannerTop() {
    try {
        // Before the first showing there is no view, and hiding does nothing.
        if (bannerViewTop) bannerViewTop->hide();
    } catch (const std::exception& e) {
        engine::logError(std::string("Hide Top Banner error:") + e.what());
    }
}

void GoogleBanner::ShowInterstitial() {
    if (interstitial && interstitial->isLoaded()) {
        // No new ad is requested here; the next call's isLoaded() decides that.
        interstitial->show();
        return;
    }
    --GameContainer::deathCount;
    initInterstitialAd();
}

}  // namespace vantrel
