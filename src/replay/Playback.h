#pragma once
// Plays a Replay (src/replay/Replay.h) through the real game: when the scene loads, the random
// source, the game clock and the time scale are put where the recorded session had them; the
// title is tapped at the recorded step, the tuning panel's changes are made at theirs, and the
// bird sees a press exactly at the recorded steps. The player's own presses (and a script's)
// reach nothing while a replay plays. The run being played back is neither submitted nor
// posted.
//
// The playback ends at the run's death, at the record's last step when the record ended
// without one, or at bound(): the record's end plus a margin, for a run that outlives what its
// record says. It is a system of the engine: add it before the scene is loaded. One at a time.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/Engine.h"
#include "src/replay/Replay.h"

namespace vantrel {

class Playback : public engine::System {
public:
    // Steps a run may go on past a recorded death before the playback gives up on it.
    static constexpr int64_t kMarginSteps = 600;

    struct Outcome {
        bool died = false;
        int64_t end = 0;   // the step the playback ended at
        int32_t score = 0;
        bool atBound = false;
    };

    Playback(engine::Engine& engine, Replay replay);
    ~Playback() override;
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    static Playback* current();

    // Why this game cannot play `replay` (another game version), or nothing.
    static std::optional<std::string> unplayable(const Replay& replay);
    // The process as a replay needs it: preferences in memory only and no servers, so that a
    // replay reads and writes nothing of the player's and asks no one anything.
    static void isolate();

    // For the bird: the replay's press in this step.
    bool pressNow() const;

    const Replay& replay() const { return replay_; }
    int64_t bound() const;
    bool finished() const { return finished_; }
    const Outcome& outcome() const { return outcome_; }
    // The playback ended as its record says: the same end, step and score.
    bool matchesRecord() const;

    void sceneUnloaded(engine::Engine& engine) override;
    void physicsPhase(engine::Engine& engine, float scaledDelta) override;
    void inputPhase(engine::Engine& engine) override;

private:
    int64_t step() const;
    void finish(bool died, bool atBound);

    engine::Engine& engine_;
    Replay replay_;
    bool loaded_ = false;
    int64_t loadStep_ = 0;
    size_t nextChange_ = 0;
    bool tapped_ = false;
    bool finished_ = false;
    Outcome outcome_;
};

}  // namespace vantrel
