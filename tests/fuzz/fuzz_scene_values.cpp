// The scene's values file: parsed as the scene does, then checked.
#include <nlohmann/json.hpp>

#include "scenes/SceneValues.h"
#include "tests/fuzz/FuzzSupport.h"

VANTREL_FUZZ_NESTING_MUTATOR

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto cfg = nlohmann::json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (cfg.is_discarded()) return 0;
    (void)vantrel::sceneValuesFault(cfg);
    return 0;
}
