#include "src/ads/BannerManager.h"

#include <exception>
#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/platform/UrlOpener.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/UISystem.h"
#include "src/ads/AdsRecords.h"
#include "src/game/ColorPlayer.h"
#include "src/game/GameContainer.h"
#include "src/online/BaseOnline.h"
#include "src/online/DataManager.h"
#include "src/ui/UiBind.h"

namespace vantrel {

void BannerManager::start() {
    bannerPanel->setActive(false);
    bindClick(closeBtn, this, &BannerManager::onCloseBtn);
    bindClick(bannerBtn, this, &BannerManager::onBannerBtn);
    bindBack(*bannerPanel, this, &BannerManager::onCloseBtn);
}

void BannerManager::ShowBanner() {
    if (hasShow) return;
    if (bannerReady) {
        // The popup of this scene gets the ad that was accepted in an earlier one.
        bannerImg->texture = keptImage;
        linkBanner = keptLink;
        bannerPanel->setActive(true);
        hasShow = true;
        return;
    }
    RequestBanner();
}

void BannerManager::RequestBanner() {
    const BannerRequestMessage request;
    engine::Ref<BannerManager> me(this);
    BaseOnline::Instance().SendData(
        *request.url, nullptr,
        BaseOnline::ReadAs<AdsResponseMessage>{
            [me](const Parsed<AdsResponseMessage>& recMess) { me->onGetBannerInfo(recMess); }, &readAdsList});
}

AdsResponseMessage BannerManager::readAdsList(const OptString& recMess) {
    const auto raw = Json::read<AdsRawData>(recMess);
    return Json::read<AdsResponseMessage>(raw.GetAdsListResult);
}

void BannerManager::onGetBannerInfo(const Parsed<AdsResponseMessage>& recMess) {
    try {
        const AdsResponseMessage& response = recMess.record();
        if (!response.Data) throw JsonError("the ads list has no Data");
        const AdsProviderModel& data = *response.Data;
        if (data.ProviderId != 1) return;
        if (!data.Ads || data.Ads->empty()) throw std::out_of_range("the ads list is empty");
        const AdsModel& ad = data.Ads->front();
        if (!ad.AdType) throw JsonError("the first ad has no AdType");
        if (ad.AdType->find("Image") == std::string::npos) return;
        linkBanner = ad.LinkUrl;
        if (!ad.Content) throw JsonError("the first ad has no Content");
        engine::log("Download Bannerk: " + *ad.Content);
        // The popup's own art (its card, the close button) is decoded on a worker while the
        // image comes, so that the frame that shows the popup decodes nothing.
        engine::UISystem::prepareAhead(*bannerPanel);
        engine::Ref<BannerManager> me(this);
        DataManager::Instance().GetImg(*ad.Content, [me](const engine::TexturePtr& tex) { me->onGetBannerImage(tex); });
    } catch (const std::exception& e) {
        engine::logError(std::string("GetBanner Error: ") + e.what());
    }
}

void BannerManager::onGetBannerImage(const engine::TexturePtr& getTex) {
    if (!getTex) return;
    bannerReady = true;
    bannerImg->texture = getTex;
    keptImage = getTex;
    keptLink = linkBanner;
    startTask(showOnceArtIsReady());
}

engine::Task BannerManager::showOnceArtIsReady() {
    // A small image can come before the popup's own art, set going when the list came, is
    // decoded; showing the popup then would decode it on the frame.
    while (!engine::UISystem::prepareFinished(*bannerPanel)) co_await engine::WaitForNextFrame{};
    if (GameContainer::player->Status == PlayerStatus::Ready) bannerPanel->setActive(true);
}

void BannerManager::onCloseBtn() { bannerPanel->setActive(false); }

void BannerManager::onBannerBtn() {
    // During a run every tap is meant as a jump: one that lands on the ad must not throw the
    // player out of the game.
    if (ColorPlayer* p = GameContainer::player.tryGet(); p && p->Status == PlayerStatus::Play) return;
    if (linkBanner) engine::openUrl(*linkBanner);
}

void BannerManager::onApplicationPause(bool paused) {
    if (!paused) return;
    bannerReady = false;
    hasShow = false;
    keptImage.reset();
    keptLink.reset();
}

void BannerManager::remapRefs(const engine::CloneMap& map) {
    map.remap(bannerPanel);
    map.remap(closeBtn);
    map.remap(bannerBtn);
    map.remap(bannerImg);
}

}  // namespace vantrel
