/*
 * Keeps claimed and verified bests, bans, audit entries and console sessions in one SQLite file.
 * Batches go through `upsert` on db_, under the checkpointer's gate; `commit` has the log synced
 * there, while `write` leaves that to `sync`. A lost file or a failed sync is remembered under
 * lostMutex_, and from then on `upsert`, `sync` and `moderate` throw. Console queries run on
 * console_ under consoleMutex_ and health checks on probe_ under probeMutex_; db_ has no mutex, so
 * its callers must take turns. `follow` adds a thread with a connection of its own that reports
 * new audit entries.
 */
#include "server/store/sqlite/SqliteStore.h"

#include "server/store/Moderation.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>

namespace vantrel::server {
namespace {

// The message belongs to the connection's latest failed call, so call this before anything else
// touches `db`.
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    throw StoreError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        // Copied before the free: `err` is SQLite's own memory, and it can be null even on
        // failure.
        std::string msg = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        throw StoreError(std::string("sqlite: ") + msg);
    }
}

// One prepared statement, finalized with its scope. Values reach SQL only through bind().
class Statement {
public:
    // When the prepare fails the destructor does not run, but nothing leaks: SQLite leaves stmt_
    // null then.
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail(db, "prepare");
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int i, std::int64_t v) {
        // Parameters count from 1, while the columns read below count from 0.
        check(sqlite3_bind_int64(stmt_, i, v));
        return *this;
    }
    Statement& bind(int i, std::string_view v) {
        // SQLITE_TRANSIENT makes SQLite copy the text at once, so a temporary may be bound and die
        // before `step`.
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
        // A reset keeps the bound values, so they are cleared apart: a parameter left unbound next
        // time is then NULL, not the previous row's value.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    std::int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
    void assignText(int col, std::string& out) const {
        // The text is fetched before its length, since this call may convert the value and the
        // byte count must be that of the result.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        if (p) {
            out.assign(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
        } else {
            // A NULL column empties `out`, which may still hold the previous row's text when a
            // record is reused.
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
        // Every query read through here must select app_id, uid, username, best and reached as its
        // first five columns, in this order. The flag is always set to false, so callers reading
        // verified rows set it afterwards.
        r.appId = static_cast<std::int32_t>(integer(0));
        assignText(1, r.uid);
        assignText(2, r.username);
        r.best = static_cast<std::int32_t>(integer(3));
        r.reached = integer(4);
        r.verified = false;
    }

    // Needs the eight columns of kPlayerColumns or kUidRows: first_at, last_at and the ban flag
    // follow the record's five.
    PlayerRow playerRow() const {
        PlayerRow p;
        fill(p.record);
        p.firstAt = integer(5);
        p.lastAt = integer(6);
        p.banned = integer(7) != 0;
        return p;
    }
    // Reads by position too: id, at, who, action, subject, before, after.
    AuditEntry auditEntry() const {
        AuditEntry e;
        e.id = integer(0);
        e.at = integer(1);
        assignText(2, e.who);
        assignText(3, e.action);
        assignText(4, e.subject);
        assignText(5, e.before);
        assignText(6, e.after);
        return e;
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) fail(db_, "bind");
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// NOMUTEX means SQLite does not serialize calls on the connection, so two threads must never use
// one at the same time.
sqlite3* openConnection(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        // SQLite may hand back a handle even when opening fails. Its message is copied first, then
        // the handle is closed; closing null does nothing.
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
    // The operator's console: bans, the audit log, sessions, and when each row was submitted.
    "CREATE TABLE bans (uid TEXT PRIMARY KEY, at INTEGER NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE audit (id INTEGER PRIMARY KEY AUTOINCREMENT, at INTEGER NOT NULL, who TEXT NOT NULL,"
    "  action TEXT NOT NULL, subject TEXT NOT NULL, before TEXT NOT NULL, after TEXT NOT NULL);"
    "CREATE TABLE console_sessions (key TEXT PRIMARY KEY, last_seen INTEGER NOT NULL) WITHOUT ROWID;"
    "ALTER TABLE players ADD COLUMN first_at INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE players ADD COLUMN last_at INTEGER NOT NULL DEFAULT 0;",
    // The verified bests: what a replay was re-played to, and when (seconds since 1970).
    "CREATE TABLE verified ("
    "  app_id      INTEGER NOT NULL,"
    "  uid         TEXT    NOT NULL,"
    "  username    TEXT    NOT NULL,"
    "  best        INTEGER NOT NULL,"
    "  reached     INTEGER NOT NULL,"
    "  verified_at INTEGER NOT NULL,"
    "  PRIMARY KEY (app_id, uid)"
    ") WITHOUT ROWID;",
};

// The apps that have players, each found by a seek on the key: a lookup of one uid in each
// then costs a few seeks, not a scan of the table.
constexpr const char* kUidRows =
    "WITH RECURSIVE apps(a) AS (SELECT MIN(app_id) FROM players UNION ALL"
    "  SELECT (SELECT MIN(app_id) FROM players WHERE app_id > apps.a) FROM apps WHERE apps.a IS NOT NULL) "
    "SELECT p.app_id, p.uid, p.username, p.best, p.reached, p.first_at, p.last_at,"
    "  EXISTS (SELECT 1 FROM bans WHERE bans.uid = p.uid) "
    "FROM apps JOIN players p ON p.app_id = apps.a AND p.uid = ? ORDER BY p.app_id";
// The uid's verified bests, one per app (a table a player with a replay is in, far smaller).
constexpr const char* kUidVerifiedRows =
    "SELECT app_id, uid, username, best, reached, 1 FROM verified WHERE uid = ? ORDER BY app_id";

// Has no WHERE yet, which `players` appends. The bans table is keyed by uid, so the ban flag costs
// one seek per row.
constexpr const char* kPlayerColumns =
    "SELECT app_id, uid, username, best, reached, first_at, last_at,"
    "  EXISTS (SELECT 1 FROM bans WHERE bans.uid = players.uid) FROM players";

// Whole seconds since 1970.
std::int64_t wallClock() { return static_cast<std::int64_t>(std::time(nullptr)); }


// Every row of both bests, the claimed ones first.
constexpr const char* kSelect =
    "SELECT app_id, uid, username, best, reached, 0 FROM players "
    "UNION ALL SELECT app_id, uid, username, best, reached, 1 FROM verified";

// The same rule for either best: the name follows the latest row, the best only rises.
std::string upsertInto(const char* table, const char* extraColumn, const char* extraValue) {
    // With 50 reached at 100 stored, a row of 40 at 200 changes only the name, 50 at 90 moves
    // `reached` to 90, and 70 at 300 stores both. Bare column names in the SET are the values
    // before the update, so `best` in the CASE is still the old best. The five plain marks are
    // numbered 1 to 5, which leaves ?6 for the time. On conflict last_at moves with every row,
    // verified_at only with a higher best, and first_at stays.
    return std::string("INSERT INTO ") + table + " (app_id, uid, username, best, reached" + extraColumn +
           ") VALUES (?, ?, ?, ?, ?" + extraValue + ") ON CONFLICT (app_id, uid) DO UPDATE SET "
           "username = excluded.username, best = MAX(best, excluded.best), "
           "reached = CASE WHEN excluded.best > best THEN excluded.reached "
           "WHEN excluded.best = best THEN MIN(reached, excluded.reached) "
           "ELSE reached END" + (std::string_view(extraColumn).find("verified_at") != std::string_view::npos
                                     ? ", verified_at = CASE WHEN excluded.best > best THEN excluded.verified_at "
                                       "ELSE verified_at END"
                                     : ", last_at = excluded.last_at");
}

}  // namespace

// The order matters: db_ creates the file and its schema before the read-only probe_, which can
// create neither, is opened, and the identities are taken once both the database and its log
// exist.
SqliteStore::SqliteStore(const std::string& path, int checkpointAt) : path_(path) {
    try {
        db_ = openConnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        exec(db_, "PRAGMA journal_mode=WAL");
        // The resting state of db_: `upsert` lowers it for a batch left to `sync` and then puts it
        // back.
        exec(db_, "PRAGMA synchronous=FULL");
        // A large board's tree stays in memory (64 MiB) for the upserts.
        exec(db_, "PRAGMA cache_size=-65536");
        // After a spell of writes that outran the checkpoints, the log file shrinks back to this
        // when it next starts over.
        exec(db_, "PRAGMA journal_size_limit=67108864");
        migrate();
        // SQLite opens a file it may not write read-only, without a word; every commit then fails.
        readOnly_ = sqlite3_db_readonly(db_, "main") == 1;
        probe_ = openConnection(path, SQLITE_OPEN_READONLY);
        // Both connections have the database and its log open now, and keep them.
        exec(probe_, "SELECT COUNT(*) FROM schema_version");
        console_ = openConnection(path, SQLITE_OPEN_READWRITE);
        database_ = identityOf(path_);
        wal_ = identityOf(path_ + "-wal");
        // The log's own descriptor, for `sync`: the kernel syncs a file whichever descriptor
        // wrote it. SQLite holds no lock on the log file, so closing this one drops none.
        if (!readOnly_) log_ = ::open((path_ + "-wal").c_str(), O_RDONLY | O_CLOEXEC);
        // The two lasting connections that write are watched; probe_ only reads.
        checkpointer_ = std::make_unique<WalCheckpointer>(path_, checkpointAt);
        checkpointer_->watch(db_);
        checkpointer_->watch(console_);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so what was opened
        // is closed here; handles not yet opened are null, and closing those does nothing.
        if (log_ >= 0) ::close(log_);
        sqlite3_close(console_);
        sqlite3_close(probe_);
        sqlite3_close(db_);
        throw;
    }
}

// The poller goes first, as its thread holds a connection of its own, and db_ is the last
// connection closed: SQLite checkpoints the log when the last one goes.
SqliteStore::~SqliteStore() {
    stopPolling();
    checkpointer_.reset();
    sqlite3_close(console_);
    sqlite3_close(probe_);
    // A clean close checkpoints the log into the database file.
    sqlite3_close(db_);
    if (log_ >= 0) ::close(log_);
}

SqliteStore::FileIdentity SqliteStore::identityOf(const std::string& path) {
    struct stat st {};
    // A path that cannot be examined gives `known` false, which never equals an identity taken at
    // start, so a deleted file counts as lost.
    if (::stat(path.c_str(), &st) != 0) return {};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

// The first finding is kept and returned from then on, even if the right file comes back to the
// path.
std::string SqliteStore::lostFile() {
    std::lock_guard lock(lostMutex_);
    if (!lost_.empty()) return lost_;
    // Two stats: cheap next to the sync of a commit.
    for (const auto& [file, opened] : {std::pair{path_, database_}, std::pair{path_ + "-wal", wal_}}) {
        // A file whose identity could not be taken at start has nothing to be compared with and is
        // passed over.
        if (!opened.known || identityOf(file) == opened) continue;
        lost_ = file + " is gone or is not the file opened at start: what is written now would be lost at the "
                       "next start, so nothing more is stored or acknowledged until the server is restarted";
        break;
    }
    return lost_;
}

void SqliteStore::migrate() {
    // IMMEDIATE takes the write lock before the version is read, so two processes opening the same
    // file cannot both run the same migration.
    exec(db_, "BEGIN IMMEDIATE");
    try {
        exec(db_, "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        int version = 0;
        {
            Statement q(db_, "SELECT MAX(version) FROM schema_version");
            // MAX over an empty table still gives one row, holding NULL, which reads as 0: a new
            // database runs every migration.
            if (q.step()) version = static_cast<int>(q.integer(0));
        }
        if (version > kSchemaVersion) {
            throw StoreError("the database has schema version " + std::to_string(version) +
                             ", newer than this server's " + std::to_string(kSchemaVersion));
        }
        // From version 1, entries 1 and 2 run and bring it to 3. The array's size is
        // kSchemaVersion, so raising that needs one more entry at the end.
        for (int v = version; v < kSchemaVersion; ++v) exec(db_, kMigrations[static_cast<std::size_t>(v)]);
        if (version < kSchemaVersion) {
            exec(db_, "DELETE FROM schema_version");
            Statement(db_, "INSERT INTO schema_version (version) VALUES (?)").bind(1, kSchemaVersion).step();
        }
        exec(db_, "COMMIT");
    } catch (...) {
        // Called directly rather than through `exec`, so that a failing rollback cannot replace
        // the exception being rethrown.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// One record is reused for all rows, so `visit` must copy what it wants to keep past its return. A
// player with both bests in an app is visited twice, once for each.
void SqliteStore::loadAll(const std::function<void(const PlayerRecord&)>& visit) {
    Statement q(db_, kSelect);
    PlayerRecord row;
    while (q.step()) {
        q.fill(row);
        row.verified = q.integer(5) != 0;
        visit(row);
    }
}

void SqliteStore::commit(std::span<const PlayerRecord> rows) {
    // `upsert` looks for a lost file before it writes; the look below catches one that went
    // meanwhile. Throwing there does not undo the transaction.
    upsert(rows, true);
    // Written, but perhaps into a file that is gone: then it must not be acknowledged.
    if (const std::string lost = lostFile(); !lost.empty()) throw StoreError("sqlite: " + lost);
}

// Settled in the constructor: false when the database is read-only or its log could not be opened
// a second time.
bool SqliteStore::syncsApart() const { return log_ >= 0; }

void SqliteStore::write(std::span<const PlayerRecord> rows) {
    // Without a descriptor to sync, the batch is committed durably here, which is why `sync` may
    // then return at once.
    if (log_ < 0) return commit(rows);
    upsert(rows, false);
}

void SqliteStore::sync() {
    if (log_ < 0) return;
    // Checked before syncing, because after one failure a later fdatasync may succeed without the
    // lost pages ever having been written.
    if (const std::string refused = refusal(); !refused.empty()) throw StoreError("sqlite: " + refused);
    // Covers everything written to the log so far, so one call can serve several writes.
    if (::fdatasync(log_) != 0) {
        // Saved before the lock and the string building, which may change errno.
        const int error = errno;
        std::lock_guard lock(lostMutex_);
        // The kernel may have dropped the pages it could not write: the log may now hold a gap
        // below later commits, so none of them can be vouched for.
        if (unsynced_.empty())
            unsynced_ = path_ + "-wal could not be synced (" + std::strerror(error) +
                        "): what was written since the last sync may not be on disk, so nothing more is stored or "
                        "acknowledged until the server is restarted";
        throw StoreError("sqlite: " + unsynced_);
    }
    // Written, but perhaps into a file that is gone: then it must not be acknowledged.
    if (const std::string lost = lostFile(); !lost.empty()) throw StoreError("sqlite: " + lost);
}

std::string SqliteStore::refusal() {
    {
        // The inner scope lets the mutex go before `lostFile` takes the same one; it is not
        // recursive, so holding it across that call would deadlock.
        std::lock_guard lock(lostMutex_);
        if (!unsynced_.empty()) return unsynced_;
    }
    return lostFile();
}

void SqliteStore::upsert(std::span<const PlayerRecord> rows, bool durable) {
    if (rows.empty()) return;
    if (const std::string refused = refusal(); !refused.empty()) throw StoreError("sqlite: " + refused);
    // One time for the whole batch, read before any waiting for the gate or the write lock.
    const std::int64_t now = wallClock();
    std::lock_guard gate(checkpointer_->gate());
    // The log is written either way; only its sync to disk is left to `sync`.
    if (!durable) exec(db_, "PRAGMA synchronous=NORMAL");
    // SQLite refuses to change `synchronous` inside a transaction, so it is lowered before BEGIN
    // and restored after COMMIT or ROLLBACK, on a throw as well. `gate` is declared earlier and so
    // outlives this object: the restore still happens under it. Later transactions on db_, such as
    // those of `moderate`, rely on FULL, since they do no sync of their own.
    struct Restore {
        sqlite3* db;
        bool durable;
        ~Restore() {
            if (!durable) sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        }
    } restore{db_, durable};
    exec(db_, "BEGIN IMMEDIATE");
    try {
        Statement claimed(db_, upsertInto("players", ", first_at, last_at", ", ?6, ?6").c_str());
        // Prepared at the first verified row, so a batch without one does not pay for it.
        std::optional<Statement> verified;
        for (const PlayerRecord& r : rows) {
            if (r.verified && !verified) verified.emplace(db_, upsertInto("verified", ", verified_at", ", ?6").c_str());
            // A verified row goes to its own table only; the player's claimed best is left as it
            // is.
            Statement& upsert = r.verified ? *verified : claimed;
            upsert.bind(1, r.appId).bind(2, r.uid).bind(3, r.username).bind(4, r.best).bind(5, r.reached);
            upsert.bind(6, now);
            upsert.step();
            // SQLite rejects binding to a statement that was stepped and not reset, so this must
            // come before the next row.
            upsert.reset();
        }
        exec(db_, "COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// No index covers `best`, so SQLite goes through all rows of the app, found by the key's first
// column, to pick the leaders. On equal bests the earlier `reached` ranks higher. A negative `n`
// would mean no limit to SQLite.
std::vector<PlayerRecord> SqliteStore::top(std::int32_t appId, int n, bool verified) {
    Statement q(db_, (std::string("SELECT app_id, uid, username, best, reached, ") + (verified ? "1" : "0") +
                      " FROM " + (verified ? "verified" : "players") +
                      " WHERE app_id = ? ORDER BY best DESC, reached ASC LIMIT ?").c_str());
    q.bind(1, appId).bind(2, n);
    std::vector<PlayerRecord> out;
    while (q.step()) {
        out.push_back(q.record());
        out.back().verified = verified;
    }
    return out;
}

// Returns rows deleted, not players: a uid with both bests in two apps gives 4. Without `appId` it
// goes from every app.
std::size_t SqliteStore::remove(std::string_view uid, std::optional<std::int32_t> appId) {
    // Both bests go, in one transaction.
    exec(db_, "BEGIN IMMEDIATE");
    std::size_t n = 0;
    try {
        for (const char* table : {"players", "verified"}) {
            const std::string where = std::string("DELETE FROM ") + table + " WHERE uid = ?" + (appId ? " AND app_id = ?" : "");
            Statement del(db_, where.c_str());
            del.bind(1, uid);
            // The second parameter exists only when `appId` is given; binding it otherwise would
            // fail.
            if (appId) del.bind(2, *appId);
            del.step();
            // Holds the count of the latest statement only, so it is added up before the next
            // DELETE.
            n += static_cast<std::size_t>(sqlite3_changes(db_));
        }
        exec(db_, "COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return n;
}

void SqliteStore::backupTo(const std::string& path) {
    // The path is bound as a value, so quotes in it need no escaping. VACUUM cannot run inside a
    // transaction, so db_ must have none open.
    Statement(db_, "VACUUM INTO ?").bind(1, path).step();
}

std::size_t SqliteStore::rowCountHint() {
    // SQLite counts a table's rows from its pages' headers: some 0.3 s for ten million.
    Statement q(db_, "SELECT (SELECT COUNT(*) FROM players) + (SELECT COUNT(*) FROM verified)");
    // Both tables are counted, as `loadAll` visits the rows of both.
    return q.step() ? static_cast<std::size_t>(q.integer(0)) : 0;
}

// The first trouble found is the one reported. The two that last until a restart come first, then
// the read-only file, and the probe's query is run only when none of these applies.
WriteHealth SqliteStore::writeHealth() {
    {
        std::lock_guard lock(lostMutex_);
        if (!unsynced_.empty()) return {"the log could not be synced", unsynced_};
    }
    if (std::string lost = lostFile(); !lost.empty()) return {"the database file was deleted or replaced", lost};
    if (readOnly_) {
        return {"the database is read-only",
                path_ + " is open read-only (its mode, its owner or a read-only file system): every submission fails"};
    }
    if (!healthy()) return {"the database does not answer", ""};
    return {};
}

// A COUNT gives a row even for an empty table, so true means that the database answered a read; it
// says nothing about writes.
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

namespace vantrel::server {

std::vector<PlayerRecord> SqliteStore::rowsOf(std::string_view uid) {
    std::vector<PlayerRecord> out;
    // With players in apps 3 and 7, the recursion in kUidRows yields 3, 7 and NULL; the NULL ends
    // it and joins no player. Only the first five of the eight columns are used here.
    Statement q(db_, kUidRows);
    q.bind(1, uid);
    while (q.step()) out.push_back(q.record());
    // An app in which the uid has both bests thus appears twice in the result, the claimed row
    // ahead of the verified one. Everything runs on db_, so `moderate` can call this inside its
    // transaction.
    Statement v(db_, kUidVerifiedRows);
    v.bind(1, uid);
    while (v.step()) {
        out.push_back(v.record());
        out.back().verified = true;
    }
    return out;
}

// A ban is held per uid and so applies in all apps.
bool SqliteStore::isBanned(std::string_view uid) {
    Statement q(db_, "SELECT COUNT(*) FROM bans WHERE uid = ?");
    q.bind(1, uid);
    return q.step() && q.integer(0) > 0;
}

std::vector<std::string> SqliteStore::bannedUids() {
    std::vector<std::string> out;
    Statement q(db_, "SELECT uid FROM bans");
    while (q.step()) q.assignText(0, out.emplace_back());
    return out;
}

// Reads the state, works out the new one in memory, applies it row by row and logs it, all in one
// transaction: a change and its audit entry are stored together or not at all.
ModerationOutcome SqliteStore::moderate(const Moderation& m, const std::string& who, std::int64_t now) {
    if (const std::string refused = refusal(); !refused.empty()) throw StoreError("sqlite: " + refused);
    ModerationOutcome out;
    // The write lock is taken before the state is read, so no other process can change the rows
    // between `before` and the updates.
    exec(db_, "BEGIN IMMEDIATE");
    try {
        out.before = rowsOf(m.uid);
        {
            Statement q(db_, "SELECT COUNT(*) FROM bans WHERE uid = ?");
            q.bind(1, m.uid);
            out.bannedBefore = q.step() && q.integer(0) > 0;
        }
        // This is what gets reported and logged; it is not read back from the tables, so the
        // statements below must have the same effect as `moderated`.
        out.after = moderated(m, out.before);
        out.bannedAfter = m.kind == Moderation::Kind::Ban     ? true
                          : m.kind == Moderation::Kind::Unban ? false
                                                              : out.bannedBefore;
        // The INSERT into bans below has no conflict clause, so a ban of a uid already banned has
        // to leave here; the table's key would reject it. No audit entry is written on this path.
        if (!out.changed()) {
            exec(db_, "ROLLBACK");
            return out;
        }
        for (const PlayerRecord& r : out.before) {
            // Without an app in the moderation, the rows of all apps are changed.
            if (m.appId && *m.appId != r.appId) continue;
            // The claimed and the verified best alike.
            const std::string table = r.verified ? "verified" : "players";
            if (m.kind == Moderation::Kind::Remove) {
                Statement(db_, ("DELETE FROM " + table + " WHERE app_id = ? AND uid = ?").c_str())
                    .bind(1, r.appId).bind(2, r.uid).step();
            } else if (m.kind == Moderation::Kind::Reset) {
                // The row stays, with its name and `reached`; only the best becomes 0.
                Statement(db_, ("UPDATE " + table + " SET best = 0 WHERE app_id = ? AND uid = ?").c_str())
                    .bind(1, r.appId).bind(2, r.uid).step();
            } else if (m.kind == Moderation::Kind::Rename) {
                Statement(db_, ("UPDATE " + table + " SET username = ? WHERE app_id = ? AND uid = ?").c_str())
                    .bind(1, m.username).bind(2, r.appId).bind(3, r.uid).step();
            }
        }
        if (m.kind == Moderation::Kind::Ban)
            Statement(db_, "INSERT INTO bans (uid, at) VALUES (?, ?)").bind(1, m.uid).bind(2, now).step();
        if (m.kind == Moderation::Kind::Unban) Statement(db_, "DELETE FROM bans WHERE uid = ?").bind(1, m.uid).step();
        // The id is 0 until the INSERT has assigned one.
        out.audit = {0, now, who, actionName(m.kind), m.uid, describeState(out.before, out.bannedBefore),
                     describeState(out.after, out.bannedAfter)};
        Statement add(db_, "INSERT INTO audit (at, who, action, subject, before, after) VALUES (?, ?, ?, ?, ?, ?)");
        add.bind(1, now).bind(2, out.audit.who).bind(3, out.audit.action).bind(4, out.audit.subject)
            .bind(5, out.audit.before).bind(6, out.audit.after).step();
        // Read before any other insert on this connection. The one into bans does not count, as
        // that table has no rowid.
        out.audit.id = sqlite3_last_insert_rowid(db_);
        exec(db_, "COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return out;
}

std::vector<PlayerRow> SqliteStore::players(std::int32_t appId, std::size_t offset, std::size_t limit,
                                            std::string_view query) {
    std::lock_guard lock(consoleMutex_);
    // The parameters are numbered because ?4 and ?5 exist only with a query, and each must keep
    // its number either way.
    std::string sql = std::string(kPlayerColumns) + " WHERE app_id = ?1";
    // Matches the whole uid or a part of the name. The escape character, a single backslash in the
    // SQL, must be the one `containsPattern` puts before wildcards.
    if (!query.empty()) sql += " AND (uid = ?4 OR username LIKE ?5 ESCAPE '\\')";
    // Offset 50 with limit 25 gives ranks 51 to 75; SQLite still has to go past the first 50.
    sql += " ORDER BY best DESC, reached ASC LIMIT ?2 OFFSET ?3";
    Statement q(console_, sql.c_str());
    q.bind(1, appId).bind(2, static_cast<std::int64_t>(limit)).bind(3, static_cast<std::int64_t>(offset));
    if (!query.empty()) q.bind(4, query).bind(5, containsPattern(query));
    std::vector<PlayerRow> out;
    while (q.step()) out.push_back(q.playerRow());
    return out;
}

// The same ranking as `top` with `verified`, but on the console's connection, so it may be called
// while a batch is being written on db_.
std::vector<PlayerRecord> SqliteStore::leadingVerified(std::int32_t appId, std::size_t n) {
    std::lock_guard lock(consoleMutex_);
    Statement q(console_, "SELECT app_id, uid, username, best, reached FROM verified WHERE app_id = ? "
                          "ORDER BY best DESC, reached ASC LIMIT ?");
    q.bind(1, appId).bind(2, static_cast<std::int64_t>(n));
    std::vector<PlayerRecord> out;
    while (q.step()) {
        out.push_back(q.record());
        out.back().verified = true;
    }
    return out;
}

// Claimed bests only, one row per app; `rowsOf` is the one that adds the verified ones.
std::vector<PlayerRow> SqliteStore::player(std::string_view uid) {
    std::lock_guard lock(consoleMutex_);
    Statement q(console_, kUidRows);
    q.bind(1, uid);
    std::vector<PlayerRow> out;
    while (q.step()) out.push_back(q.playerRow());
    return out;
}

// Newest first: ids only grow, so a higher id is a later entry.
std::vector<AuditEntry> SqliteStore::audit(std::size_t offset, std::size_t limit) {
    std::lock_guard lock(consoleMutex_);
    Statement q(console_,
                "SELECT id, at, who, action, subject, before, after FROM audit ORDER BY id DESC LIMIT ? OFFSET ?");
    q.bind(1, static_cast<std::int64_t>(limit)).bind(2, static_cast<std::int64_t>(offset));
    std::vector<AuditEntry> out;
    while (q.step()) out.push_back(q.auditEntry());
    return out;
}

// SQLite allows one writer at a time, so this may wait for a transaction on db_, and it throws
// once the 5 s busy timeout runs out.
void SqliteStore::appendAudit(AuditEntry& e) {
    std::lock_guard lock(consoleMutex_);
    Statement add(console_, "INSERT INTO audit (at, who, action, subject, before, after) VALUES (?, ?, ?, ?, ?, ?)");
    add.bind(1, e.at).bind(2, e.who).bind(3, e.action).bind(4, e.subject).bind(5, e.before).bind(6, e.after).step();
    // The last id is kept per connection, so consoleMutex_ must cover both the insert and this
    // read.
    e.id = sqlite3_last_insert_rowid(console_);
}

// A plain INSERT: a key that is already there throws instead of taking over the session.
void SqliteStore::openSession(std::string_view key, std::int64_t now) {
    std::lock_guard lock(consoleMutex_);
    Statement(console_, "INSERT INTO console_sessions (key, last_seen) VALUES (?, ?)").bind(1, key).bind(2, now).step();
}

// With `now` 1000 and `idle` 600, sessions last seen at 400 or before are deleted and one seen at
// 401 lives on. Deleting before updating keeps an expired session from being renewed.
bool SqliteStore::touchSession(std::string_view key, std::int64_t now, std::int64_t idle) {
    std::lock_guard lock(consoleMutex_);
    // Expired sessions of anyone go here; a session never signed out would otherwise stay.
    Statement(console_, "DELETE FROM console_sessions WHERE last_seen <= ?").bind(1, now - idle).step();
    Statement(console_, "UPDATE console_sessions SET last_seen = ? WHERE key = ?").bind(1, now).bind(2, key).step();
    // SQLite counts the row as changed even when last_seen already had this value, so a second
    // touch within the same second still gives true.
    return sqlite3_changes(console_) == 1;
}

void SqliteStore::closeSession(std::string_view key) {
    std::lock_guard lock(consoleMutex_);
    // An unknown key deletes nothing and is no error.
    Statement(console_, "DELETE FROM console_sessions WHERE key = ?").bind(1, key).step();
}

void SqliteStore::follow(std::function<void(std::span<const PlayerRecord>)>,
                         std::function<void(const std::string& uid)> onModerated) {
    // A new call replaces the earlier follower, and one with an empty `onModerated` just ends it.
    // The first callback is not used.
    stopPolling();
    if (!onModerated) return;
    // One process writes the rows; what else changes the file is a tool's moderation (the
    // command line's remove), found in the audit log, which only grows.
    sqlite3* poll = openConnection(path_, SQLITE_OPEN_READONLY);
    // Starts at the newest entry, so only later ones are reported; an empty log gives 0.
    std::int64_t seen = 0;
    try {
        Statement q(poll, "SELECT COALESCE(MAX(id), 0) FROM audit");
        if (q.step()) seen = q.integer(0);
    } catch (...) {
        // Until the thread takes the connection over, nothing else would close it.
        sqlite3_close(poll);
        throw;
    }
    // Set before the thread starts, or its first wait would find false and end the loop.
    polling_ = true;
    poller_ = std::thread([this, poll, seen, onModerated = std::move(onModerated)]() mutable {
        std::unique_lock lock(pollMutex_);
        // wait_for returns the predicate's value: false after 200 ms without a stop, which leads
        // to another look, and true as soon as polling_ is cleared.
        while (!pollStop_.wait_for(lock, std::chrono::milliseconds(200), [this] { return !polling_; })) {
            std::vector<std::string> uids;
            try {
                // The log does not tell processes apart here, so moderations made through this
                // store are reported too.
                Statement q(poll, "SELECT id, subject FROM audit WHERE id > ? AND action <> 'ads' ORDER BY id");
                q.bind(1, seen);
                while (q.step()) {
                    seen = q.integer(0);
                    q.assignText(1, uids.emplace_back());
                }
            } catch (const StoreError&) {
                continue;  // busy or gone for a moment: the next look finds the same rows
            }
            // The callbacks run without the mutex, so `stopPolling` can clear the flag meanwhile;
            // its join still waits for them to finish. A callback must not call `follow`, as the
            // thread would then join itself.
            lock.unlock();
            for (const std::string& uid : uids) onModerated(uid);
            lock.lock();
        }
        sqlite3_close(poll);
    });
}

void SqliteStore::stopPolling() {
    {
        // Changed under the mutex, so the notification cannot slip in between the poller's check
        // of the flag and its wait.
        std::lock_guard lock(pollMutex_);
        polling_ = false;
    }
    pollStop_.notify_all();
    // Does nothing when no poller was started or it has already been joined, so the destructor can
    // call this in either case.
    if (poller_.joinable()) poller_.join();
}

}  // namespace vantrel::server
