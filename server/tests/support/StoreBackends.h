// The stores every store and server test runs against: one entry per backend. A backend that
// cannot run on this machine says so through `skipReason`, and its cases are skipped.
#pragma once

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vantrel::server::testing {

struct StoreBackend {
    std::string name;
    // A location (as given to openStore and --db) of a new, empty store. `scratch` lives as
    // long as the store is used.
    std::function<std::string(const TempDir& scratch)> freshLocation;
    // Empty when the backend can run here.
    std::function<std::string()> skipReason = [] { return std::string(); };
    // The backend's own consistency check of the store at a location: "ok" when sound.
    std::function<std::string(const std::string& location)> integrity = [](const std::string&) {
        return std::string("ok");
    };
};

const std::vector<StoreBackend>& storeBackends();

inline void PrintTo(const StoreBackend& b, std::ostream* os) { *os << b.name; }

// For INSTANTIATE_TEST_SUITE_P: "sqlite", ...
std::string backendName(const ::testing::TestParamInfo<StoreBackend>& info);

}  // namespace vantrel::server::testing
