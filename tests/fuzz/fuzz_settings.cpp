// The build settings file.
#include "src/core/Settings.h"
#include "tests/fuzz/FuzzSupport.h"

// Writes each input to a scratch settings.json and loads it by path into the one Settings instance
// all inputs share.
VANTREL_FUZZ_NESTING_MUTATOR

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::quietLog();
    const auto file = fuzzsupport::writeScratch("settings.json", data, size);
    vantrel::Settings::instance().load(file.string());
    return 0;
}
