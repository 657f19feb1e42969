// Replays for the server's tests: runs of the real game's bot, recorded by the game itself.
#pragma once

#include "src/replay/Replay.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::server::testing {

// The replay of the bot's first run in a headless session of `frames` frames with `seed`
// (VANTREL_EXE --autoplay --record). Throws when the game fails.
std::vector<std::uint8_t> recordBotRun(const TempDir& dir, std::uint64_t seed, int frames);

// The bytes as a request body.
inline std::string asBody(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A suite that shares one recorded bot run (seed 11, 2400 frames): recording it is the slow part.
class RecordedBotRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        run_ = new std::vector<std::uint8_t>(recordBotRun(*dir_, 11, 2400));
    }
    static void TearDownTestSuite() {
        delete run_;
        delete dir_;
    }
    static Replay record() { return Replay::decode(*run_); }
    static inline TempDir* dir_ = nullptr;
    static inline std::vector<std::uint8_t>* run_ = nullptr;
};

}  // namespace vantrel::server::testing
