/*
 * Turns rows of the two bests tables into records by column position and reads both tables through
 * one cursor, so a change to a select's column order must be matched here.
 */
#include "server/store/postgres/PlayersTable.h"

#include <pqxx/pqxx>

namespace vantrel::server::postgres {

PlayerRecord recordOf(const pqxx::row& r) {
    return {r[0].as<std::int32_t>(), r[1].as<std::string>(), r[2].as<std::string>(),
            r[3].as<std::int32_t>(), r[4].as<std::int64_t>()};
}

PlayerRecord storedRecordOf(const pqxx::row& r) {
    PlayerRecord out = recordOf(r);
    out.verified = r[5].as<bool>();
    return out;
}

std::unique_ptr<pqxx::connection> connect(const std::string& conninfo) {
    auto c = std::make_unique<pqxx::connection>(conninfo);
    c->set_client_encoding("UTF8");
    return c;
}

void readAll(pqxx::connection& c, const std::function<void(const PlayerRecord&)>& visit) {
    pqxx::work tx(c);
    // The cursor lives only inside this transaction, and one query over both tables gives every
    // fetch the same snapshot.
    tx.exec(std::string("DECLARE players_all NO SCROLL CURSOR FOR ") + kSelectPlayers + " UNION ALL " + kSelectVerified);
    for (;;) {
        const pqxx::result r = tx.exec("FETCH 20000 FROM players_all");
        if (r.empty()) break;
        for (const auto& row : r) visit(storedRecordOf(row));
    }
    tx.commit();
}

}  // namespace vantrel::server::postgres
