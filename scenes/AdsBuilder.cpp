#include "scenes/Builders.h"
#include "src/ads/BannerManager.h"
#include "src/ads/GoogleBanner.h"

namespace vantrel::scenekit {

void buildAds(engine::Scene& scene) {
    scene.createObject("GoogleBanner").addComponent<GoogleBanner>();
    scene.createObject("BannerManager").addComponent<BannerManager>();
}

}  // namespace vantrel::scenekit
