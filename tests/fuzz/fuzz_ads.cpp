// The ads server's list: JSON inside JSON, read in the two steps the banner manager takes, and
// the inner document on its own so the fuzzer reaches it without double escaping.
#include <string>

#include "src/ads/AdsRecords.h"
#include "src/online/Json.h"
#include "tests/fuzz/FuzzSupport.h"

VANTREL_FUZZ_NESTING_MUTATOR

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const auto raw = vantrel::Json::read<vantrel::AdsRawData>(text);
        (void)vantrel::Json::read<vantrel::AdsResponseMessage>(raw.GetAdsListResult);
    } catch (const vantrel::JsonError&) {
    }
    try {
        const auto ads = vantrel::Json::read<vantrel::AdsResponseMessage>(text);
        (void)vantrel::Json::read<vantrel::AdsResponseMessage>(vantrel::Json::write(ads));
    } catch (const vantrel::JsonError&) {
    }
    return 0;
}
