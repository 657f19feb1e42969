// seed_board: fills a database with N players for the load benchmark.
//
//   seed_board DB PLAYERS [APP_ID] [seq|hex] [claimed|both]
//
// DB is a file (SQLite) or a postgresql:// connection string (its password, if any, from
// VANTREL_DB_PASSWORD or libpq's own sources).
//
// Players are "player-0000000" upwards ("seq", the default) or 32 random lower-case hex digits
// like the game's own ("hex"), with names "Player 0" upwards and scores spread evenly over
// 0..36000, written in batches through the server's own store. "both" gives every player a
// verified best equal to its claimed one, for a server that ranks the verified bests.
#include "server/store/Store.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: seed_board DB PLAYERS [APP_ID] [seq|hex] [claimed|both]\n");
        return 2;
    }
    const long players = std::atol(argv[2]);
    const int app = argc > 3 ? std::atoi(argv[3]) : 1;
    const bool hex = argc > 4 && std::string(argv[4]) == "hex";
    const bool both = argc > 5 && std::string(argv[5]) == "both";
    const char* password = std::getenv("VANTREL_DB_PASSWORD");
    const auto store = vantrel::server::openStore(argv[1], password ? password : "");
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> score(0, 36000);
    std::vector<vantrel::server::PlayerRecord> batch;
    // Hex uids rise with i (spread over the whole range, random below), so the store's tree
    // is written in order, as with the "seq" ones.
    std::mt19937_64 uids(2);
    const unsigned long long step = ~0ULL / static_cast<unsigned long long>(std::max(players, 1L));
    char uid[40];
    for (long i = 0; i < players; ++i) {
        if (hex) {
            std::snprintf(uid, sizeof uid, "%016llx%016llx", static_cast<unsigned long long>(i) * step,
                          static_cast<unsigned long long>(uids()));
        } else {
            std::snprintf(uid, sizeof uid, "player-%07ld", i);
        }
        batch.push_back({app, uid, "Player " + std::to_string(i), score(rng), i + 1});
        if (both) {
            batch.push_back(batch.back());
            batch.back().verified = true;
        }
        if (batch.size() >= 20000 || i + 1 == players) {
            store->commit(batch);
            batch.clear();
        }
    }
    std::printf("seeded %ld players\n", players);
    return 0;
}
