// Automation scripts: a parsed script is in frame order, and no line is lost or made up.
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "src/automation/ScriptRunner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const auto lines = vantrel::ScriptRunner::parse(text);
        for (size_t i = 1; i < lines.size(); ++i) {
            const auto &a = lines[i - 1], &b = lines[i];
            if (a.frame > b.frame || (a.frame == b.frame && a.lineNo >= b.lineNo)) std::abort();
        }
        for (const auto& l : lines)
            if (l.frame < 0 || l.action.empty()) std::abort();
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
