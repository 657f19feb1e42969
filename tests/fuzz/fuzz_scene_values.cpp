// The scene's values file: parsed as the scene does, then read into its typed values.
#include <nlohmann/json.hpp>

#include "scenes/SceneValues.h"
#include "tests/fuzz/FuzzSupport.h"

VANTREL_FUZZ_NESTING_MUTATOR

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto cfg = nlohmann::json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (cfg.is_discarded()) return 0;
    vantrel::SceneValues values;
    (void)vantrel::readSceneValues(cfg, values);
    return 0;
}
