// The ads server's list: JSON inside JSON, read as the banner manager reads it (on a worker), and
// the inner document on its own so the fuzzer reaches it without double escaping. The server
// reads its ads file into the same records and fills in what is absent before writing.
#include <string>

#include "protocol/AdsMessages.h"
#include "protocol/Json.h"
#include "src/ads/BannerManager.h"
#include "tests/fuzz/FuzzSupport.h"

VANTREL_FUZZ_NESTING_MUTATOR

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using vantrel::protocol::Json;
    using vantrel::protocol::JsonError;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        (void)vantrel::BannerManager::readAdsList(text);
    } catch (const JsonError&) {
    }
    try {
        auto ads = Json::read<vantrel::protocol::AdsResponseMessage>(text);
        (void)Json::read<vantrel::protocol::AdsResponseMessage>(Json::write(ads));
        Json::fillAbsent(ads);
        (void)Json::read<vantrel::protocol::AdsResponseMessage>(Json::write(ads));
    } catch (const JsonError&) {
    }
    return 0;
}
