// The rows that one server process's commits carry to the others, and the follower that hears
// them: messages stay under PostgreSQL's payload limit, anything on the channel that is not a
// well-formed row is dropped rather than applied, and a follower that cannot connect says so
// without showing the connection's password.
#include <gtest/gtest.h>

#include "server/store/Store.h"
#include "server/store/postgres/NotificationFollower.h"
#include "server/store/postgres/RowMessages.h"

#include <string>
#include <vector>

namespace vantrel::server {
namespace {

TEST(RowMessages, ABatchTravelsInMessagesUnderTheLimitAndComesBackAsItWas) {
    std::vector<PlayerRecord> rows;
    for (int i = 0; i < 200; ++i)
        rows.push_back({i % 3, "uid-" + std::to_string(i), std::string(90, 'x') + "\"\\\xC3\xA9", i * 7, 1000 + i});
    const std::vector<std::string> messages = postgres::rowMessages(rows);
    ASSERT_GT(messages.size(), 1u);
    std::vector<PlayerRecord> back;
    for (const std::string& m : messages) {
        EXPECT_LT(m.size(), 8000u);
        for (PlayerRecord& r : postgres::rowsOfMessage(m)) back.push_back(std::move(r));
    }
    EXPECT_EQ(back, rows);
    EXPECT_TRUE(postgres::rowMessages({}).empty());
}

TEST(RowMessages, WhatIsNoWellFormedRowIsDropped) {
    const struct {
        const char* payload;
        std::size_t rows;
    } cases[] = {
        {R"([[1,"u","n",5,9]])", 1},
        {"", 0},
        {"not json", 0},
        {R"({"appId":1})", 0},
        {R"([[1,"u","n",5]])", 0},                          // a field short
        {R"([[1,"u","n",5,9,0]])", 0},                      // a field too many
        {R"([["1","u","n",5,9]])", 0},                      // a number as text
        {R"([[1,2,"n",5,9]])", 0},                          // a text as a number
        {R"([[1,"u","n",5.5,9]])", 0},                      // not a whole number
        {R"([[1,"u","n",5,9],"stray",[2,"v","m",6,10]])", 2},  // the good ones around a bad one
    };
    for (const auto& c : cases) EXPECT_EQ(postgres::rowsOfMessage(c.payload).size(), c.rows) << c.payload;
}

TEST(NotificationFollower, ADatabaseItCannotReachIsNamedWithoutItsPassword) {
    bool called = false;
    try {
        NotificationFollower follower("host=/nonexistent/vantrel port=1 dbname=board user=vantrel password=s3cret",
                                      "the board database", [&](std::span<const PlayerRecord>) { called = true; });
        ADD_FAILURE() << "connected";
    } catch (const StoreError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("cannot open the database the board database: "), std::string::npos) << what;
        EXPECT_EQ(what.find("s3cret"), std::string::npos) << what;
    }
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace vantrel::server
