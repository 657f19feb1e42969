// The board's hot paths over a million players: a top list, a rank, a raised best; and one
// group commit of the SQLite store.
#include "server/board/Board.h"
#include "server/store/sqlite/SqliteStore.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace {

using vantrel::server::Board;
using vantrel::server::PlayerRecord;

// Built on the first call and shared by the benchmarks below, so the bests BM_RaiseBest raises
// stay raised for whatever runs later.
Board& millionBoard() {
    static Board* board = [] {
        auto* b = new Board(36000);
        // A fixed seed, so that each run of the program draws from the same sequence.
        std::mt19937 rng(1);
        std::uniform_int_distribution<int> score(0, 36000);
        for (int i = 0; i < 1'000'000; ++i) b->apply({1, "player-" + std::to_string(i), "P", score(rng), i + 1});
        return b;
    }();
    return *board;
}

void BM_TopFive(benchmark::State& state) {
    Board& b = millionBoard();
    for (auto _ : state) benchmark::DoNotOptimize(b.top(5));
}
BENCHMARK(BM_TopFive);

void BM_Rank(benchmark::State& state) {
    Board& b = millionBoard();
    std::int64_t s = 0;
    for (auto _ : state) benchmark::DoNotOptimize(b.rankOf(s++ % 36001));
}
BENCHMARK(BM_Rank);

void BM_RaiseBest(benchmark::State& state) {
    Board& b = millionBoard();
    // Past the 1,000,000 used in filling, so a raised best never counts as reached before a seeded
    // one.
    std::int64_t reached = 2'000'000;
    int i = 0;
    for (auto _ : state) {
        const std::string uid = "player-" + std::to_string(i++ % 1'000'000);
        // The cap keeps to the board's ceiling: 35999 becomes 36000, but 36000 is applied again as
        // a tie.
        b.apply({1, uid, "P", std::min(36000, b.bestOf(uid).value_or(0) + 1), ++reached});
    }
}
BENCHMARK(BM_RaiseBest);

// One transaction of `range(0)` submissions, synced to disk (the temporary folder's disk).
void BM_SqliteGroupCommit(benchmark::State& state) {
    // An array, since mkdtemp writes the name over the X's.
    char dir[] = "/tmp/vantrel-bench-XXXXXX";
    if (!mkdtemp(dir)) return state.SkipWithError("no temporary folder");
    {
        // The inner block closes the store before its folder is removed.
        vantrel::server::SqliteStore store(std::string(dir) + "/b.db");
        std::vector<PlayerRecord> rows;
        std::int64_t n = 0;
        for (auto _ : state) {
            rows.clear();
            // `n` runs on across commits, so uids stay new: with 64 rows, u0 to u63, then u64 to
            // u127.
            for (int k = 0; k < state.range(0); ++k, ++n) rows.push_back({1, "u" + std::to_string(n), "P", 10, n});
            store.commit(rows);
        }
        state.SetItemsProcessed(n);
    }
    std::filesystem::remove_all(dir);
}
// Wall time, because waiting for the disk uses hardly any CPU time.
BENCHMARK(BM_SqliteGroupCommit)->Arg(1)->Arg(64)->Arg(512)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
