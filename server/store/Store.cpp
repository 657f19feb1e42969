#include "server/store/Store.h"

#include "server/store/postgres/ConnectionString.h"
#include "server/store/postgres/PostgresStore.h"
#include "server/store/sqlite/SqliteStore.h"

namespace vantrel::server {

std::unique_ptr<Store> openStore(const std::string& location, const std::string& password) {
    if (location.empty()) throw StoreError("no database given");
    if (isPostgresLocation(location)) {
        PostgresTarget target = postgresTarget(location, password);
        return std::make_unique<PostgresStore>(std::move(target.conninfo), std::move(target.display));
    }
    return std::make_unique<SqliteStore>(location);
}

std::string describeStore(const std::string& location) {
    if (!isPostgresLocation(location)) return "SQLite " + location;
    try {
        return "PostgreSQL " + postgresTarget(location, {}).display;
    } catch (const StoreError&) {
        return "PostgreSQL (connection string not shown)";
    }
}

}  // namespace vantrel::server
