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

// Every column of the players table, in PlayerRecord's order.
inline constexpr const char* kSelectPlayers = "SELECT app_id, uid, username, best, reached FROM players";

// A row of kSelectPlayers.
PlayerRecord recordOf(const pqxx::row& r);

// Opens a connection (libpq keyword=value `conninfo`) that speaks UTF-8. Throws what libpqxx
// throws.
std::unique_ptr<pqxx::connection> connect(const std::string& conninfo);

// Every stored row through `visit`, read in pieces so a large board never sits whole in one
// result. Throws what libpqxx throws.
void readAll(pqxx::connection& c, const std::function<void(const PlayerRecord&)>& visit);

}  // namespace vantrel::server::postgres
