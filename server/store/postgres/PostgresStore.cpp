#include "server/store/postgres/PostgresStore.h"

#include "server/store/postgres/PlayersTable.h"
#include "server/store/postgres/RowMessages.h"

#include <pqxx/pqxx>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::server {
namespace {

using postgres::connect;
using postgres::kSelectPlayers;
using postgres::readAll;
using postgres::recordOf;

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
};

// Every process that starts takes this lock while it migrates, so two never race.
constexpr std::int64_t kMigrationLock = 0x56414e5452454c;  // "VANTREL"

// One statement for the whole batch; the same rule as the embedded store.
constexpr const char* kUpsert =
    "INSERT INTO players (app_id, uid, username, best, reached) "
    "SELECT * FROM unnest($1::integer[], $2::text[], $3::text[], $4::integer[], $5::bigint[]) "
    "ON CONFLICT (app_id, uid) DO UPDATE SET username = excluded.username, "
    "best = GREATEST(players.best, excluded.best), "
    "reached = CASE WHEN excluded.best > players.best THEN excluded.reached "
    "WHEN excluded.best = players.best THEN LEAST(players.reached, excluded.reached) "
    "ELSE players.reached END";

// Array literals travel as ordinary bound parameters; inside them every element is quoted, so
// the text stays data.
std::string textArray(const std::vector<std::string_view>& items) {
    std::string out = "{";
    for (std::string_view s : items) {
        if (out.size() > 1) out += ',';
        out += '"';
        for (char c : s) {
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
    std::map<std::pair<std::int32_t, std::string_view>, std::size_t> at;
    for (const PlayerRecord& r : rows) {
        auto [it, isNew] = at.try_emplace({r.appId, r.uid}, out.size());
        if (isNew) {
            out.push_back(r);
            continue;
        }
        PlayerRecord& kept = out[it->second];
        kept.username = r.username;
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
    try {
        f();
    } catch (const StoreError&) {
        throw;
    } catch (const pqxx::in_doubt_error&) {
        conn.reset();
        throw StoreError(std::string(what) + ": the connection broke during the commit");
    } catch (const pqxx::broken_connection&) {
        conn.reset();
        throw StoreError(std::string(what) + ": lost the database connection");
    } catch (const std::exception& e) {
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
        throw;
    } catch (const std::exception& e) {
        throw StoreError("cannot open the database " + display_ + ": " + e.what());
    }
}

PostgresStore::~PostgresStore() { follower_.reset(); }

pqxx::connection& PostgresStore::writer() {
    if (!writer_ || !writer_->is_open()) writer_ = connect(conninfo_);
    return *writer_;
}

void PostgresStore::migrate() {
    pqxx::work tx(writer());
    tx.exec_params("SELECT pg_advisory_xact_lock($1)", kMigrationLock);
    tx.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    const pqxx::result r = tx.exec("SELECT COALESCE(MAX(version), 0) FROM schema_version");
    const int version = r[0][0].as<int>();
    if (version > kSchemaVersion) {
        throw StoreError("the database has schema version " + std::to_string(version) +
                         ", newer than this server's " + std::to_string(kSchemaVersion));
    }
    for (int v = version; v < kSchemaVersion; ++v) tx.exec(kMigrations[static_cast<std::size_t>(v)]);
    if (version < kSchemaVersion) {
        tx.exec("DELETE FROM schema_version");
        tx.exec_params("INSERT INTO schema_version (version) VALUES ($1)", kSchemaVersion);
    }
    // Rows written without the sequence (an import, a board moved from SQLite) must not share
    // order values with the next submissions.
    tx.exec("SELECT setval('players_reached', m) FROM (SELECT MAX(reached) AS m FROM players) AS s "
            "WHERE m > (SELECT last_value FROM players_reached)");
    tx.commit();
}

void PostgresStore::loadAll(const std::function<void(const PlayerRecord&)>& visit) {
    guarded(writer_, "reading the board", [&] { readAll(writer(), visit); });
}

void PostgresStore::commit(std::span<const PlayerRecord> rows) {
    if (rows.empty()) return;
    const std::vector<PlayerRecord> folded = fold(rows);
    std::vector<std::int32_t> apps, bests;
    std::vector<std::int64_t> reached;
    std::vector<std::string_view> uids, names;
    for (const PlayerRecord& r : folded) {
        apps.push_back(r.appId);
        uids.push_back(r.uid);
        names.push_back(r.username);
        bests.push_back(r.best);
        reached.push_back(r.reached);
    }
    const std::vector<std::string> messages = postgres::rowMessages(folded);
    const std::string messageArray = textArray({messages.begin(), messages.end()});
    guarded(writer_, "writing a batch", [&] {
        pqxx::work tx(writer());
        tx.exec_params(kUpsert, numberArray(apps), textArray(uids), textArray(names), numberArray(bests),
                       numberArray(reached));
        // Delivered to every listening process when, and only if, this transaction commits.
        tx.exec_params("SELECT pg_notify($1, m) FROM unnest($2::text[]) AS m", std::string(postgres::kRowsChannel),
                       messageArray);
        tx.commit();
    });
}

std::vector<PlayerRecord> PostgresStore::top(std::int32_t appId, int n) {
    std::vector<PlayerRecord> out;
    guarded(writer_, "reading the top list", [&] {
        pqxx::work tx(writer());
        const pqxx::result r = tx.exec_params(
            std::string(kSelectPlayers) + " WHERE app_id = $1 ORDER BY best DESC, reached ASC LIMIT $2", appId, n);
        for (const auto& row : r) out.push_back(recordOf(row));
        tx.commit();
    });
    return out;
}

std::size_t PostgresStore::remove(std::string_view uid, std::optional<std::int32_t> appId) {
    std::size_t n = 0;
    guarded(writer_, "removing a player", [&] {
        pqxx::work tx(writer());
        const pqxx::result r =
            appId ? tx.exec_params("DELETE FROM players WHERE uid = $1 AND app_id = $2", std::string(uid), *appId)
                  : tx.exec_params("DELETE FROM players WHERE uid = $1", std::string(uid));
        n = static_cast<std::size_t>(r.affected_rows());
        tx.commit();
    });
    return n;
}

std::vector<std::int64_t> PostgresStore::claimOrder(std::size_t n) {
    std::vector<std::int64_t> out;
    if (n == 0) return out;
    guarded(writer_, "numbering a batch", [&] {
        pqxx::nontransaction tx(writer());
        const pqxx::result r =
            tx.exec_params("SELECT nextval('players_reached') FROM generate_series(1, $1)", static_cast<long>(n));
        out.reserve(r.size());
        for (const auto& row : r) out.push_back(row[0].as<std::int64_t>());
    });
    std::sort(out.begin(), out.end());
    return out;
}

bool PostgresStore::healthy() {
    std::lock_guard lock(probeMutex_);
    try {
        if (!probe_ || !probe_->is_open()) probe_ = connect(conninfo_);
        pqxx::nontransaction tx(*probe_);
        tx.exec("SELECT 1 FROM schema_version LIMIT 1");
        return true;
    } catch (const std::exception&) {
        probe_.reset();
        return false;
    }
}

void PostgresStore::follow(std::function<void(std::span<const PlayerRecord>)> onRows) {
    follower_.reset();
    if (onRows) follower_ = std::make_unique<NotificationFollower>(conninfo_, display_, std::move(onRows));
}

}  // namespace vantrel::server
