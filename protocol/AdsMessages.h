#pragma once
// The ads list as the ads server sends it: JSON inside JSON. The body is an AdsRawData whose one
// text holds the JSON of an AdsResponseMessage. Fields the game does not use are still part of
// the format; reading accepts them and ignores their values.
#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/Json.h"
#include "protocol/Messages.h"

namespace vantrel::protocol {

struct SizeModel {
    int32_t SizeId = 0;
    OptString SizeName;
    int32_t Width = 0;
    int32_t Height = 0;
    template <class V>
    void fields(V& v) {
        v("SizeId", SizeId);
        v("SizeName", SizeName);
        v("Width", Width);
        v("Height", Height);
    }
};

struct PlacementModel {
    int32_t PlacementId = 0;
    OptString PlacementName;
    template <class V>
    void fields(V& v) {
        v("PlacementId", PlacementId);
        v("PlacementName", PlacementName);
    }
};

struct AdsModel {
    int64_t AdId = 0;
    OptString AdName;
    int32_t AdTypeId = 0;
    OptString AdType;
    OptString Content;
    OptString LinkUrl;
    std::optional<SizeModel> Size;
    int32_t PlacementId = 0;
    std::optional<PlacementModel> Placement;
    template <class V>
    void fields(V& v) {
        v("AdId", AdId);
        v("AdName", AdName);
        v("AdTypeId", AdTypeId);
        v("AdType", AdType);
        v("Content", Content);
        v("LinkUrl", LinkUrl);
        v("Size", Size);
        v("PlacementId", PlacementId);
        v("Placement", Placement);
    }
};

struct AdmobAdUnitModel {
    OptString AdUnitId;
    bool IsBannerAd = false;
    template <class V>
    void fields(V& v) {
        v("AdUnitId", AdUnitId);
        v("IsBannerAd", IsBannerAd);
    }
};

struct AdsProviderModel {
    int32_t ProviderId = 0;
    OptString ProviderName;
    std::optional<std::vector<AdsModel>> Ads;
    std::optional<std::vector<AdmobAdUnitModel>> AdmobAdUnits;
    template <class V>
    void fields(V& v) {
        v("ProviderId", ProviderId);
        v("ProviderName", ProviderName);
        v("Ads", Ads);
        v("AdmobAdUnits", AdmobAdUnits);
    }
};

struct AdsResponseMessage : BaseServerMessage {
    std::optional<AdsProviderModel> Data;
    template <class V>
    void fields(V& v) {
        BaseServerMessage::fields(v);
        v("Data", Data);
    }
};

struct AdsRawData {
    OptString GetAdsListResult;
    template <class V>
    void fields(V& v) { v("GetAdsListResult", GetAdsListResult); }
};

}  // namespace vantrel::protocol
