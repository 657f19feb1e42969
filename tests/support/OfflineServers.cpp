// Before every test of this executable the game's settings point both servers at the held,
// refusing port. A test that wants a server starts its own and loads settings naming it; one
// that reset the settings to the player's defaults leaves nothing behind for the next.
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "src/core/Settings.h"
#include "tests/support/OfflineServers.h"

namespace {

class OfflineServers : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        if (vantrel::Settings::instance().load(testsupport::offlineSettingsFile())) return;
        std::fprintf(stderr, "the offline settings could not be loaded\n");
        std::abort();
    }
};

[[maybe_unused]] const bool kRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new OfflineServers);
    return true;
}();

}  // namespace
