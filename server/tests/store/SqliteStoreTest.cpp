// What only the SQLite store does: its file, its schema versions and its transactions.
#include <gtest/gtest.h>

#include "server/store/sqlite/SqliteStore.h"
#include "support/TempDir.h"

#include <sqlite3.h>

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

}  // namespace
}  // namespace vantrel::server
