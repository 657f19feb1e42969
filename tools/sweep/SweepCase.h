#pragma once
// One run of the fairness sweep: a seed, how long the title is shown before the tap on play, and
// how the tap comes. Its text form "SEED:START:TAP" (such as "12:37:south") is what a failure
// line prints and what --replay reads back.
#include <cstdint>
#include <optional>
#include <string>

#include "src/automation/AutoPlayer.h"

namespace sweep {

struct SweepCase {
    using By = vantrel::AutoPlayer::Start::By;

    uint64_t seed = 0;
    // Frames the title is shown before the tap: 0 is the earliest tap there can be (frame 1, once
    // the scene has started). The score counts from the player's start, so 0..59 gives every
    // phase of the score against the road; later starts repeat them.
    int start = 0;
    By tap = By::Click;
    long long playFrames = 0;  // frames of play after the tap

    long long tapFrame() const { return start + 1; }
    long long lastFrame() const { return tapFrame() + playFrames; }  // the run stops before this one

    std::string name() const;
    // Absent for anything but "SEED:START:TAP" with TAP "click" or "south"; playFrames stays 0.
    static std::optional<SweepCase> parse(const std::string& text);
};

const char* tapName(SweepCase::By by);

}  // namespace sweep
