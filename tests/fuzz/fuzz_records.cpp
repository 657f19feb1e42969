// The score server's replies, read into their records as the top-five panels read them; what
// reads must write back and read again.
#include <string>

#include "src/online/Json.h"
#include "src/online/Messages.h"
#include "src/online/ScoreMessages.h"
#include "tests/fuzz/FuzzSupport.h"

VANTREL_FUZZ_NESTING_MUTATOR

namespace {
template <class R>
void readAndRewrite(const std::string& text) {
    try {
        const R record = vantrel::Json::read<R>(text);
        (void)vantrel::Json::read<R>(vantrel::Json::write(record));
    } catch (const vantrel::JsonError&) {
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    readAndRewrite<vantrel::HighscoreResponseMessage>(text);
    readAndRewrite<vantrel::ErrorMessage>(text);
    return 0;
}
