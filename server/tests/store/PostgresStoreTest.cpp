// What only the PostgreSQL store does: its connection string, its schema versions, and the
// delivery of every process's commits to the others.
#include <gtest/gtest.h>

#include "server/board/Leaderboard.h"
#include "server/store/Moderation.h"
#include "server/store/Store.h"
#include "server/store/postgres/ConnectionString.h"
#include "server/store/postgres/PostgresStore.h"
#include "support/PgCluster.h"

#include <libpq-fe.h>
#include <pqxx/pqxx>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace vantrel::server {
namespace {

using testing::PgCluster;

// libpq's own reading of a keyword=value string.
std::map<std::string, std::string> parsed(const std::string& conninfo) {
    std::map<std::string, std::string> out;
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), &err);
    PQfreemem(err);
    if (!opts) return out;
    for (auto* o = opts; o->keyword; ++o)
        if (o->val && *o->val) out[o->keyword] = o->val;
    PQconninfoFree(opts);
    return out;
}

TEST(PostgresConnectionString, ThePasswordIsAddedAsDataAndLeftOutOfTheDisplay) {
    struct Case {
        const char* uri;
        const char* password;
        std::map<std::string, std::string> expected;  // what libpq reads back
    };
    const std::vector<Case> cases = {
        {"postgresql://vantrel@/board?host=%2Ftmp%2Fa%20b", "p w'\\x host=evil",
         {{"user", "vantrel"}, {"dbname", "board"}, {"host", "/tmp/a b"}, {"password", "p w'\\x host=evil"}}},
        {"postgres://u@db.example.org:5433/scores?sslmode=require", "",
         {{"user", "u"}, {"host", "db.example.org"}, {"port", "5433"}, {"dbname", "scores"}, {"sslmode", "require"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_TRUE(isPostgresLocation(c.uri));
        const PostgresTarget t = postgresTarget(c.uri, c.password);
        EXPECT_EQ(parsed(t.conninfo), c.expected);
        auto shown = c.expected;
        shown.erase("password");
        EXPECT_EQ(parsed(t.display), shown);
        EXPECT_EQ(t.display.find("password"), std::string::npos);
    }
    for (const char* notOne : {"scores.db", "/var/lib/postgresql://x", "postgresql:/x", ""})
        EXPECT_FALSE(isPostgresLocation(notOne)) << notOne;
}

TEST(PostgresConnectionString, APasswordInTheStringOrAnUnreadableStringIsRefusedWithoutEchoingIt) {
    for (const char* uri : {"postgresql://u:s3cret@h/db", "postgresql://u@h/db?password=s3cret",
                            "postgresql://u:s3cret@[::1/db"}) {
        SCOPED_TRACE(uri);
        try {
            postgresTarget(uri, "");
            ADD_FAILURE() << "accepted";
        } catch (const StoreError& e) {
            EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos) << e.what();
        }
        EXPECT_EQ(describeStore(uri).find("s3cret"), std::string::npos);
    }
}

class PostgresStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = PgCluster::unavailable(); !why.empty()) GTEST_SKIP() << why;
        location_ = PgCluster::shared().freshDatabase();
    }
    std::unique_ptr<Store> open() const { return openStore(location_, PgCluster::kPassword); }
    // Runs `sql` as the superuser, behind the stores' back.
    void side(const std::string& sql) const {
        pqxx::connection c(PgCluster::shared().superuserOf(location_));
        pqxx::nontransaction tx(c);
        tx.exec(sql);
    }
    std::string sideValue(const std::string& sql) const {
        pqxx::connection c(PgCluster::shared().superuserOf(location_));
        pqxx::nontransaction tx(c);
        return tx.exec(sql)[0][0].c_str();
    }

    std::string location_;
};

