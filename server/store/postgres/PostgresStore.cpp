/*
 * Keeps claimed and verified bests, bans, audit entries and console sessions in PostgreSQL, and
 * tells listening server processes of what was committed. Batches, moderation and reads such as
 * loadAll() and top() use the writer connection, the console's methods use a second one behind a
 * mutex, and the health check a third. Each is opened again at its next use after a loss, and
 * guarded() turns failures into StoreError. commit() and moderate() send their messages inside the
 * transaction that changes the rows, so both take effect or neither does. The writer connection
 * has no lock here, so calls that use it must not overlap.
 */
#include "server/store/postgres/PostgresStore.h"

#include "server/store/Moderation.h"
#include "server/store/postgres/PlayersTable.h"
#include "server/store/postgres/RowMessages.h"

#include <pqxx/pqxx>

#include <algorithm>
#include <array>
#include <ctime>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vantrel::server {
namespace {

using postgres::connect;
using postgres::kSelectPlayers;
using postgres::readAll;
using postgres::recordOf;
using postgres::storedRecordOf;

// Each entry brings the schema from version i to i + 1: the embedded store's table, and the
// sequence that orders equal bests across every process.
constexpr std::array<const char*, PostgresStore::kSchemaVersion> kMigrations = {
    "CREATE TABLE players ("
    "  app_id   INTEGER NOT NULL,"
    "  uid      TEXT    NOT NULL,"
    "  username TEXT    NOT NULL,"
    "  best     INTEGER NOT NULL,"
    "  reached  BIGINT  NOT NULL,"
    "  PRIMARY KEY (app_id, uid));"
    "CREATE SEQUENCE players_reached;",
    // The operator's console: bans, the audit log, sessions, and when each row was submitted.
    "CREATE TABLE bans (uid TEXT PRIMARY KEY, at BIGINT NOT NULL);"
    "CREATE TABLE audit (id BIGSERIAL PRIMARY KEY, at BIGINT NOT NULL, who TEXT NOT NULL,"
    "  action TEXT NOT NULL, subject TEXT NOT NULL, before TEXT NOT NULL, after TEXT NOT NULL);"
    "CREATE TABLE console_sessions (key TEXT PRIMARY KEY, last_seen BIGINT NOT NULL);"
    "ALTER TABLE players ADD COLUMN first_at BIGINT NOT NULL DEFAULT 0,"
    "  ADD COLUMN last_at BIGINT NOT NULL DEFAULT 0;",
    // The verified bests: what a replay was re-played to, and when (seconds since 1970).
    "CREATE TABLE verified ("
    "  app_id      INTEGER NOT NULL,"
    "  uid         TEXT    NOT NULL,"
    "  username    TEXT    NOT NULL,"
    "  best        INTEGER NOT NULL,"
    "  reached     BIGINT  NOT NULL,"
    "  verified_at BIGINT  NOT NULL,"
    "  PRIMARY KEY (app_id, uid));",
};

// Two moderations of one uid (from two processes) take turns.
constexpr int kModerationLockSpace = 0x564d;  // "VM"

// The apps that have players, each found by a seek on the key, then the uid's row in each: a
// few seeks, not a scan.
constexpr const char* kUidRows =
    "WITH RECURSIVE apps(a) AS (SELECT MIN(app_id) FROM players UNION ALL"
    "  SELECT (SELECT MIN(app_id) FROM players WHERE app_id > apps.a) FROM apps WHERE apps.a IS NOT NULL) "
    "SELECT p.app_id, p.uid, p.username, p.best, p.reached, p.first_at, p.last_at,"
    "  EXISTS (SELECT 1 FROM bans WHERE bans.uid = p.uid) "
    "FROM apps JOIN players p ON p.app_id = apps.a AND p.uid = $1 ORDER BY p.app_id";
// The uid's verified bests, one per app.
constexpr const char* kUidVerifiedRows =
    "SELECT app_id, uid, username, best, reached, true FROM verified WHERE uid = $1 ORDER BY app_id";

// Gives the same eight columns in the same order as kUidRows, so playerRowOf() can read either.
// The caller appends its own WHERE and ORDER BY.
constexpr const char* kPlayerColumns =
    "SELECT app_id, uid, username, best, reached, first_at, last_at,"
    "  EXISTS (SELECT 1 FROM bans WHERE bans.uid = players.uid) FROM players";

// Columns 0 to 4 are the record, 5 and 6 the first and last submission times, and 7 tells whether
// the uid is banned.
PlayerRow playerRowOf(const pqxx::row& r) {
    return {recordOf(r), r[5].as<std::int64_t>(), r[6].as<std::int64_t>(), r[7].as<bool>()};
}

// Reads by position, so the select must name id, at, who, action, subject, before, after in this
// order.
AuditEntry auditEntryOf(const pqxx::row& r) {
    return {r[0].as<std::int64_t>(), r[1].as<std::int64_t>(), r[2].as<std::string>(), r[3].as<std::string>(),
            r[4].as<std::string>(), r[5].as<std::string>(), r[6].as<std::string>()};
}


// Every process that starts takes this lock while it migrates, so two never race.
constexpr std::int64_t kMigrationLock = 0x56414e5452454c;  // "VANTREL"

// One statement for the whole batch; the same rule as the embedded store.
constexpr const char* kUpsert =
    "INSERT INTO players (app_id, uid, username, best, reached, first_at, last_at) "
    "SELECT u.*, $6::bigint, $6::bigint "
    "FROM unnest($1::integer[], $2::text[], $3::text[], $4::integer[], $5::bigint[]) AS u "
    "ON CONFLICT (app_id, uid) DO UPDATE SET username = excluded.username, last_at = excluded.last_at, "
    "best = GREATEST(players.best, excluded.best), "
    "reached = CASE WHEN excluded.best > players.best THEN excluded.reached "
    "WHEN excluded.best = players.best THEN LEAST(players.reached, excluded.reached) "
    "ELSE players.reached END";
// The same for the verified bests, with the time of the best.
constexpr const char* kUpsertVerified =
    "INSERT INTO verified (app_id, uid, username, best, reached, verified_at) "
    "SELECT u.*, $6::bigint FROM unnest($1::integer[], $2::text[], $3::text[], $4::integer[], $5::bigint[]) AS u "
    "ON CONFLICT (app_id, uid) DO UPDATE SET username = excluded.username, "
    "best = GREATEST(verified.best, excluded.best), "
    "reached = CASE WHEN excluded.best > verified.best THEN excluded.reached "
    "WHEN excluded.best = verified.best THEN LEAST(verified.reached, excluded.reached) "
    "ELSE verified.reached END, "
    "verified_at = CASE WHEN excluded.best > verified.best THEN excluded.verified_at ELSE verified.verified_at END";

// Array literals travel as ordinary bound parameters; inside them every element is quoted, so
// the text stays data.
std::string textArray(const std::vector<std::string_view>& items) {
    // Every element is quoted, which keeps an empty text, a comma, a brace or the word NULL as
    // plain text. The text a"b becomes {"a\"b"}, and no items at all give {}.
    std::string out = "{";
    for (std::string_view s : items) {
        if (out.size() > 1) out += ',';
        out += '"';
        for (char c : s) {
            // PostgreSQL's text type cannot hold this byte, so the batch is refused here with a
            // clear message.
            if (c == '\0') throw StoreError("a text holds a NUL byte");
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

template <typename T>
std::string numberArray(const std::vector<T>& items) {
    // Numbers need no quotes: 3 and -1 become {3,-1}.
    std::string out = "{";
    for (T v : items) {
        if (out.size() > 1) out += ',';
        out += std::to_string(v);
    }
    return out + "}";
}

// One row per player in the batch, folded by the board's rule, so one statement can write them
// all (an upsert may touch each row only once).
std::vector<PlayerRecord> fold(std::span<const PlayerRecord> rows) {
    std::vector<PlayerRecord> out;
    // The keys view the uids of the input rows, not of `out`, whose strings may move as it grows.
    // The value is an index for the same reason. `verified` is part of the key because the two
    // bests of a player are stored apart.
    std::map<std::tuple<bool, std::int32_t, std::string_view>, std::size_t> at;
    for (const PlayerRecord& r : rows) {
        auto [it, isNew] = at.try_emplace({r.verified, r.appId, r.uid}, out.size());
        if (isNew) {
            out.push_back(r);
            continue;
        }
        PlayerRecord& kept = out[it->second];
        // The name of the later row wins even when its best does not.
        kept.username = r.username;
        // A higher best replaces the kept one with its order value; an equal best keeps the
        // smaller order value. With 50 reached at 9 kept, a row of 50 at 7 gives 50 at 7, and a
        // later 40 at 3 changes neither number.
        if (r.best > kept.best || (r.best == kept.best && r.reached < kept.reached)) {
            kept.best = r.best;
            kept.reached = r.reached;
        }
    }
    return out;
}

// Runs `f`, turning a failure of libpq or of a statement into the store's own error. A lost
// connection is dropped, to be replaced at the next use.
template <typename F>
void guarded(std::unique_ptr<pqxx::connection>& conn, const char* what, F&& f) {
    // The specific handlers must stand before the one for std::exception, which would catch them
    // too. When a handler runs, the transaction inside `f` is already destroyed, so nothing uses
    // the connection that is being dropped.
    try {
        f();
    } catch (const StoreError&) {
        // Already the store's own error, so it passes without a second prefix.
        throw;
    } catch (const pqxx::in_doubt_error&) {
        // Here the server may or may not have committed, so the caller cannot take this error as
        // proof that nothing was written.
        conn.reset();
        throw StoreError(std::string(what) + ": the connection broke during the commit");
    } catch (const pqxx::broken_connection&) {
        conn.reset();
        throw StoreError(std::string(what) + ": lost the database connection");
    } catch (const std::exception& e) {
        // Other failures keep the connection: a statement that fails only costs its transaction,
        // which is rolled back as `f` unwinds.
        throw StoreError(std::string(what) + ": " + e.what());
    }
}

}  // namespace

PostgresStore::PostgresStore(std::string conninfo, std::string display)
    : conninfo_(std::move(conninfo)), display_(std::move(display)) {
    try {
        writer_ = connect(conninfo_);
        migrate();
    } catch (const StoreError&) {
        // Lets migrate()'s message about a newer schema through as it is.
        throw;
    } catch (const std::exception& e) {
        throw StoreError("cannot open the database " + display_ + ": " + e.what());
    }
}

// The follower's callback locks `ownMutex_` and changes `own_`, which are declared after
// `follower_` and so would be destroyed before it. Stopping the follower first keeps its thread
// from touching them afterwards.
PostgresStore::~PostgresStore() { follower_.reset(); }

pqxx::connection& PostgresStore::writer() {
    // A failed connect throws libpqxx's error, so callers run this inside guarded() or, as the
    // constructor does, translate it themselves.
    if (!writer_ || !writer_->is_open()) writer_ = connect(conninfo_);
    return *writer_;
}

void PostgresStore::migrate() {
    pqxx::work tx(writer());
    // Comes before anything is read, so a second process waits here and then sees the version the
    // first one committed. The lock ends with the transaction.
    tx.exec_params("SELECT pg_advisory_xact_lock($1)", kMigrationLock);
    tx.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    const pqxx::result r = tx.exec("SELECT COALESCE(MAX(version), 0) FROM schema_version");
    const int version = r[0][0].as<int>();
    if (version > kSchemaVersion) {
        throw StoreError("the database has schema version " + std::to_string(version) +
                         ", newer than this server's " + std::to_string(kSchemaVersion));
    }
    // Entry i leads from version i to i + 1: a database at version 1 runs entries 1 and 2, and an
    // empty one, read as 0, runs all three. A released entry must therefore stay as it is, and a
    // new one goes at the end together with a higher kSchemaVersion.
    for (int v = version; v < kSchemaVersion; ++v) tx.exec(kMigrations[static_cast<std::size_t>(v)]);
    if (version < kSchemaVersion) {
        // Leaves a single row that holds the current version.
        tx.exec("DELETE FROM schema_version");
        tx.exec_params("INSERT INTO schema_version (version) VALUES ($1)", kSchemaVersion);
    }
    // Rows written without the sequence (an import, a board moved from SQLite) must not share
    // order values with the next submissions.
    tx.exec("SELECT setval('players_reached', m) FROM (SELECT GREATEST((SELECT MAX(reached) FROM players), "
            "(SELECT MAX(reached) FROM verified)) AS m) AS s WHERE m > (SELECT last_value FROM players_reached)");
    // Tables and version row are committed together, so a migration that fails halfway leaves the
    // old version and starts from there next time.
    tx.commit();
}

void PostgresStore::loadAll(const std::function<void(const PlayerRecord&)>& visit) {
    // `visit` runs while the read's transaction is open on the writer, so it must not call a
    // method that uses that connection. What it throws reaches the caller as a StoreError.
    guarded(writer_, "reading the board", [&] { readAll(writer(), visit); });
}

void PostgresStore::commit(std::span<const PlayerRecord> rows) {
    // An empty batch opens no transaction and leaves the message counts alone.
    if (rows.empty()) return;
    const std::vector<PlayerRecord> folded = fold(rows);
    // The claimed bests' columns, then the verified ones'.
    struct Columns {
        // The arrays run in parallel: index i is the same player in each. The views point into
        // `folded`, which has to stay unchanged until the statements have run.
        std::vector<std::int32_t> apps, bests;
        std::vector<std::int64_t> reached;
        std::vector<std::string_view> uids, names;
    } kinds[2];
    for (const PlayerRecord& r : folded) {
        Columns& c = kinds[r.verified ? 1 : 0];
        c.apps.push_back(r.appId);
        c.uids.push_back(r.uid);
        c.names.push_back(r.username);
        c.bests.push_back(r.best);
        c.reached.push_back(r.reached);
    }
    // Made from the folded rows, where no key repeats, so no two messages of a batch are equal.
    // PostgreSQL delivers equal payloads of one transaction only once, which would leave `heard`
    // behind `sent`. The rows are those submitted, which may lie below the best already stored.
    const std::vector<std::string> messages = postgres::rowMessages(folded);
    const std::string messageArray = textArray({messages.begin(), messages.end()});
    guarded(writer_, "writing a batch", [&] {
        pqxx::work tx(writer());
        const auto now = static_cast<std::int64_t>(std::time(nullptr));
        // Both kinds go into one transaction, so a batch is stored whole or not at all.
        for (int k = 0; k < 2; ++k) {
            const Columns& c = kinds[k];
            if (c.apps.empty()) continue;
            // `now` fills both times of a new player; on a conflict only last_at moves and
            // first_at stays. A verified row takes `now` only when its best rises. With 50 stored,
            // a submitted 40 still changes the username but not best or reached.
            tx.exec_params(k == 0 ? kUpsert : kUpsertVerified, numberArray(c.apps), textArray(c.uids),
                           textArray(c.names), numberArray(c.bests), numberArray(c.reached), now);
        }
        // Delivered to every listening process when, and only if, this transaction commits.
        tx.exec_params("SELECT pg_notify($1, m) FROM unnest($2::text[]) AS m", std::string(postgres::kRowsChannel),
                       messageArray);
        tx.commit();
        // The follower may hear these before this lock is taken; it then counts them for an
        // older connection, and this commit only seems unheard: the safe side.
        const int pid = writer().backendpid();
        std::lock_guard lock(ownMutex_);
        // A new connection has another backend process id, and messages sent on the old one no
        // longer count.
        if (own_.ownPid != pid) own_ = {pid, 0, 0};
        // Stands after the commit, so a batch that failed is not counted as sent.
        own_.sent += messages.size();
    });
}

bool PostgresStore::lastCommitFollowed() {
    std::lock_guard lock(ownMutex_);
    // The counts are sums since they last started again, not those of one commit: with 3 sent and
    // 2 heard the answer is false. It is also false before the first commit and while nobody
    // follows.
    return own_.sent > 0 && own_.heard >= own_.sent;
}

std::vector<PlayerRecord> PostgresStore::top(std::int32_t appId, int n, bool verified) {
    std::vector<PlayerRecord> out;
    guarded(writer_, "reading the top list", [&] {
        pqxx::work tx(writer());
        // Both selects give the same six columns, so one reader serves either table. Among equal
        // bests the smaller order value ranks first.
        const pqxx::result r = tx.exec_params(std::string(verified ? postgres::kSelectVerified : kSelectPlayers) +
                                                  " WHERE app_id = $1 ORDER BY best DESC, reached ASC LIMIT $2",
                                              appId, n);
        for (const auto& row : r) out.push_back(storedRecordOf(row));
        tx.commit();
    });
    return out;
}

std::size_t PostgresStore::remove(std::string_view uid, std::optional<std::int32_t> appId) {
    // Counts rows, not players: a uid with a claimed and a verified best in one app adds 2.
    std::size_t n = 0;
    guarded(writer_, "removing a player", [&] {
        pqxx::work tx(writer());
        for (const char* table : {"players", "verified"}) {
            const std::string del = std::string("DELETE FROM ") + table + " WHERE uid = $1";
            // Without an app id the uid goes from every app. Bans and the audit log are not
            // touched, unlike in moderate().
            const pqxx::result r = appId ? tx.exec_params(del + " AND app_id = $2", std::string(uid), *appId)
                                         : tx.exec_params(del, std::string(uid));
            n += static_cast<std::size_t>(r.affected_rows());
        }
        tx.commit();
    });
    return n;
}

std::vector<std::int64_t> PostgresStore::claimOrder(std::size_t n) {
    std::vector<std::int64_t> out;
    if (n == 0) return out;
    guarded(writer_, "numbering a batch", [&] {
        pqxx::nontransaction tx(writer());
        // Each process draws from the same sequence, so the numbers are unique but may have gaps:
        // a call for three may get 11, 13 and 14 when another process takes 12. Numbers once drawn
        // are not given back.
        const pqxx::result r =
            tx.exec_params("SELECT nextval('players_reached') FROM generate_series(1, $1)", static_cast<long>(n));
        out.reserve(r.size());
        for (const auto& row : r) out.push_back(row[0].as<std::int64_t>());
    });
    // The caller gets ascending numbers whatever order the result came in, so giving them out in
    // turn keeps the order of the batch.
    std::sort(out.begin(), out.end());
    return out;
}

bool PostgresStore::healthy() {
    // With a connection and mutex of its own, the probe does not wait for a running batch.
    std::lock_guard lock(probeMutex_);
    try {
        if (!probe_ || !probe_->is_open()) probe_ = connect(conninfo_);
        pqxx::nontransaction tx(*probe_);
        tx.exec("SELECT 1 FROM schema_version LIMIT 1");
        return true;
    } catch (const std::exception&) {
        // Any failure means unhealthy, and dropping the connection makes the next probe start with
        // a new one.
        probe_.reset();
        return false;
    }
}

void PostgresStore::follow(std::function<void(std::span<const PlayerRecord>)> onRows,
                           std::function<void(const std::string& uid)> onModerated) {
    // The old follower stops first, and its destructor waits for a call in progress, so old and
    // new callbacks never overlap. An empty `onRows` only stops following.
    follower_.reset();
    if (onRows)
        follower_ = std::make_unique<NotificationFollower>(conninfo_, display_, std::move(onRows), std::move(onModerated),
                                                           [this](int pid) {
                                                               // Runs on the follower's thread, hence the lock.
                                                               // Messages from other server processes carry another
                                                               // process id and are not counted.
                                                               std::lock_guard lock(ownMutex_);
                                                               if (pid == own_.ownPid) ++own_.heard;
                                                           });
    // What was sent before this follower listened is never heard: count from here.
    std::lock_guard lock(ownMutex_);
    own_.sent = own_.heard = 0;
}

std::vector<PlayerRecord> PostgresStore::rowsOf(std::string_view uid) {
    std::vector<PlayerRecord> out;
    guarded(writer_, "reading a player", [&] {
        pqxx::nontransaction tx(writer());
        // Claimed bests come first, then verified ones, each by app. recordOf() ignores the times
        // and the ban flag that this select also returns.
        for (const auto& row : tx.exec_params(kUidRows, std::string(uid))) out.push_back(recordOf(row));
        for (const auto& row : tx.exec_params(kUidVerifiedRows, std::string(uid))) out.push_back(storedRecordOf(row));
    });
    return out;
}

bool PostgresStore::isBanned(std::string_view uid) {
    bool banned = false;
    guarded(writer_, "reading a ban", [&] {
        pqxx::nontransaction tx(writer());
        banned = tx.exec_params("SELECT 1 FROM bans WHERE uid = $1", std::string(uid)).size() > 0;
    });
    return banned;
}

std::vector<std::string> PostgresStore::bannedUids() {
    std::vector<std::string> out;
    guarded(writer_, "reading the bans", [&] {
        pqxx::nontransaction tx(writer());
        for (const auto& row : tx.exec("SELECT uid FROM bans")) out.push_back(row[0].as<std::string>());
    });
    return out;
}

ModerationOutcome PostgresStore::moderate(const Moderation& m, const std::string& who, std::int64_t now) {
    ModerationOutcome out;
    const std::string uid = m.uid;
    guarded(writer_, "moderating a player", [&] {
        out = {};
        pqxx::work tx(writer());
        // The lock is keyed by a hash of the uid, so two uids with the same hash also take turns,
        // which costs only time. It must come before the reads, so that `before` holds what an
        // earlier moderation of this uid committed.
        tx.exec_params("SELECT pg_advisory_xact_lock($1, hashtext($2))", kModerationLockSpace, uid);
        for (const auto& row : tx.exec_params(kUidRows, uid)) out.before.push_back(recordOf(row));
        for (const auto& row : tx.exec_params(kUidVerifiedRows, uid)) out.before.push_back(storedRecordOf(row));
        out.bannedBefore = tx.exec_params("SELECT 1 FROM bans WHERE uid = $1", uid).size() > 0;
        out.after = moderated(m, out.before);
        // Only Ban and Unban decide the ban state; the other kinds carry it over.
        out.bannedAfter = m.kind == Moderation::Kind::Ban     ? true
                          : m.kind == Moderation::Kind::Unban ? false
                                                              : out.bannedBefore;
        // Leaves without a commit: the transaction rolls back, the lock is released, and there is
        // neither an audit entry nor a message.
        if (!out.changed()) return;
        for (const PlayerRecord& r : out.before) {
            // Without an app id the action covers the uid's rows in every app.
            if (m.appId && *m.appId != r.appId) continue;
            // The claimed and the verified best alike.
            const std::string table = r.verified ? "verified" : "players";
            if (m.kind == Moderation::Kind::Remove) {
                tx.exec_params("DELETE FROM " + table + " WHERE app_id = $1 AND uid = $2", r.appId, uid);
            } else if (m.kind == Moderation::Kind::Reset) {
                // The row stays with its username and order value; only the best goes to 0.
                tx.exec_params("UPDATE " + table + " SET best = 0 WHERE app_id = $1 AND uid = $2", r.appId, uid);
            } else if (m.kind == Moderation::Kind::Rename) {
                tx.exec_params("UPDATE " + table + " SET username = $1 WHERE app_id = $2 AND uid = $3", m.username,
                               r.appId, uid);
            }
        }
        if (m.kind == Moderation::Kind::Ban)
            tx.exec_params("INSERT INTO bans (uid, at) VALUES ($1, $2) ON CONFLICT DO NOTHING", uid, now);
        if (m.kind == Moderation::Kind::Unban) tx.exec_params("DELETE FROM bans WHERE uid = $1", uid);
        // The id is 0 until the insert below returns the real one. The texts hold the state before
        // and after.
        out.audit = {0, now, who, actionName(m.kind), uid, describeState(out.before, out.bannedBefore),
                     describeState(out.after, out.bannedAfter)};
        out.audit.id = tx.exec_params("INSERT INTO audit (at, who, action, subject, before, after) "
                                      "VALUES ($1, $2, $3, $4, $5, $6) RETURNING id",
                                      now, out.audit.who, out.audit.action, uid, out.audit.before, out.audit.after)[0][0]
                           .as<std::int64_t>();
        // Every process reads the uid again when, and only if, this commits.
        tx.exec_params("SELECT pg_notify($1, $2)", std::string(postgres::kRowsChannel), moderationMessage(uid));
        // Row changes, ban, audit entry and message take effect together here.
        tx.commit();
    });
    return out;
}

template <typename F>
void PostgresStore::onConsole(const char* what, F&& f) {
    // Held for the whole of `f`, so console calls run one at a time. `f` must not call another
    // console method, which would lock the same mutex again.
    std::lock_guard lock(consoleMutex_);
    guarded(console_, what, [&] {
        // Connecting inside guarded() makes a refused connection a StoreError as well.
        if (!console_ || !console_->is_open()) console_ = connect(conninfo_);
        f(*console_);
    });
}

std::vector<PlayerRecord> PostgresStore::leadingVerified(std::int32_t appId, std::size_t n) {
    std::vector<PlayerRecord> out;
    onConsole("reading the verified board", [&](pqxx::connection& c) {
        // Ranks as top() does, but on the console's connection, so it does not wait for a batch.
        pqxx::nontransaction tx(c);
        for (const auto& row : tx.exec_params(std::string(postgres::kSelectVerified) +
                                                  " WHERE app_id = $1 ORDER BY best DESC, reached ASC LIMIT $2",
                                              appId, static_cast<std::int64_t>(n)))
            out.push_back(storedRecordOf(row));
    });
    return out;
}

std::vector<PlayerRow> PostgresStore::players(std::int32_t appId, std::size_t offset, std::size_t limit,
                                              std::string_view query) {
    std::vector<PlayerRow> out;
    onConsole("reading the board", [&](pqxx::connection& c) {
        pqxx::nontransaction tx(c);
        // Both queries share $1 to $3, which is why the search adds its values as $4 and $5. An
        // offset of 50 with a limit of 25 gives places 51 to 75.
        const std::string order = " ORDER BY best DESC, reached ASC LIMIT $2 OFFSET $3";
        const auto limitN = static_cast<std::int64_t>(limit), offsetN = static_cast<std::int64_t>(offset);
        const pqxx::result r =
            query.empty()
                ? tx.exec_params(std::string(kPlayerColumns) + " WHERE app_id = $1" + order, appId, limitN, offsetN)
                : tx.exec_params(std::string(kPlayerColumns) +
                                     " WHERE app_id = $1 AND (uid = $4 OR username ILIKE $5 ESCAPE '\\')" + order,
                                 appId, limitN, offsetN, std::string(query), containsPattern(query));
        for (const auto& row : r) out.push_back(playerRowOf(row));
    });
    return out;
}

std::vector<PlayerRow> PostgresStore::player(std::string_view uid) {
    std::vector<PlayerRow> out;
    onConsole("reading a player", [&](pqxx::connection& c) {
        pqxx::nontransaction tx(c);
        // Lists claimed bests only, so a banned uid without such a row gives an empty list.
        for (const auto& row : tx.exec_params(kUidRows, std::string(uid))) out.push_back(playerRowOf(row));
    });
    return out;
}

std::vector<AuditEntry> PostgresStore::audit(std::size_t offset, std::size_t limit) {
    std::vector<AuditEntry> out;
    onConsole("reading the audit log", [&](pqxx::connection& c) {
        pqxx::nontransaction tx(c);
        // Newest first. An entry added between two page reads shifts the rest by one, so the last
        // entry of one page can show again on the next.
        const auto r = tx.exec_params(
            "SELECT id, at, who, action, subject, before, after FROM audit ORDER BY id DESC LIMIT $1 OFFSET $2",
            static_cast<std::int64_t>(limit), static_cast<std::int64_t>(offset));
        for (const auto& row : r) out.push_back(auditEntryOf(row));
    });
    return out;
}

void PostgresStore::appendAudit(AuditEntry& e) {
    onConsole("writing the audit log", [&](pqxx::connection& c) {
        pqxx::nontransaction tx(c);
        // Stored as soon as the statement ends. `e.id` is set only on success.
        e.id = tx.exec_params("INSERT INTO audit (at, who, action, subject, before, after) "
                              "VALUES ($1, $2, $3, $4, $5, $6) RETURNING id",
                              e.at, e.who, e.action, e.subject, e.before, e.after)[0][0]
                   .as<std::int64_t>();
    });
}

void PostgresStore::openSession(std::string_view key, std::int64_t now) {
    onConsole("opening a session", [&](pqxx::connection& c) {
        pqxx::nontransaction tx(c);
        // The key is the primary key, so opening one that exists fails with a StoreError.
        tx.exec_params("INSERT INTO console_sessions (key, last_seen) VALUES ($1, $2)", std::string(key), now);
    });
}

bool PostgresStore::touchSession(std::string_view key, std::int64_t now, std::int64_t idle) {
    bool alive = false;
    onConsole("reading a session", [&](pqxx::connection& c) {
        pqxx::nontransaction tx(c);
        // Expired sessions of anyone go here; a session never signed out would otherwise stay.
        tx.exec_params("DELETE FROM console_sessions WHERE last_seen <= $1", now - idle);
        // No row updated means that the key is unknown or has just expired.
        alive = tx.exec_params("UPDATE console_sessions SET last_seen = $1 WHERE key = $2", now, std::string(key))
                    .affected_rows() == 1;
    });
    return alive;
}

void PostgresStore::closeSession(std::string_view key) {
    onConsole("closing a session", [&](pqxx::connection& c) {
        pqxx::nontransaction tx(c);
        // An unknown key deletes nothing and is no error.
        tx.exec_params("DELETE FROM console_sessions WHERE key = $1", std::string(key));
    });
}

}  // namespace vantrel::server
