// The server's quick read of a replay's head: the game's own files read back as written, and
// every way a head can be wrong refused, with the kind that decides the answer's status.
#include <gtest/gtest.h>

#include "protocol/Wire.h"
#include "server/verify/ReplayHeader.h"
#include "src/replay/Replay.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::server {
namespace {

using Kind = ReplayHeaderError::Kind;

// A run that died, with no rule changes. It lasts 2440 - 40 = 2400 steps, and its three jumps lie
// between start and end.
Replay sample() {
    Replay r;
    r.gameVersion = "0.1.0";
    r.seed = 99;
    r.draws = 300;
    r.clock = 12.5;
    r.start = 40;
    r.end = 2440;
    r.died = true;
    r.score = 39;
    r.jumps = {100, 180, 260};
    return r;
}

// A head written byte by byte, for the faults the game's writer never makes.
std::vector<std::uint8_t> head(std::vector<std::uint8_t> version, std::string game, std::uint8_t flags,
                               std::vector<std::uint8_t> tail) {
    // The fields follow the order in which ReplayHeader::read takes them. The name's length is
    // pushed as a single byte, which is a valid varint only below 128; the longest name used here
    // has 33 characters. The tail supplies start, length and score.
    std::vector<std::uint8_t> b = {'V', 'R', 'P', 'L'};
    b.insert(b.end(), version.begin(), version.end());
    b.push_back(static_cast<std::uint8_t>(game.size()));
    b.insert(b.end(), game.begin(), game.end());
    b.push_back(flags);
    b.insert(b.end(), 8, 0);      // seed
    b.push_back(0);               // draws
    b.insert(b.end(), 8, 0);      // clock
    b.insert(b.end(), {0, 0, 0x80, 0x3f});  // time scale 1.0
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

// Gives the kind of the refusal, or nullopt when the head is accepted, so both outcomes fit one
// comparison. An exception of another type escapes and fails the test.
std::optional<Kind> refusal(const std::vector<std::uint8_t>& bytes) {
    try {
        ReplayHeader::read(bytes, protocol::kMaxReplaySteps);
        return std::nullopt;
    } catch (const ReplayHeaderError& e) {
        EXPECT_NE(std::string(e.what()), "");
        return e.kind();
    }
}

TEST(ReplayHead, ReadsTheGamesFilesAsTheyWereWritten) {
    Replay tuned = sample();
    tuned.changes.push_back({50, Replay::Rule::Speed, 7.5});
    tuned.died = false;
    // The second run adds a rule change and survives, so the died flag is read both set and clear.
    for (const Replay& r : {sample(), tuned}) {
        const ReplayHeader h = ReplayHeader::read(r.encode(), protocol::kMaxReplaySteps);
        EXPECT_EQ(h.format, Replay::kFormatVersion);
        EXPECT_EQ(h.gameVersion, r.gameVersion);
        EXPECT_EQ(h.unranked, !r.ranked());
        EXPECT_EQ(h.died, r.died);
        EXPECT_EQ(h.start, r.start);
        // The head stores a length where Replay stores an end: 40 + 2400 = 2440 for the sample.
        EXPECT_EQ(h.start + h.length, r.end);
        EXPECT_EQ(h.score, r.score);
    }
}

TEST(ReplayHead, RefusesEveryBrokenHeadWithItsKind) {
    const auto good = sample().encode();
    // As varints: start 40, length 0x12 << 7 = 2304, score 39.
    const std::vector<std::uint8_t> startLengthScore = {40, 0x80, 0x12, 39};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::optional<Kind> kind;
    };
    // Most rows spoil one field of the valid first row. {0x81, 0x00} is 1 with a needless zero
    // byte; a tenth byte of 0x02 would set bit 64; flags 6 is the died bit plus an undefined one.
    // The over-long run has start and length of 1 << 21 = 2097152 each, and the last score is 0x10
    // << 28 = 4294967296.
    std::vector<Case> cases = {
        {"the written head", head({1}, "0.1.0", 2, startLengthScore), std::nullopt},
        {"nothing", {}, Kind::Malformed},
        {"another magic", head({1}, "0.1.0", 2, startLengthScore), Kind::Malformed},
        {"a version not in its shortest form", head({0x81, 0x00}, "0.1.0", 2, startLengthScore), Kind::Malformed},
        {"a number past 64 bits", head({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02}, "0.1.0", 2,
                                       startLengthScore),
         Kind::Malformed},
        {"no game version", head({1}, "", 2, startLengthScore), Kind::Malformed},
        {"a game version too long", head({1}, std::string(33, 'a'), 2, startLengthScore), Kind::Malformed},
        {"a game version with a control byte", head({1}, "0.1\n0", 2, startLengthScore), Kind::Malformed},
        {"unknown flags", head({1}, "0.1.0", 6, startLengthScore), Kind::Malformed},
        {"a run past the longest", head({1}, "0.1.0", 2, {0x80, 0x80, 0x80, 0x01, 0x80, 0x80, 0x80, 0x01, 1}),
         Kind::OverLong},
        {"a score past 32 bits", head({1}, "0.1.0", 2, {1, 1, 0x80, 0x80, 0x80, 0x80, 0x10}), Kind::Malformed},
    };
    // Index 2 is the "another magic" row, built valid above and spoilt here, so rows must not be
    // inserted before it.
    cases[2].bytes[0] = 'X';
    // Every cut inside the head is short of something.
    for (std::size_t n = 1; n < good.size() - 5; ++n)
        cases.push_back({"cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(n)),
                         Kind::Malformed});
    // The cut rows share one name, so the byte count in the message tells which of them failed.
    for (const Case& c : cases) EXPECT_EQ(refusal(c.bytes), c.kind) << c.what << " (" << c.bytes.size() << " bytes)";
}

}  // namespace
}  // namespace vantrel::server
