#include <gtest/gtest.h>

#include "server/board/PlayerIndex.h"

#include <random>
#include <string>
#include <vector>

namespace vantrel::server {
namespace {

std::int32_t* insert(PlayerIndex& index, std::string_view uid, std::int32_t best, bool expectNew = true) {
    auto [stored, isNew] = index.insert(PlayerIndex::Key(uid), best);
    EXPECT_EQ(isNew, expectNew) << uid;
    return &stored;
}

// Uids that a packed form or a careless comparison could take for one another.
TEST(PlayerIndex, KeepsEveryUidAsAPlayerOfItsOwn) {
    using namespace std::string_literals;
    const std::vector<std::string> uids = {
        "0123456789abcdef0123456789abcdef",                       // the game's: packed
        "0123456789ABCDEF0123456789ABCDEF",                       // upper case: kept as it is
        "0123456789abcdef0123456789abcde",                        // odd length
        "0123456789abcdef0123456789abcdef0",                      // one digit more
        "ab", "\xab"s, "AB", "a", "",                              // packed "ab" is the byte 0xAB
        "a\0b"s, "a\0c"s,                                          // a NUL inside
        std::string(128, 'z'),                                    // the longest the server accepts
        std::string(300, 'e'),                                    // hex, too long to pack
        std::string(PlayerIndex::kMaxUidBytes, 'x'),
    };
    PlayerIndex index;
    for (std::size_t i = 0; i < uids.size(); ++i) insert(index, uids[i], static_cast<std::int32_t>(i));
    EXPECT_EQ(index.size(), uids.size());
    for (std::size_t i = 0; i < uids.size(); ++i) {
        SCOPED_TRACE(i);
        const std::int32_t* best = index.find(uids[i]);
        ASSERT_NE(best, nullptr);
        EXPECT_EQ(*best, static_cast<std::int32_t>(i));
        EXPECT_EQ(insert(index, uids[i], 99, false), best);  // the same player, its best untouched
        EXPECT_EQ(*best, static_cast<std::int32_t>(i));
    }
    EXPECT_EQ(index.find("0123456789abcdef0123456789abcdee"), nullptr);
    EXPECT_EQ(index.find("zz"), nullptr);
    EXPECT_THROW(PlayerIndex::Key(std::string(PlayerIndex::kMaxUidBytes + 1, 'x')), std::length_error);
    EXPECT_EQ(index.find(std::string(PlayerIndex::kMaxUidBytes + 1, 'x')), nullptr);
}

// Growing many times over: every player is found, nobody else is, and a best changed through a
// reference taken before the growth is the one found after it.
TEST(PlayerIndex, FindsEveryPlayerAfterGrowingAndChangesBestsInPlace) {
    PlayerIndex index;
    std::mt19937_64 rng(3);
    std::vector<std::string> uids;
    char hex[33];
    for (int i = 0; i < 60000; ++i) {
        if (i % 3 == 0) {
            uids.push_back("player-" + std::to_string(i));
        } else {
            std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(rng()),
                          static_cast<unsigned long long>(rng()));
            uids.emplace_back(hex);
        }
    }
    std::int32_t* first = insert(index, uids[0], 0);
    for (std::size_t i = 1; i < uids.size(); ++i) insert(index, uids[i], static_cast<std::int32_t>(i));
    *first = 12345;
    EXPECT_EQ(index.size(), uids.size());
    for (std::size_t i = 1; i < uids.size(); ++i) {
        const std::int32_t* best = index.find(uids[i]);
        ASSERT_NE(best, nullptr) << uids[i];
        ASSERT_EQ(*best, static_cast<std::int32_t>(i)) << uids[i];
    }
    EXPECT_EQ(*index.find(uids[0]), 12345);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(index.find("absent-" + std::to_string(i)), nullptr);

    // Making room later moves the table and loses nobody.
    index.reserve(uids.size() * 4);
    for (std::size_t i = 1; i < uids.size(); ++i) ASSERT_EQ(*index.find(uids[i]), static_cast<std::int32_t>(i));
    EXPECT_EQ(*insert(index, uids[0], 7, false), 12345);
}

}  // namespace
}  // namespace vantrel::server
