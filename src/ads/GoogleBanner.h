#pragma once
// The ad network's top banner and interstitial, kept across scene loads. For now the banner
// calls only record whether it would show.
#include "src/core/Singleton.h"

namespace vantrel {

class GoogleBanner : public SingletonPersistent<GoogleBanner> {
public:
    bool bannerShown = false;
    void ShowBannerTop() { bannerShown = true; }
    void HideBannerTop() { bannerShown = false; }
};

}  // namespace vantrel
