// Replays for the server's tests: runs of the real game's bot, recorded by the game itself.
#pragma once

#include "support/TempDir.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::server::testing {

// The replay of the bot's first run in a headless session of `frames` frames with `seed`
// (VANTREL_EXE --autoplay --record). Throws when the game fails.
std::vector<std::uint8_t> recordBotRun(const TempDir& dir, std::uint64_t seed, int frames);

// The bytes as a request body.
inline std::string asBody(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace vantrel::server::testing
