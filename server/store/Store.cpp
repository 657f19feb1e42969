/*
 * Picks the store that a location calls for and gives the base class its answers for optional
 * features. A PostgreSQL URI is first split by `postgresTarget` into a connection string and a
 * text fit for display; any other location is taken as a SQLite path. Moderation, console listing,
 * audit and session calls throw unless a store overrides them, while the plain lookups answer that
 * there is nothing.
 */
#include "server/store/Store.h"

#include "server/store/Moderation.h"

#include "server/store/postgres/ConnectionString.h"
#include "server/store/postgres/PostgresStore.h"
#include "server/store/sqlite/SqliteStore.h"

namespace vantrel::server {

std::unique_ptr<Store> openStore(const std::string& location, const std::string& password) {
    // An empty location is not a PostgreSQL one, so without this check it would reach SqliteStore
    // as a path.
    if (location.empty()) throw StoreError("no database given");
    if (isPostgresLocation(location)) {
        PostgresTarget target = postgresTarget(location, password);
        return std::make_unique<PostgresStore>(std::move(target.conninfo), std::move(target.display));
    }
    return std::make_unique<SqliteStore>(location);
}

namespace {

// Being noreturn lets the defaults below that have a result type end without a return statement.
[[noreturn]] void lacks(const char* what) { throw StoreError(std::string("this store does not keep ") + what); }

}  // namespace

ModerationOutcome Store::moderate(const Moderation&, const std::string&, std::int64_t) { lacks("moderation"); }
// Empty rather than throwing: a store without moderation simply has no banned uids, and its
// callers need no special case.
std::vector<PlayerRecord> Store::rowsOf(std::string_view) { return {}; }
std::vector<std::string> Store::bannedUids() { return {}; }
bool Store::isBanned(std::string_view) { return false; }
std::vector<PlayerRow> Store::players(std::int32_t, std::size_t, std::size_t, std::string_view) { lacks("a console"); }
std::vector<PlayerRecord> Store::leadingVerified(std::int32_t, std::size_t) { return {}; }
std::vector<PlayerRow> Store::player(std::string_view) { lacks("a console"); }
std::vector<AuditEntry> Store::audit(std::size_t, std::size_t) { lacks("an audit log"); }
void Store::appendAudit(AuditEntry&) { lacks("an audit log"); }
void Store::openSession(std::string_view, std::int64_t) { lacks("sessions"); }
bool Store::touchSession(std::string_view, std::int64_t, std::int64_t) { lacks("sessions"); }
void Store::closeSession(std::string_view) { lacks("sessions"); }

std::string describeStore(const std::string& location) {
    if (!isPostgresLocation(location)) return "SQLite " + location;
    try {
        return "PostgreSQL " + postgresTarget(location, {}).display;
    } catch (const StoreError&) {
        // `postgresTarget` also throws when the string holds a password, so the location itself
        // must not be echoed here.
        return "PostgreSQL (connection string not shown)";
    }
}

}  // namespace vantrel::server
