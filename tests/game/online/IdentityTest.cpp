#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/platform/Prefs.h"
#include "src/core/TagDefine.h"
#include "src/online/Identity.h"
#include "tests/support/OnlineFixture.h"

using namespace vantrel;
namespace fs = std::filesystem;

class IdentityTest : public testsupport::OnlineTest {};

TEST_F(IdentityTest, UidIsRandomKeptInTheDataFolderAndRemadeWhenDeleted) {
    const std::string first = Identity::uid();
    ASSERT_EQ(first.size(), 32u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(Identity::uid(), first);
    std::ifstream in(dataDir_ / "uid");
    std::string stored;
    std::getline(in, stored);
    EXPECT_EQ(stored, first);

    fs::remove(dataDir_ / "uid");
    const std::string second = Identity::uid();
    EXPECT_NE(second, first);
    EXPECT_EQ(Identity::uid(), second);

    // A damaged file is replaced, not sent.
    std::ofstream(dataDir_ / "uid") << "not an id\n";
    const std::string third = Identity::uid();
    EXPECT_EQ(third.size(), 32u);
    EXPECT_NE(third, second);
}

TEST_F(IdentityTest, PlayerNameIsTheDeviceNameUntilOneIsStoredEvenEmpty) {
    auto& prefs = engine::Prefs::instance();
    EXPECT_FALSE(Identity::deviceName().empty());
    EXPECT_EQ(Identity::playerName(), Identity::deviceName());
    prefs.setString(TagDefine::PlayerName, "");
    EXPECT_EQ(Identity::playerName(), "");
    prefs.setString(TagDefine::PlayerName, "Kim");
    EXPECT_EQ(Identity::playerName(), "Kim");
}
