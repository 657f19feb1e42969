/*
 * Turns each record into a JSON object and back through a pair of functions generated by macro.
 * One field list per record drives both directions, so the keys written and the keys read cannot
 * differ. Nested records and vectors of them go through the library, which finds these same
 * functions by argument-dependent lookup.
 */
#include "server/protocol/Records.h"

namespace vantrel::protocol {
namespace {

// Reads `key` into `field` when present; a key of the wrong type throws.
template <class T>
void read(const Json& j, const char* key, T& field) {
    // A null counts as missing: {"score":null} leaves `score` as it was.
    if (auto it = j.find(key); it != j.end() && !it->is_null()) it->get_to(field);
}

}  // namespace

#define VANTREL_FIELD_W(name) j[#name] = r.name;
#define VANTREL_FIELD_R(name) read(j, #name, r.name);
// The object check matters because `find` on an array or a number matches nothing, which would
// quietly leave the record at its defaults.
#define VANTREL_RECORD(Type, ...)                                                   \
    void to_json(Json& j, const Type& r) {                                          \
        j = Json::object();                                                         \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(VANTREL_FIELD_W, __VA_ARGS__))     \
    }                                                                               \
    void from_json(const Json& j, Type& r) {                                        \
        if (!j.is_object()) throw Json::type_error::create(302, #Type " is not an object", &j); \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(VANTREL_FIELD_R, __VA_ARGS__))     \
    }

// A struct's new field must join its list here too, or it is neither written nor read.
VANTREL_RECORD(SendScore, uid, username, score, url)
VANTREL_RECORD(HighscoreBindingModel, username, score)
VANTREL_RECORD(HighscoreResponseMessage, highscore, rank, total)
VANTREL_RECORD(SizeModel, SizeId, SizeName, Width, Height)
VANTREL_RECORD(PlacementModel, PlacementId, PlacementName)
VANTREL_RECORD(AdsModel, AdId, AdName, AdTypeId, AdType, Content, LinkUrl, Size, PlacementId,
               Placement)
VANTREL_RECORD(AdmobAdUnitModel, AdUnitId, IsBannerAd)
VANTREL_RECORD(AdsProviderModel, ProviderId, ProviderName, Ads, AdmobAdUnits)
VANTREL_RECORD(AdsResponseMessage, status, Data)
VANTREL_RECORD(AdsRawData, GetAdsListResult)

}  // namespace vantrel::protocol
