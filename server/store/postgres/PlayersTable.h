// The players table as the store and its follower both read it: one connection's settings and
// the paged read of every row.
#pragma once

#include "server/store/Store.h"

#include <pqxx/connection>
#include <pqxx/row>

#include <functional>
#include <memory>
#include <string>

namespace vantrel::server::postgres {

// Every column of the players table, in PlayerRecord's order, and whether the row is a
// verified best.
inline constexpr const char* kSelectPlayers = "SELECT app_id, uid, username, best, reached, false FROM players";
inline constexpr const char* kSelectVerified = "SELECT app_id, uid, username, best, reached, true FROM verified";

// The first five columns of a row as a claimed best.
PlayerRecord recordOf(const pqxx::row& r);
// A row of kSelectPlayers or kSelectVerified, with its kind.
PlayerRecord storedRecordOf(const pqxx::row& r);

// Opens a connection (libpq keyword=value `conninfo`) that speaks UTF-8. Throws what libpqxx
// throws.
std::unique_ptr<pqxx::connection> connect(const std::string& conninfo);

// Every stored row of both bests through `visit`, read in pieces so a large board never sits whole in one
// result. Throws what libpqxx throws.
void readAll(pqxx::connection& c, const std::function<void(const PlayerRecord&)>& visit);

}  // namespace vantrel::server::postgres
