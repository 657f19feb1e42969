#include <gtest/gtest.h>

#include "support/StoreBackends.h"

#include "support/PgCluster.h"

#include <cstdlib>

namespace vantrel::server::testing {

const std::vector<StoreBackend>& storeBackends() {
    static const std::vector<StoreBackend> backends = {
        {"sqlite", [](const TempDir& scratch) { return scratch.file("scores.db"); }},
        {"postgresql",
         [](const TempDir&) {
             // The stores of this process log in with libpq's own password source.
             ::setenv("PGPASSWORD", PgCluster::kPassword, 1);
             return PgCluster::shared().freshDatabase();
         },
         [] { return PgCluster::unavailable(); }},
    };
    return backends;
}

std::string backendName(const ::testing::TestParamInfo<StoreBackend>& info) { return info.param.name; }

}  // namespace vantrel::server::testing
