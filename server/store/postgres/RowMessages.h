// Committed rows as they travel between the server processes of one database: NOTIFY messages
// on one channel, each a JSON array of [appId, uid, username, best, reached] rows; a verified
// best has a sixth element, 1 (a server that reads five only skips it). PostgreSQL
// delivers a transaction's messages to every listener only when it commits, and in commit
// order.
#pragma once

#include "server/store/Store.h"

#include <string>
#include <vector>

namespace vantrel::server::postgres {

// The channel the committed rows travel on.
inline constexpr const char* kRowsChannel = "vantrel_players";

// The rows as as few messages as fit under PostgreSQL's payload limit, in order.
std::vector<std::string> rowMessages(const std::vector<PlayerRecord>& rows);

// The rows of one message; what is not a well-formed row is skipped, and a message that is not
// an array of rows gives none.
std::vector<PlayerRecord> rowsOfMessage(const std::string& payload);

}  // namespace vantrel::server::postgres
