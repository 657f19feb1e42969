#pragma once
// The ad network's top banner and interstitial, kept across scene loads. For now the banner
// calls only record what would show.
#include "src/core/Singleton.h"

namespace vantrel {

class GoogleBanner : public SingletonPersistent<GoogleBanner> {
public:
    bool bannerShown = false;
    int interstitialRequests = 0;
    void ShowBannerTop() { bannerShown = true; }
    void HideBannerTop() { bannerShown = false; }
    void ShowInterstitial() { ++interstitialRequests; }
};

}  // namespace vantrel
