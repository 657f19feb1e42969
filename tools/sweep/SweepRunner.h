#pragma once
// Plays sweep cases one after another in this process, each in a fresh headless engine with the
// game scene newly loaded, fresh preferences and the random source seeded anew, with the bot at
// the controls: so a case plays the same whatever ran before it, and --replay repeats it.
// The engine has process-wide singletons: one runner per process, one case at a time.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/sweep/SweepCase.h"

namespace sweep {

class SweepRunner {
public:
    struct Event {
        enum class Kind { Death, NoChunk };  // the bot died; a chunk request laid nothing
        Kind kind;
        long long frame;  // the frame it happened in
        int score;
        std::string detail;  // the log line, for a request that laid nothing
    };
    struct Result {
        std::vector<Event> events;  // a death, when there is one, is the last
        long long frames = 0;       // frames run
        int score = 0;
        uint64_t digest = 0;  // of the state at the end: equal digests, same run
    };
    struct Options {
        // The application's whole engine, drawing every frame (a screenshot needs it); else the
        // same engine less its renderer, which plays the same run at half the cost.
        bool render = false;
        std::string screenshot;  // PNG of the last frame; empty: none
        bool echoLog = false;    // the game's log to standard error as well
    };

    // `dataDir`: the folder the runs use for their files (the install's id); `settingsFile`:
    // the build settings, which should point both servers somewhere harmless.
    SweepRunner(std::filesystem::path dataDir, const std::string& settingsFile);

    // Until the bot dies or c.lastFrame(). Throws when the scene cannot be built or the
    // screenshot asked for cannot be written.
    Result play(const SweepCase& c, const Options& options);
    Result play(const SweepCase& c) { return play(c, Options{}); }

private:
    std::filesystem::path dataDir_;
};

const char* kindName(SweepRunner::Event::Kind kind);

}  // namespace sweep