// Rows handed to follow(), kept for the test to look at.
class Heard {
public:
    std::function<void(std::span<const PlayerRecord>)> sink() {
        return [this](std::span<const PlayerRecord> rows) {
            std::lock_guard lock(mutex_);
            rows_.insert(rows_.end(), rows.begin(), rows.end());
        };
    }
    // Waits (bounded) until at least `n` rows have come.
    std::vector<PlayerRecord> atLeast(std::size_t n, int ms = 2000) {
        for (int waited = 0;; waited += 5) {
            {
                std::lock_guard lock(mutex_);
                if (rows_.size() >= n || waited >= ms) return rows_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    std::mutex mutex_;
    std::vector<PlayerRecord> rows_;
};

TEST_F(PostgresStoreTest, CreatesAVersionedSchemaOnceAndRefusesANewerOne) {
    // Instances started together: one migrates, the others wait for it.
    std::vector<std::thread> starts;
    std::atomic<int> failures = 0;
    for (int i = 0; i < 4; ++i)
        starts.emplace_back([&] {
            try {
                open();
            } catch (const StoreError&) {
                ++failures;
            }
        });
    for (auto& t : starts) t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(sideValue("SELECT COUNT(*) || ':' || MAX(version) FROM schema_version"),
              "1:" + std::to_string(PostgresStore::kSchemaVersion));
    side("UPDATE schema_version SET version = 99");
    EXPECT_THROW(open(), StoreError);
}

TEST_F(PostgresStoreTest, EveryCommitReachesEveryFollowerInCommitOrder) {
    auto listener = open(), writer = open();
    Heard heard;
    listener->follow(heard.sink());
    // Long names make the batch's rows travel in several messages.
    std::vector<PlayerRecord> batch;
    for (int i = 0; i < 300; ++i) batch.push_back({1, "u" + std::to_string(i), std::string(60, 'n') + "\"\\é", i, i + 1});
    writer->commit(batch);
    writer->commit(std::vector<PlayerRecord>{{1, "u0", "Renamed", 0, 400}});
    listener->commit(std::vector<PlayerRecord>{{2, "own", "Own", 5, 401}});  // its own too
    const auto rows = heard.atLeast(302);
    ASSERT_EQ(rows.size(), 302u);
    EXPECT_EQ(std::vector<PlayerRecord>(rows.begin(), rows.begin() + 300), batch);
    EXPECT_EQ(rows[300], (PlayerRecord{1, "u0", "Renamed", 0, 400}));
    EXPECT_EQ(rows[301].uid, "own");

    // A failed batch sends nothing; after follow({}) nothing more comes.
    side("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
         "$$BEGIN IF NEW.uid = 'bad' THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END$$");
    side("CREATE TRIGGER refuse BEFORE INSERT ON players FOR EACH ROW EXECUTE FUNCTION refuse()");
    EXPECT_THROW(writer->commit(std::vector<PlayerRecord>{{1, "good", "G", 1, 500}, {1, "bad", "B", 1, 501}}),
                 StoreError);
    listener->follow({});
    Heard seen;  // outlives the store that calls it
    auto witness = open();
    witness->follow(seen.sink());
    writer->commit(std::vector<PlayerRecord>{{1, "late", "L", 1, 502}});
    // Once a store that still follows has the row, one that had not stopped would have it too.
    const auto late = seen.atLeast(1);
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].uid, "late");
    EXPECT_EQ(heard.atLeast(303, 0).size(), 302u);
    EXPECT_EQ(sideValue("SELECT COUNT(*) FROM players WHERE uid IN ('good', 'bad')"), "0");
}

// A store tells its committer once its own follower has handed on the whole of its last commit
// (every message of a batch), and not before; another store's commits do not count for it.
TEST_F(PostgresStoreTest, ACommitIsFollowedOnceItsOwnFollowerHandedOnEveryMessage) {
    auto store = open(), other = open();
    EXPECT_FALSE(store->lastCommitFollowed());  // nothing committed
    std::vector<PlayerRecord> batch;
    for (int i = 0; i < 300; ++i) batch.push_back({1, "u" + std::to_string(i), std::string(60, 'n'), i, i + 1});
    store->commit(batch);
    EXPECT_FALSE(store->lastCommitFollowed());  // nobody follows
    Heard heard;
    store->follow(heard.sink());
    store->commit(batch);
    ASSERT_EQ(heard.atLeast(300).size(), 300u);
    const auto followed = [&] {
        for (int waited = 0; waited < 2000; waited += 5) {
            if (store->lastCommitFollowed()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    EXPECT_TRUE(followed());
    other->commit(std::vector<PlayerRecord>{{1, "x", "X", 1, 900}});
    ASSERT_EQ(heard.atLeast(301).size(), 301u);
    EXPECT_TRUE(store->lastCommitFollowed());
    // With the follower held up inside its delivery, the next commit stays unheard.
    std::mutex gate;
    std::unique_lock closed(gate);
    store->follow([&](std::span<const PlayerRecord>) { std::lock_guard wait(gate); });
    store->commit(std::vector<PlayerRecord>{{1, "y", "Y", 1, 901}});
    EXPECT_FALSE(store->lastCommitFollowed());
    closed.unlock();
    EXPECT_TRUE(followed());
    store->follow({});
}

TEST_F(PostgresStoreTest, OrderValuesAreUniqueAndIncreasingAcrossStores) {
    auto a = open(), b = open();
    std::vector<std::int64_t> fromA, fromB;
    std::thread ta([&] {
        for (int i = 0; i < 20; ++i) for (auto v : a->claimOrder(50)) fromA.push_back(v);
    });
    std::thread tb([&] {
        for (int i = 0; i < 20; ++i) for (auto v : b->claimOrder(50)) fromB.push_back(v);
    });
    ta.join();
    tb.join();
    EXPECT_TRUE(std::is_sorted(fromA.begin(), fromA.end()));
    EXPECT_TRUE(std::is_sorted(fromB.begin(), fromB.end()));
    std::set<std::int64_t> all(fromA.begin(), fromA.end());
    all.insert(fromB.begin(), fromB.end());
    EXPECT_EQ(all.size(), 2000u);

    // Rows that came in without the sequence (an import) are followed, not repeated.
    a->commit(std::vector<PlayerRecord>{{1, "imported", "I", 1, 1'000'000}});
    EXPECT_GT(open()->claimOrder(1).at(0), 1'000'000);
}

// The database drops every connection (a restart, an operator's kill): the next batch fails
// and is not acknowledged, the one after reconnects, and a follower reconnects, reads the board
// again and so misses nothing committed while it was away.
TEST_F(PostgresStoreTest, ALostConnectionFailsOneBatchAndIsReplaced) {
    auto listener = open(), writer = open();
    Heard heard;
    listener->follow(heard.sink());
    writer->commit(std::vector<PlayerRecord>{{1, "before", "B", 1, 1}});
    ASSERT_EQ(heard.atLeast(1).size(), 1u);
    side("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = 'vantrel'");
    EXPECT_THROW(writer->commit(std::vector<PlayerRecord>{{1, "lost", "L", 2, 2}}), StoreError);
    writer->commit(std::vector<PlayerRecord>{{1, "after", "A", 3, 3}});
    EXPECT_TRUE(listener->healthy());
    const auto rows = heard.atLeast(3);
    std::set<std::string> uids;
    for (const auto& r : rows) uids.insert(r.uid);
    EXPECT_TRUE(uids.count("after")) << rows.size();
    EXPECT_FALSE(uids.count("lost"));
}

// A moderation committed while an instance's follower was away (its connection dropped) sent a
// message nobody heard there: once back, it reads the latest moderations from the audit log.
TEST_F(PostgresStoreTest, AModerationMadeWhileAFollowerWasAwayReachesItWhenItIsBack) {
    auto storeA = open(), storeB = open();
    Leaderboard a(*storeA, 36000), b(*storeB, 36000);
    a.submit({1, "x", "X", 50});
    a.submit({1, "y", "Y", 40});
    const auto names = [&] {
        std::vector<std::string> out;
        for (const TopEntry& e : b.top(1, 10, 0).entries) out.push_back(e.username);
        return out;
    };
    const auto within = [](int ms, const std::function<bool()>& done) {
        for (int waited = 0; !done(); waited += 10) {
            if (waited >= ms) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    };
    ASSERT_TRUE(within(2000, [&] { return names().size() == 2; }));
    side("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = 'vantrel'");
    // A's own connection went too: its first try fails, not acknowledged.
    const auto remove = [&] {
        std::promise<Leaderboard::ModerationResult> done;
        auto result = done.get_future();
        a.moderate({Moderation::Kind::Remove, "x", std::nullopt, {}}, "test",
                   [&done](const Leaderboard::ModerationResult& r) { done.set_value(r); });
        return result.get();
    };
    if (remove().error) {
        ASSERT_FALSE(remove().error);
    }
    EXPECT_TRUE(within(5000, [&] { return names() == std::vector<std::string>{"Y"}; }))
        << "B still shows " << names().size() << " players";
}

}  // namespace
}  // namespace vantrel::server
