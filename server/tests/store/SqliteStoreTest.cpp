// What only the SQLite store does: its file, its schema versions and its transactions.
#include <gtest/gtest.h>

#include "server/store/sqlite/SqliteStore.h"
#include "support/FileModesApply.h"
#include "support/FullDisk.h"
#include "support/TempDir.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>

namespace vantrel::server {
namespace {

using testing::TempDir;

// Runs `sql` on its own connection to `path`, as another process would.
void sideExec(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

std::string sideQuery(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

TEST(SqliteStore, CreatesAVersionedSchemaInWalMode) {
    TempDir dir;
    const auto path = dir.file("s.db");
    { SqliteStore store(path); }
    EXPECT_EQ(sideQuery(path, "SELECT version FROM schema_version"),
              std::to_string(SqliteStore::kSchemaVersion));
    EXPECT_EQ(sideQuery(path, "PRAGMA journal_mode"), "wal");
    // Opening again migrates nothing and keeps one version row.
    { SqliteStore store(path); }
    EXPECT_EQ(sideQuery(path, "SELECT COUNT(*) FROM schema_version"), "1");
}

TEST(SqliteStore, RefusesADatabaseFromANewerServer) {
    TempDir dir;
    const auto path = dir.file("s.db");
    { SqliteStore store(path); }
    sideExec(path, "UPDATE schema_version SET version = 99");
    EXPECT_THROW(SqliteStore{path}, StoreError);
}

TEST(SqliteStore, RefusesAFileThatIsNotADatabase) {
    TempDir dir;
    const auto path = dir.file("s.db");
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("this is not a database, just some text that is long enough to be a header", f);
        std::fclose(f);
    }
    EXPECT_THROW(SqliteStore{path}, StoreError);
    EXPECT_THROW(SqliteStore{dir.file("missing-folder/s.db")}, StoreError);
}

TEST(SqliteStore, AFailedBatchWritesNothing) {
    TempDir dir;
    const auto path = dir.file("s.db");
    SqliteStore store(path);
    store.commit(std::vector<PlayerRecord>{{1, "kept", "K", 1, 1}});
    sideExec(path,
             "CREATE TRIGGER refuse BEFORE INSERT ON players WHEN NEW.uid = 'bad' "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(store.commit(std::vector<PlayerRecord>{{1, "good", "G", 2, 2}, {1, "bad", "B", 3, 3}}),
                 StoreError);
    std::vector<std::string> uids;
    store.loadAll([&](const PlayerRecord& r) { uids.push_back(r.uid); });
    EXPECT_EQ(uids, std::vector<std::string>{"kept"});
    // The store is still usable after the failure.
    store.commit(std::vector<PlayerRecord>{{1, "good", "G", 2, 2}});
}

// What happens to the files under a running store, and what the store makes of it: a write that
// cannot be kept is refused (never acknowledged), and the write health names the cause where the
// store can see it.
TEST(SqliteStore, RefusesWritesThatCannotBeKeptAndSaysWhy) {
    struct Fault {
        const char* name;
        // Does it to the database at the path; it lasts while the result lives.
        std::function<std::shared_ptr<void>(const std::string& path)> inflict;
        bool writesFail;
        const char* problem;  // what writeHealth names meanwhile
        bool lastsUntilReopened;
    };
    const char* lost = "the database file was deleted or replaced";
    const std::vector<Fault> faults = {
        {"a moderator's tool opens, writes and closes the file (no fault)",
         [](const std::string& path) {
             sideExec(path, "DELETE FROM players WHERE uid = 'nobody'");
             return nullptr;
         },
         false, "", false},
        {"a full disk", [](const std::string&) { return std::make_shared<testing::FullDisk>(); }, true, "", false},
        {"the file deleted",
         [](const std::string& path) {
             std::remove(path.c_str());
             return nullptr;
         },
         true, lost, true},
        {"the file replaced by another database",
         [](const std::string& path) {
             sideExec(path + ".other", "CREATE TABLE other (x)");
             std::rename((path + ".other").c_str(), path.c_str());
             return nullptr;
         },
         true, lost, true},
        {"the -wal file deleted",
         [](const std::string& path) {
             std::remove((path + "-wal").c_str());
             return nullptr;
         },
         true, lost, true},
    };
    // The server writes a batch and syncs it apart; a tool commits at once. Both refuse alike.
    struct Way {
        const char* name;
        void (*store)(SqliteStore&, std::vector<PlayerRecord>);
    };
    const Way ways[] = {
        {"commit", [](SqliteStore& s, std::vector<PlayerRecord> rows) { s.commit(rows); }},
        {"write, then sync", [](SqliteStore& s, std::vector<PlayerRecord> rows) {
             s.write(rows);
             s.sync();
         }},
    };
    for (const Way& way : ways) {
        for (const Fault& f : faults) {
            SCOPED_TRACE(std::string(way.name) + ": " + f.name);
            TempDir dir;
            const auto path = dir.file("s.db");
            SqliteStore store(path);
            ASSERT_TRUE(store.syncsApart());
            const auto commit = [&](std::vector<PlayerRecord> rows) { way.store(store, std::move(rows)); };
            commit(std::vector<PlayerRecord>{{1, "before", "B", 1, 1}});
            ASSERT_TRUE(store.writeHealth().ok()) << store.writeHealth().problem;
            {
                const auto fault = f.inflict(path);
                if (f.writesFail) {
                    EXPECT_THROW(commit(std::vector<PlayerRecord>{{1, "during", "D", 2, 2}}), StoreError);
                } else {
                    EXPECT_NO_THROW(commit(std::vector<PlayerRecord>{{1, "during", "D", 2, 2}}));
                }
                EXPECT_EQ(store.writeHealth().problem, f.problem);
            }
            if (f.lastsUntilReopened) {
                EXPECT_THROW(commit(std::vector<PlayerRecord>{{1, "after", "A", 3, 3}}), StoreError);
                EXPECT_EQ(store.writeHealth().problem, f.problem);
                EXPECT_FALSE(store.writeHealth().detail.empty());
            } else {
                EXPECT_NO_THROW(commit(std::vector<PlayerRecord>{{1, "after", "A", 3, 3}}));
                EXPECT_TRUE(store.writeHealth().ok()) << store.writeHealth().problem;
            }
        }
    }
}

// SQLite opens a file it may not write read-only without a word: the store says so at once,
// before any submission fails, and still serves what the file holds.
TEST(SqliteStore, SaysWhenItsFileIsReadOnly) {
    TempDir dir;
    const auto path = dir.file("s.db");
    SqliteStore(path).commit(std::vector<PlayerRecord>{{1, "kept", "K", 1, 1}});
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    std::unique_ptr<SqliteStore> store;
    {
        testing::FileModesApply modes;
        store = std::make_unique<SqliteStore>(path);
    }
    EXPECT_EQ(store->writeHealth().problem, "the database is read-only");
    EXPECT_THROW(store->commit(std::vector<PlayerRecord>{{1, "new", "N", 2, 2}}), StoreError);
    std::vector<std::string> uids;
    store->loadAll([&](const PlayerRecord& r) { uids.push_back(r.uid); });
    EXPECT_EQ(uids, std::vector<std::string>{"kept"});
}

// The log's header counts the times it started over from its first frame.
std::uint32_t logRestarts(const std::string& path) {
    std::ifstream wal(path + "-wal", std::ios::binary);
    unsigned char header[16] = {};
    wal.read(reinterpret_cast<char*>(header), sizeof header);
    return std::uint32_t{header[12]} << 24 | std::uint32_t{header[13]} << 16 | std::uint32_t{header[14]} << 8 | header[15];
}

// Batches of players spread over a board, each upsert dirtying a page of its own, as the
// submissions of a busy server do; what each player's best must be after them.
class Submissions {
public:
    std::vector<PlayerRecord> next() {
        std::vector<PlayerRecord> batch;
        for (int i = 0; i < 16; ++i) {
            const std::string uid = "player-" + std::to_string(pick_(random_));
            const int score = score_(random_);
            batch.push_back({1, uid, "P", score, ++reached_});
            auto [it, fresh] = best_.emplace(uid, score);
            if (!fresh) it->second = std::max(it->second, score);
        }
        return batch;
    }
    const std::map<std::string, int>& best() const { return best_; }

private:
    std::mt19937 random_{7};
    std::uniform_int_distribution<int> pick_{0, 19999};
    std::uniform_int_distribution<int> score_{0, 36000};
    std::int64_t reached_ = 0;
    std::map<std::string, int> best_;
};

// The log is copied back beside the commits, yet it still starts over under writes that never
// pause (a copy that only ever runs beside the writer never catches up with it), and what was
// copied meanwhile is all there after a reopening.
TEST(SqliteStore, TheLogStartsOverUnderWritesThatNeverPause) {
    TempDir dir;
    const auto path = dir.file("s.db");
    Submissions submissions;
    std::uintmax_t largestLog = 0;
    {
        SqliteStore store(path, 64);
        store.commit(submissions.next());
        const std::uint32_t before = logRestarts(path);
        // Some 9,600 pages: near 40 MB of log, were it never to start over.
        for (int i = 0; i < 600; ++i) {
            store.commit(submissions.next());
            largestLog = std::max(largestLog, std::filesystem::file_size(path + "-wal"));
        }
        EXPECT_GE(logRestarts(path) - before, 2u);
    }
    EXPECT_LT(largestLog, 16u << 20);
    std::map<std::string, int> stored;
    SqliteStore(path).loadAll([&](const PlayerRecord& r) { stored[r.uid] = r.best; });
    EXPECT_EQ(stored, submissions.best());
}

// A reader in the middle of a read (the console's page, a backup) holds the log: it cannot start
// over then. Once the reader is done, the rounds catch up, and it starts over again.
TEST(SqliteStore, AReaderHoldsTheLogBackOnlyWhileItReads) {
    TempDir dir;
    const auto path = dir.file("s.db");
    Submissions submissions;
    SqliteStore store(path, 64);
    store.commit(submissions.next());
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &reader), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT COUNT(*) FROM players", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::uint32_t held = logRestarts(path);
    for (int i = 0; i < 100; ++i) store.commit(submissions.next());
    EXPECT_EQ(logRestarts(path), held);
    ASSERT_EQ(sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(reader);
    for (int i = 0; i < 1000 && logRestarts(path) == held; ++i) store.commit(submissions.next());
    EXPECT_NE(logRestarts(path), held);
}

}  // namespace
}  // namespace vantrel::server
