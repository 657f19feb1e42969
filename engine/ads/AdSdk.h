#pragma once
// The mobile ad network as the game uses it: an interstitial and a top banner view, both made
// for an ad unit id and loaded with a request. Every call returns at once; loading and showing
// happen inside the SDK, and the game learns an interstitial's state only by asking isLoaded().
// Calls come from the main loop only.
//
// A phone's SDK stands behind this interface; the desktop has a stand-in (DesktopAdSdk) that
// draws marked test ads into the scene.
#include <memory>
#include <string>
#include <string_view>

namespace engine::ads {

// An ad request with no keywords, no targeting and no test devices.
struct AdRequest {};

// The SDK's regular banner: 320 x 50 in its density-independent units.
enum class AdSize { Banner };
enum class AdPosition { Top };

class InterstitialAd {
public:
    virtual ~InterstitialAd() = default;
    virtual void loadAd(const AdRequest& request) = 0;
    // True from the moment an ad has arrived until it is shown.
    virtual bool isLoaded() const = 0;
    // Covers the screen with the ad when it is loaded; does nothing otherwise. The ad is used
    // up by showing it: load a new one for the next show.
    virtual void show() = 0;
};

class BannerView {
public:
    virtual ~BannerView() = default;
    virtual void loadAd(const AdRequest& request) = 0;
    // Visible once an ad has arrived; hide() keeps the view and its ad for the next show().
    virtual void show() = 0;
    virtual void hide() = 0;
};

class AdSdk {
public:
    virtual ~AdSdk() = default;
    virtual std::unique_ptr<InterstitialAd> createInterstitial(const std::string& adUnitId) = 0;
    virtual std::unique_ptr<BannerView> createBannerView(const std::string& adUnitId, AdSize size,
                                                         AdPosition position) = 0;
};

// The process's SDK: the one installed last, else the desktop stand-in with its defaults.
AdSdk& sdk();
// Installs an SDK (nullptr: back to the default stand-in). Ads made by the previous one stay
// with their owners.
void setSdk(std::unique_ptr<AdSdk> sdk);

// Whether `id` has the network's ad unit form: "ca-app-pub-", 16 digits, "/", 10 digits.
bool isAdUnitId(std::string_view id);

}  // namespace engine::ads
