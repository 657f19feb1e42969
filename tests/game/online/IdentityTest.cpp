/*
 * Tests the names an install goes by: a random id kept in a file, a device name derived from that
 * id unless the settings give one, and a player name that falls back to the device name. The tests
 * change the file, the settings or the stored preferences between calls and expect the next call
 * to follow, so no answer may be held back from an earlier call.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/platform/Prefs.h"
#include "src/core/Settings.h"
#include "src/core/TagDefine.h"
#include "src/online/Identity.h"
#include "tests/support/OnlineFixture.h"

using namespace vantrel;
namespace fs = std::filesystem;

class IdentityTest : public testsupport::OnlineTest {};

TEST_F(IdentityTest, UidIsRandomKeptInTheDataFolderAndRemadeWhenDeleted) {
    const std::string first = Identity::uid();
    ASSERT_EQ(first.size(), 32u);
    // With the length checked above, this means exactly 32 lowercase hex digits.
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(Identity::uid(), first);
    std::ifstream in(dataDir_ / "uid");
    std::string stored;
    std::getline(in, stored);
    EXPECT_EQ(stored, first);

    fs::remove(dataDir_ / "uid");
    // A new id right after the deletion shows that the file decides, not a copy in memory.
    const std::string second = Identity::uid();
    EXPECT_NE(second, first);
    EXPECT_EQ(Identity::uid(), second);

    // A damaged file is replaced, not sent.
    std::ofstream(dataDir_ / "uid") << "not an id\n";
    // The old id is not recovered: whatever fails the check is overwritten by a fresh random one.
    const std::string third = Identity::uid();
    EXPECT_EQ(third.size(), 32u);
    EXPECT_NE(third, second);
}

// The board is public: what goes there untyped names the install, never the machine or its owner.
TEST_F(IdentityTest, DeviceNameComesFromTheInstallsIdUnlessTheSettingsGiveOne) {
    char host[256] = {};
    // One byte less than the buffer is offered, so the last stays zero and the name is terminated
    // even if cut short.
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    const std::string name = Identity::deviceName();
    EXPECT_EQ(name, "Player " + Identity::uid().substr(0, 4));
    EXPECT_NE(name, std::string(host)) << "the host's name stays off the board";
    EXPECT_EQ(Identity::deviceName(), name) << "the same name at every call";

    const fs::path file = dataDir_ / "settings.json";
    std::ofstream(file) << R"({"deviceName": "Kiosk 3"})";
    ASSERT_TRUE(Settings::instance().load(file.string()));
    EXPECT_EQ(Identity::deviceName(), "Kiosk 3");
    // Settings is shared by the whole process; without the reset Kiosk 3 would still win below.
    Settings::instance().reset();

    fs::remove(dataDir_ / "uid");  // a new install: a new id and a new name with it
    // Either call may run first: that one makes the new id and the other reads it back, so both
    // sides agree.
    EXPECT_EQ(Identity::deviceName(), "Player " + Identity::uid().substr(0, 4));
}

TEST_F(IdentityTest, PlayerNameIsTheDeviceNameUntilOneIsStoredEvenEmpty) {
    auto& prefs = engine::Prefs::instance();
    EXPECT_EQ(Identity::playerName(), Identity::deviceName());
    // An empty text counts as stored: the key's presence decides, not its content.
    prefs.setString(TagDefine::PlayerName, "");
    EXPECT_EQ(Identity::playerName(), "");
    prefs.setString(TagDefine::PlayerName, "Kim");
    EXPECT_EQ(Identity::playerName(), "Kim");
    prefs.setString(TagDefine::PlayerName, "Player 0000");
    EXPECT_EQ(Identity::playerName(), "Player 0000") << "a stored name is kept as it is";
}
