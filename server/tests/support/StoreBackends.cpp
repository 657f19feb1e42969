#include <gtest/gtest.h>

#include "support/StoreBackends.h"

#include "support/PgCluster.h"

#include <pqxx/pqxx>
#include <sqlite3.h>

#include <cstdlib>

namespace vantrel::server::testing {
namespace {

std::string sqliteIntegrity(const std::string& path) {
    sqlite3* db = nullptr;
    std::string out = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        out = "no answer";
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

// The players table's primary-key index checked against its rows (amcheck, shipped with the
// server), and every row within the schema's rules.
std::string postgresIntegrity(const std::string& location) {
    try {
        pqxx::connection c(PgCluster::shared().superuserOf(location));
        pqxx::nontransaction tx(c);
        tx.exec("CREATE EXTENSION IF NOT EXISTS amcheck");
        tx.exec("SELECT bt_index_check('players_pkey', true)");
        const auto bad = tx.exec("SELECT COUNT(*) FROM players WHERE best < 0 OR username IS NULL")[0][0].as<long>();
        return bad == 0 ? "ok" : std::to_string(bad) + " rows out of the rules";
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace

const std::vector<StoreBackend>& storeBackends() {
    static const std::vector<StoreBackend> backends = {
        {"sqlite", [](const TempDir& scratch) { return scratch.file("scores.db"); },
         [] { return std::string(); }, sqliteIntegrity},
        {"postgresql",
         [](const TempDir&) {
             // The stores of this process, and the servers it starts, log in with libpq's own
             // password source.
             ::setenv("PGPASSWORD", PgCluster::kPassword, 1);
             return PgCluster::shared().freshDatabase();
         },
         [] { return PgCluster::unavailable(); }, postgresIntegrity},
    };
    return backends;
}

std::string backendName(const ::testing::TestParamInfo<StoreBackend>& info) { return info.param.name; }

}  // namespace vantrel::server::testing
