// The head of a replay as the server reads it before any verifier is started: enough to refuse
// what no check could pass, and to know the score the run claims, without playing anything.
// The game's reader (its own, in the verifier) reads the rest; the layout is the game's replay
// file, little-endian with shortest-form LEB128 varints:
//   "VRPL", varint format, varint n + n bytes game version (1 to 32 printable ASCII),
//   u8 flags (bit 0 unranked, bit 1 died, others 0), u64 seed, varint draws, f64 clock,
//   f32 time scale, varint start, varint length, varint score, ...
// The body is outside input: every length is checked against what is left before it is used.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace vantrel::server {

// A head that cannot be read; what() says why in one line.
class ReplayHeaderError : public std::runtime_error {
public:
    enum class Kind {
        Malformed,  // not a replay, cut short, a number out of its form
        OverLong,   // a run longer than any replay may be
    };
    ReplayHeaderError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

struct ReplayHeader {
    static constexpr std::size_t kMaxGameVersionBytes = 32;

    std::uint64_t format = 0;
    std::string gameVersion;
    bool unranked = false;
    bool died = false;
    std::int64_t start = 0;   // the step of the tap on play
    std::int64_t length = 0;  // steps of the run
    std::int64_t score = 0;   // the points the run claims

    // `maxSteps` bounds start + length. Throws ReplayHeaderError.
    static ReplayHeader read(std::span<const std::uint8_t> bytes, std::int64_t maxSteps);
};

}  // namespace vantrel::server
