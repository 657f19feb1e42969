#pragma once
// The house-ad popup over the title. When a run is made ready it shows the ad it already has,
// or asks the ads server for the list; the first ad, if it is an image ad of provider 1, has its
// image fetched through the image cache and then shown, once the popup's own art is decoded too,
// while the player is still on the title.
// The popup comes up at most twice between two trips of the application to the background:
// once when its image arrives on the title, once more when a later run is made ready. It stays
// until closed (its close button, or Back when it is a screen, engine/ui/UIScreen.h), also in a
// run; there a tap on the ad opens nothing, since every tap of a run is meant as a jump.
//
// The two flags are class-wide and outlive the reload that a retry performs. So do the copies
// of the accepted ad's image and link: the popup of a new scene gets them back when it is shown
// again, so a tap after a retry still opens the ad's link.
#include <optional>
#include <string>

#include "engine/render/Texture.h"
#include "engine/task/Task.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "src/ads/AdsRecords.h"
#include "src/core/Singleton.h"
#include "src/online/Parsed.h"

namespace vantrel {

class BannerManager : public SingletonMono<BannerManager> {
public:
    engine::Ref<engine::GameObject> bannerPanel;
    engine::Ref<engine::Button> closeBtn;
    engine::Ref<engine::Button> bannerBtn;
    engine::Ref<engine::RawImage> bannerImg;

    // Called each time a run is made ready.
    void ShowBanner();

    // Starts before the game flow, whose start asks this popup to show: the start step hides
    // the popup, and must not hide one that has just been shown.
    int executionOrder() const override { return -50; }
    void start() override;
    // Going to the background resets both flags; coming back changes nothing.
    void onApplicationPause(bool paused) override;
    void remapRefs(const engine::CloneMap& map) override;

    static bool isBannerReady() { return bannerReady; }
    static bool hasShown() { return hasShow; }

    // The ads list from the reply body, JSON inside JSON: the outer record, then the list its
    // text holds. Runs on one of the engine's workers; raises JsonError on a body that is not
    // such a list.
    static AdsResponseMessage readAdsList(const OptString& recMess);

private:
    void RequestBanner();
    void onGetBannerInfo(const Parsed<AdsResponseMessage>& recMess);
    void onGetBannerImage(const engine::TexturePtr& getTex);
    engine::Task showOnceArtIsReady();
    void onCloseBtn();
    void onBannerBtn();

    std::optional<std::string> linkBanner;  // absent until an ad is accepted
    static inline bool bannerReady = false;
    static inline bool hasShow = false;
    // The accepted ad, for the popup of the scenes that follow.
    static inline engine::TexturePtr keptImage;
    static inline std::optional<std::string> keptLink;
};

}  // namespace vantrel
