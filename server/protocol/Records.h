// The records the game and the score/ads server exchange, and their JSON.
//
// A record's JSON keys are its field names, case-sensitive, written in declaration order.
// Reading ignores keys a record lacks; a missing key leaves the field at its default.
// Reading throws nlohmann::json::exception when a key is present with the wrong type.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::protocol {

using Json = nlohmann::ordered_json;

// The body of a score submission.
struct SendScore {
    std::string uid;
    std::string username;
    std::int32_t score = 0;
    std::string url;
};

struct HighscoreBindingModel {
    std::string username;
    std::int32_t score = 0;
};

// The top-list reply. `rank` and `total` are extras the game's reader skips.
struct HighscoreResponseMessage {
    std::vector<HighscoreBindingModel> highscore;
    std::int64_t rank = 0;
    std::int64_t total = 0;
};

struct SizeModel {
    std::int32_t SizeId = 0;
    std::string SizeName;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

struct PlacementModel {
    std::int32_t PlacementId = 0;
    std::string PlacementName;
};

struct AdsModel {
    std::int64_t AdId = 0;
    std::string AdName;
    std::int32_t AdTypeId = 0;
    std::string AdType;
    std::string Content;
    std::string LinkUrl;
    SizeModel Size;
    std::int32_t PlacementId = 0;
    PlacementModel Placement;
};

struct AdmobAdUnitModel {
    std::string AdUnitId;
    bool IsBannerAd = false;
};

struct AdsProviderModel {
    std::int32_t ProviderId = 0;
    std::string ProviderName;
    std::vector<AdsModel> Ads;
    std::vector<AdmobAdUnitModel> AdmobAdUnits;
};

struct AdsResponseMessage {
    std::string status;
    AdsProviderModel Data;
};

// The outer body of the ads list: the JSON text of an AdsResponseMessage as one string.
struct AdsRawData {
    std::string GetAdsListResult;
};

void to_json(Json& j, const SendScore& r);
void from_json(const Json& j, SendScore& r);
void to_json(Json& j, const HighscoreBindingModel& r);
void from_json(const Json& j, HighscoreBindingModel& r);
void to_json(Json& j, const HighscoreResponseMessage& r);
void from_json(const Json& j, HighscoreResponseMessage& r);
void to_json(Json& j, const SizeModel& r);
void from_json(const Json& j, SizeModel& r);
void to_json(Json& j, const PlacementModel& r);
void from_json(const Json& j, PlacementModel& r);
void to_json(Json& j, const AdsModel& r);
void from_json(const Json& j, AdsModel& r);
void to_json(Json& j, const AdmobAdUnitModel& r);
void from_json(const Json& j, AdmobAdUnitModel& r);
void to_json(Json& j, const AdsProviderModel& r);
void from_json(const Json& j, AdsProviderModel& r);
void to_json(Json& j, const AdsResponseMessage& r);
void from_json(const Json& j, AdsResponseMessage& r);
void to_json(Json& j, const AdsRawData& r);
void from_json(const Json& j, AdsRawData& r);

}  // namespace vantrel::protocol
