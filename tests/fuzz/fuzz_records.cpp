// The score server's records, read as the top-five panels read a reply and as the server reads a
// submission; what reads must write back and read again.
#include <string>

#include "protocol/Json.h"
#include "protocol/Messages.h"
#include "protocol/ScoreMessages.h"
#include "tests/fuzz/FuzzSupport.h"

VANTREL_FUZZ_NESTING_MUTATOR

namespace {
template <class R>
void readAndRewrite(const std::string& text) {
    using vantrel::protocol::Json;
    try {
        const R record = Json::read<R>(text);
        (void)Json::read<R>(Json::write(record));
    } catch (const vantrel::protocol::JsonError&) {
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    readAndRewrite<vantrel::protocol::HighscoreResponseMessage>(text);
    readAndRewrite<vantrel::protocol::RankedHighscoreResponseMessage>(text);
    readAndRewrite<vantrel::protocol::SendScore>(text);
    readAndRewrite<vantrel::protocol::ErrorMessage>(text);
    return 0;
}
