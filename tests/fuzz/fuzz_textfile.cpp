// The toolbox reading a text file of any encoding it may be given: whatever the bytes, the
// text it returns is valid UTF-8, UTF-16 (after its byte-order mark) comes out no longer than
// its units allow, and a file without a mark comes back byte for byte.
#include <cstdlib>
#include <string>

#include "engine/core/Utf8.h"
#include "src/util/UtilsZindle.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

bool validUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const engine::utf8::Decoded d = engine::utf8::decode(s, i);
        // A replacement read from anything but its own three bytes is a malformed sequence.
        if (d.cp == engine::utf8::kReplacement && s.compare(i, 3, "\xEF\xBF\xBD") != 0) return false;
        i += d.len;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::quietLog();
    const std::string file = fuzzsupport::writeScratch("text.json", data, size).string();
    const auto text = vantrel::UtilsZindle::LoadJsonFromFile(file);
    if (!text) std::abort();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const bool utf8Mark = bytes.rfind("\xEF\xBB\xBF", 0) == 0;
    const bool utf16Mark = !utf8Mark && (bytes.rfind("\xFF\xFE", 0) == 0 || bytes.rfind("\xFE\xFF", 0) == 0);
    if (utf16Mark) {
        // Each unit gives at most three bytes (a pair four for two), a dangling byte one U+FFFD.
        if (!validUtf8(*text) || text->size() > (size - 2) / 2 * 3 + 3) std::abort();
    } else if (*text != (utf8Mark ? bytes.substr(3) : bytes)) {
        std::abort();
    }
    return 0;
}
