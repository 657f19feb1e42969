#pragma once
// The ad network on a desktop: test ads drawn into the scene, plainly marked as such.
//
// - A load completes by itself `loadSeconds` after the request, counted in unscaled engine
//   time (real seconds in a window, frames of exactly 1/60 s headless, so a headless run
//   repeats exactly), or never when `fill` is false. Nothing waits for it.
// - An ad unit id that is not of the network's form never loads. One line names it, once per
//   id: at start when the app vets its ids (vet), else when the first ad is made for it.
// - The banner view is the object "AdBannerTop": the regular 320 x 50 banner scaled the way a
//   phone 360 units wide shows it on the 1080-pixel frame (960 x 150), at the top centre,
//   above every panel. Its ad ("Ad") appears once loaded, while the view is shown.
// - The interstitial is the object "AdInterstitial": it covers the whole frame above the
//   banner and takes every press, so nothing under it gets input; its button "AdClose" hides
//   it and leaves the screen below as it was. It is a screen for the keyboard and the
//   controller (UIScreen): the focus goes to "AdClose", and Back closes it before anything else.
// The objects are kept across scene loads and go when their ad is destroyed.
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "engine/ads/AdSdk.h"
#include "engine/render/Texture.h"

namespace engine::ads {

class DesktopAdSdk : public AdSdk {
public:
    struct Setup {
        bool fill = true;
        double loadSeconds = 1.0;
        // Art for the ads; plain colours where empty.
        TexturePtr bannerArt;
        TexturePtr interstitialArt;
        TexturePtr closeIcon;     // white, drawn over the backing
        TexturePtr closeBacking;  // a round button, tinted dark
    };

    // Canvas orders of the two views: above any canvas of the game.
    static constexpr int kBannerOrder = 30000;
    static constexpr int kInterstitialOrder = 30001;
    // The regular banner in the SDK's units, and how many frame pixels one unit takes.
    static constexpr float kBannerWidth = 320, kBannerHeight = 50, kUnitPixels = 3;

    DesktopAdSdk();
    explicit DesktopAdSdk(Setup setup);

    const Setup& setup() const { return setup_; }

    // True when `id` is an ad unit id; otherwise logs one line for it (the first time only).
    bool vet(const std::string& id);

    std::unique_ptr<InterstitialAd> createInterstitial(const std::string& adUnitId) override;
    std::unique_ptr<BannerView> createBannerView(const std::string& adUnitId, AdSize size,
                                                 AdPosition position) override;

private:
    Setup setup_;
    std::set<std::string, std::less<>> reported_;
};

}  // namespace engine::ads
