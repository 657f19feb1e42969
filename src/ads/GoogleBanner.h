#pragma once
// The ad network's top banner and interstitial. One instance serves the whole process: the copy
// that each scene reload brings removes itself (SingletonPersistent). The game calls it at three
// points: the banner is hidden when a run is made ready and shown at each death, and every
// second death asks for an interstitial. Every call returns at once; the SDK loads on its own.
#include <memory>
#include <string>

#include "engine/ads/AdSdk.h"
#include "src/core/Singleton.h"

namespace vantrel {

class GoogleBanner : public SingletonPersistent<GoogleBanner> {
public:
    // Ad unit ids, "ca-app-pub-" + 16 digits + "/" + 10 digits; the build settings' by default.
    std::string adUnitIdTop;
    std::string intersAdUnitId;
    // Made at the first ShowBannerTop and kept for the life of the process.
    std::unique_ptr<engine::ads::BannerView> bannerViewTop;
    // Made at start; replaced whenever a show finds it not loaded.
    std::unique_ptr<engine::ads::InterstitialAd> interstitial;

    GoogleBanner();
    // A copy carries the ids only: the SDK's objects belong to the one instance.
    GoogleBanner(const GoogleBanner& other);

    void start() override { initInterstitialAd(); }

    void initInterstitialAd();
    void initBannerTop();
    void ShowBannerTop();
    void HideBannerTop();
    // Shows the interstitial when it is loaded; otherwise steps the death count back by one, so
    // that the next death asks again, and requests a new one.
    void ShowInterstitial();
};

}  // namespace vantrel
