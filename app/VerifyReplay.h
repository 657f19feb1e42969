#pragma once
// Plays a replay file the way a check of its score must: in this process, headless, with
// nothing drawn and no sound, no servers and the player's preferences untouched, until the run
// ends or outlives its record (src/replay/Playback.h). The `--replay FILE --verify` path of
// the game and a verifier program call this; the caller owns the log, and no engine may exist
// during the call. The game's assets must be found (assets::setRoot) before it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/replay/Playback.h"
#include "src/replay/Replay.h"

namespace vantrel {

struct VerifyResult {
    bool played = false;
    std::string error;  // why it could not be played, one line (played is false)
    Replay record;
    Playback::Outcome outcome;
    bool matchesRecord = false;

    // One line for each way the playback differs from its record (none when it matches), and
    // whether its rules were changed; the score itself is outcome.score.
    std::vector<std::string> notes() const;
};

VerifyResult verifyReplay(std::span<const uint8_t> bytes);

// The bytes of a replay file, read no further than a replay may be long; an error (one line,
// in `why`) for a file that cannot be read, a folder, or one longer than that.
std::optional<std::vector<uint8_t>> readReplayFile(const std::string& path, std::string& why);

}  // namespace vantrel
