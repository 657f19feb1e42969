#include "server/store/sqlite/SqliteStore.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <array>

namespace vantrel::server {
namespace {

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    throw StoreError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        throw StoreError(std::string("sqlite: ") + msg);
    }
}

// One prepared statement, finalized with its scope. Values reach SQL only through bind().
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail(db, "prepare");
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int i, std::int64_t v) {
        check(sqlite3_bind_int64(stmt_, i, v));
        return *this;
    }
    Statement& bind(int i, std::string_view v) {
        check(sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // True while a row is available.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail(db_, "step");
    }
    void reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    std::int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
    void assignText(int col, std::string& out) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        if (p) {
            out.assign(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
        } else {
            out.clear();
        }
    }
    PlayerRecord record() const {
        PlayerRecord r;
        fill(r);
        return r;
    }
    // Into `r`, reusing its texts' memory.
    void fill(PlayerRecord& r) const {
        r.appId = static_cast<std::int32_t>(integer(0));
        assignText(1, r.uid);
        assignText(2, r.username);
        r.best = static_cast<std::int32_t>(integer(3));
        r.reached = integer(4);
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) fail(db_, "bind");
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

sqlite3* openConnection(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw StoreError("cannot open " + path + ": " + msg);
    }
    // Another process (the moderator's tools) may hold the lock for a moment.
    sqlite3_busy_timeout(db, 5000);
    return db;
}

// Each entry brings the schema from version i to i + 1.
constexpr std::array<const char*, SqliteStore::kSchemaVersion> kMigrations = {
    "CREATE TABLE players ("
    "  app_id   INTEGER NOT NULL,"
    "  uid      TEXT    NOT NULL,"
    "  username TEXT    NOT NULL,"
    "  best     INTEGER NOT NULL,"
    "  reached  INTEGER NOT NULL,"
    "  PRIMARY KEY (app_id, uid)"
    ") WITHOUT ROWID;",  // no rank index: the server ranks in memory, and each index doubles a write
};

constexpr const char* kSelect = "SELECT app_id, uid, username, best, reached FROM players";

}  // namespace

SqliteStore::SqliteStore(const std::string& path) : path_(path) {
    try {
        db_ = openConnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        exec(db_, "PRAGMA journal_mode=WAL");
        exec(db_, "PRAGMA synchronous=FULL");
        // A large board's tree stays in memory (64 MiB) for the upserts.
        exec(db_, "PRAGMA cache_size=-65536");
        // A checkpoint runs inside whichever commit crosses this many log pages; small, frequent
        // ones keep that commit's delay (and so the slowest answers) short.
        exec(db_, "PRAGMA wal_autocheckpoint=250");
        migrate();
        // SQLite opens a file it may not write read-only, without a word; every commit then fails.
        readOnly_ = sqlite3_db_readonly(db_, "main") == 1;
        probe_ = openConnection(path, SQLITE_OPEN_READONLY);
        // Both connections have the database and its log open now, and keep them.
        exec(probe_, "SELECT COUNT(*) FROM schema_version");
        database_ = identityOf(path_);
        wal_ = identityOf(path_ + "-wal");
    } catch (...) {
        sqlite3_close(probe_);
        sqlite3_close(db_);
        throw;
    }
}

SqliteStore::~SqliteStore() {
    sqlite3_close(probe_);
    // A clean close checkpoints the log into the database file.
    sqlite3_close(db_);
}

SqliteStore::FileIdentity SqliteStore::identityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

std::string SqliteStore::lostFile() {
    std::lock_guard lock(lostMutex_);
    if (!lost_.empty()) return lost_;
    // Two stats: cheap next to the sync of a commit.
    for (const auto& [file, opened] : {std::pair{path_, database_}, std::pair{path_ + "-wal", wal_}}) {
        if (!opened.known || identityOf(file) == opened) continue;
        lost_ = file + " is gone or is not the file opened at start: what is written now would be lost at the "
                       "next start, so nothing more is stored or acknowledged until the server is restarted";
        break;
    }
    return lost_;
}

