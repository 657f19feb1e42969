#include <gtest/gtest.h>

#include "support/StoreBackends.h"

namespace vantrel::server::testing {

const std::vector<StoreBackend>& storeBackends() {
    static const std::vector<StoreBackend> backends = {
        {"sqlite", [](const TempDir& scratch) { return scratch.file("scores.db"); }},
    };
    return backends;
}

std::string backendName(const ::testing::TestParamInfo<StoreBackend>& info) { return info.param.name; }

}  // namespace vantrel::server::testing
