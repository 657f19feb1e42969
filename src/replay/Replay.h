#pragma once
// A run's replay: everything that decides a run, so that playing it again through the same
// game reaches the same score, step for step. A run is decided by where the session's random
// source stood and what the game clock read when the run's scene was loaded, how many steps
// the title was shown before the tap on play, the steps at which presses made the bird jump,
// and the rules in force (the time scale at the load, and every change the tuning panel made,
// with its step). Steps are simulation steps of 1/60 s counted from the scene's load (step 0
// is the scene's first). A press the bird ignores (in the air) changes nothing and is not kept.
//
// The file, all numbers little-endian; a varint is LEB128 (7 bits a byte, lowest first, the
// top bit set on every byte but the last), in its shortest form:
//   "VRPL"                      magic
//   varint  format version      (kFormatVersion; a change to the game that changes what a
//                                replay plays changes it)
//   varint n, n bytes           the game's version ("0.1.0"), printable ASCII, 1 to 32 bytes
//   u8      flags               bit 0: unranked (the tuning panel changed the rules), bit 1:
//                                the run ended in a death (else recording stopped); others 0
//   u64     seed                the session's random seed
//   varint  draws               raw numbers taken from the random source since the seed, when
//                                the scene was loaded (at most kMaxDraws)
//   f64     clock               the game clock at the load, seconds (0 to kMaxClock)
//   f32     time scale          in force at the load (finite, not negative)
//   varint  start               the step whose tap on play started the run
//   varint  length              steps from the start to the end: the death's step, or the
//                                last step recorded (start + length <= kMaxReplaySteps)
//   varint  score               the run's points at the end (at most one a step)
//   varint  changes, then each: varint step (after the previous change's, the first after
//                                step 0), u8 rule (1 run speed, 2 jump power, 3 time scale),
//                                the value: f32 for speed and time scale, a zigzag varint
//                                for the jump power
//   varint  jumps, then each:   varint steps after the previous jump (the first after the
//                                start), at least 1
// and nothing after. Ten minutes of play with a jump a second take about 650 bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel {

// A replay that cannot be read or written; what() is one line that says why.
class ReplayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Replay {
    static constexpr char kMagic[4] = {'V', 'R', 'P', 'L'};
    static constexpr uint64_t kFormatVersion = 1;
    static constexpr size_t kMaxGameVersionBytes = 32;
    // The game draws a few numbers a step at most (fewer than one on average), so this is a
    // hundred hours of play and more before the run; skipping them costs under half a second.
    static constexpr uint64_t kMaxDraws = uint64_t{1} << 26;
    static constexpr double kMaxClock = 1e7;
    static constexpr size_t kMaxChanges = 4096;

    enum class Rule : uint8_t { Speed = 1, JumpPower = 2, TimeScale = 3 };
    struct Change {
        int64_t step = 0;
        Rule rule = Rule::Speed;
        double value = 0;  // a float for speed and time scale, a 32-bit whole number for the jump
        bool operator==(const Change&) const = default;
    };

    std::string gameVersion;
    uint64_t seed = 0;
    uint64_t draws = 0;
    double clock = 0;
    float timeScale = 1;
    int64_t start = 0;
    int64_t end = 0;
    bool died = false;
    int32_t score = 0;
    std::vector<Change> changes;  // in step order
    std::vector<int64_t> jumps;   // steps, rising

    // A run whose rules the tuning panel never changed, in this run or before it.
    bool ranked() const { return changes.empty() && timeScale == 1.0f; }

    // Throws ReplayError when the record breaks a rule above, so that nothing unreadable is
    // ever written.
    std::vector<uint8_t> encode() const;
    // Reads outside input: every count and length is checked against what is left and against
    // the limits before anything is made of it. Throws ReplayError.
    static Replay decode(std::span<const uint8_t> bytes);

    bool operator==(const Replay&) const = default;
};

}  // namespace vantrel