void SqliteStore::migrate() {
    exec(db_, "BEGIN IMMEDIATE");
    try {
        exec(db_, "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        int version = 0;
        {
            Statement q(db_, "SELECT MAX(version) FROM schema_version");
            if (q.step()) version = static_cast<int>(q.integer(0));
        }
        if (version > kSchemaVersion) {
            throw StoreError("the database has schema version " + std::to_string(version) +
                             ", newer than this server's " + std::to_string(kSchemaVersion));
        }
        for (int v = version; v < kSchemaVersion; ++v) exec(db_, kMigrations[static_cast<std::size_t>(v)]);
        if (version < kSchemaVersion) {
            exec(db_, "DELETE FROM schema_version");
            Statement(db_, "INSERT INTO schema_version (version) VALUES (?)").bind(1, kSchemaVersion).step();
        }
        exec(db_, "COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SqliteStore::loadAll(const std::function<void(const PlayerRecord&)>& visit) {
    Statement q(db_, kSelect);
    PlayerRecord row;
    while (q.step()) {
        q.fill(row);
        visit(row);
    }
}

void SqliteStore::commit(std::span<const PlayerRecord> rows) {
    if (rows.empty()) return;
    if (const std::string lost = lostFile(); !lost.empty()) throw StoreError("sqlite: " + lost);
    exec(db_, "BEGIN IMMEDIATE");
    try {
        Statement upsert(db_,
                         "INSERT INTO players (app_id, uid, username, best, reached) "
                         "VALUES (?, ?, ?, ?, ?) ON CONFLICT (app_id, uid) DO UPDATE SET "
                         "username = excluded.username, best = MAX(best, excluded.best), "
                         "reached = CASE WHEN excluded.best > best THEN excluded.reached "
                         "WHEN excluded.best = best THEN MIN(reached, excluded.reached) "
                         "ELSE reached END");
        for (const PlayerRecord& r : rows) {
            upsert.bind(1, r.appId).bind(2, r.uid).bind(3, r.username).bind(4, r.best).bind(5, r.reached);
            upsert.step();
            upsert.reset();
        }
        exec(db_, "COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    // Written, but perhaps into a file that is gone: then it must not be acknowledged.
    if (const std::string lost = lostFile(); !lost.empty()) throw StoreError("sqlite: " + lost);
}

std::vector<PlayerRecord> SqliteStore::top(std::int32_t appId, int n) {
    Statement q(db_, (std::string(kSelect) +
                      " WHERE app_id = ? ORDER BY best DESC, reached ASC LIMIT ?").c_str());
    q.bind(1, appId).bind(2, n);
    std::vector<PlayerRecord> out;
    while (q.step()) out.push_back(q.record());
    return out;
}

std::size_t SqliteStore::remove(std::string_view uid, std::optional<std::int32_t> appId) {
    if (appId) {
        Statement(db_, "DELETE FROM players WHERE uid = ? AND app_id = ?").bind(1, uid).bind(2, *appId).step();
    } else {
        Statement(db_, "DELETE FROM players WHERE uid = ?").bind(1, uid).step();
    }
    return static_cast<std::size_t>(sqlite3_changes(db_));
}

void SqliteStore::backupTo(const std::string& path) {
    Statement(db_, "VACUUM INTO ?").bind(1, path).step();
}

std::size_t SqliteStore::rowCountHint() {
    // SQLite counts a table's rows from its pages' headers: some 0.3 s for ten million.
    Statement q(db_, "SELECT COUNT(*) FROM players");
    return q.step() ? static_cast<std::size_t>(q.integer(0)) : 0;
}

WriteHealth SqliteStore::writeHealth() {
    if (std::string lost = lostFile(); !lost.empty()) return {"the database file was deleted or replaced", lost};
    if (readOnly_) {
        return {"the database is read-only",
                path_ + " is open read-only (its mode, its owner or a read-only file system): every submission fails"};
    }
    if (!healthy()) return {"the database does not answer", ""};
    return {};
}

bool SqliteStore::healthy() {
    std::lock_guard lock(probeMutex_);
    try {
        Statement q(probe_, "SELECT COUNT(*) FROM schema_version");
        return q.step();
    } catch (const StoreError&) {
        return false;
    }
}

}  // namespace vantrel::server
