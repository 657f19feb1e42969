// The replay file: what is written reads back the same, it stays small, and a file that breaks
// a rule is refused with one line that says which, before anything is made from its counts.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/Wire.h"
#include "src/replay/Replay.h"

using vantrel::Replay;
using vantrel::ReplayError;

namespace {

// The jumps at 120 and 121 are as close as two may be, and the last one falls on the end step
// itself, which is still allowed. With time scale 1 and no changes the run counts as ranked.
Replay sample() {
    Replay r;
    r.gameVersion = "0.1.0";
    r.seed = 0xfeedfacecafebeefull;
    r.draws = 123456;
    r.clock = 41.016666666666666;
    r.timeScale = 1;
    r.start = 95;
    r.end = 2000;
    r.died = true;
    r.score = 31;
    r.jumps = {120, 121, 300, 1999, 2000};
    return r;
}

// A replay file written field by field, so that a case can break exactly one field.
struct Fields {
    std::string magic = "VRPL";
    uint64_t format = 1;
    std::string version = "0.1.0";
    // Bit 0 marks a run unranked and must agree with the changes and the time scale. 2 leaves it
    // clear; cases that add a change or alter the time scale write 3, so the refusal comes from
    // the field under test and not from a mismatch here.
    uint8_t flags = 2;
    uint64_t seed = 7;
    uint64_t draws = 0;
    double clock = 10;
    float timeScale = 1;
    uint64_t start = 60;
    uint64_t length = 600;
    uint64_t score = 9;
    std::vector<std::vector<uint8_t>> changes;  // each entry's bytes as written
    uint64_t changeCount = ~0ull;               // as written; ~0: the entries' number
    // Each jump is stored as its distance from the one before, the first from start: these are
    // steps 90, 150 and 210. The run ends at 60 + 600 = 660.
    std::vector<uint64_t> jumpDeltas = {30, 60, 60};
    // Since ~0 already means the real number, the case for an impossible count writes ~1.
    uint64_t jumpCount = ~0ull;
    std::vector<uint8_t> tail;

    // Seven bits go in each byte, lowest first, and the top bit says more follow. 600 is 4 * 128 +
    // 88, so it becomes 0xD8 0x04. Stopping once the rest is below 0x80 gives the shortest form,
    // which the decoder insists on.
    static void varint(std::vector<uint8_t>& out, uint64_t v) {
        while (v >= 0x80) {
            out.push_back(static_cast<uint8_t>(v | 0x80));
            v >>= 7;
        }
        out.push_back(static_cast<uint8_t>(v));
    }
    template <class T>
    static void raw(std::vector<uint8_t>& out, T v) {
        uint8_t b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        out.insert(out.end(), b, b + sizeof(T));
    }
    // The order of these writes is the file's layout. A count that was set by hand is written even
    // when it disagrees with the entries after it.
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out(magic.begin(), magic.end());
        varint(out, format);
        varint(out, version.size());
        out.insert(out.end(), version.begin(), version.end());
        out.push_back(flags);
        raw(out, seed);
        varint(out, draws);
        raw(out, clock);
        raw(out, timeScale);
        varint(out, start);
        varint(out, length);
        varint(out, score);
        varint(out, changeCount == ~0ull ? changes.size() : changeCount);
        for (const auto& c : changes) out.insert(out.end(), c.begin(), c.end());
        varint(out, jumpCount == ~0ull ? jumpDeltas.size() : jumpCount);
        for (uint64_t d : jumpDeltas) varint(out, d);
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    }
};

// An entry holds the steps since the previous change, counted from step 0 for the first, then the
// rule's byte, then the value as a four-byte float.
std::vector<uint8_t> speedChange(uint64_t stepDelta, float value) {
    std::vector<uint8_t> c;
    Fields::varint(c, stepDelta);
    c.push_back(1);
    Fields::raw(c, value);
    return c;
}

// An empty string means the file was accepted. An exception of another type is not caught here and
// fails the test.
std::string errorOf(const std::vector<uint8_t>& bytes) {
    try {
        Replay::decode(bytes);
    } catch (const ReplayError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(ReplayFile, WhatIsWrittenReadsBackTheSame) {
    Replay tuned = sample();
    // Two changes may share a step, unlike jumps, and one may come before start (10 against 95) or
    // on the end step. A float holds each of these values exactly.
    tuned.changes = {{10, Replay::Rule::Speed, 12.5},
                     {10, Replay::Rule::JumpPower, -2147483648.0},
                     {500, Replay::Rule::TimeScale, 0.25},
                     {2000, Replay::Rule::JumpPower, 14}};
    Replay stopped = sample();
    stopped.died = false;
    stopped.jumps.clear();
    stopped.timeScale = 0.5f;  // a scale set before this run: unranked too
    Replay immediate = sample();
    // A run of no steps can hold no points, so the score must be 0 too, and any jump would lie
    // after the end.
    immediate.start = immediate.end = 0;
    immediate.score = 0;
    immediate.jumps.clear();
    for (const Replay& r : {sample(), tuned, stopped, immediate}) {
        const auto bytes = r.encode();
        EXPECT_EQ(Replay::decode(bytes), r);
    }
    EXPECT_TRUE(sample().ranked());
    EXPECT_FALSE(tuned.ranked());
    EXPECT_FALSE(stopped.ranked());
    // The flags sit at index 11, after four bytes of magic, one of format, one of version length
    // and the five of "0.1.0".
    EXPECT_EQ(sample().encode()[4 + 1 + 1 + 5] & 1, 0) << "ranked: the flag is clear";
    EXPECT_EQ(tuned.encode()[4 + 1 + 1 + 5] & 1, 1) << "unranked: the flag is set";
}

TEST(ReplayFile, TenMinutesWithAJumpASecondTakeWellUnderAKilobyte) {
    Replay r = sample();
    r.start = 180;
    r.end = r.start + 10 * 60 * 60;
    r.score = 600;
    r.jumps.clear();
    // The jumps run from step 240 to 36180, the end included, which makes 600. Each distance is
    // 60, below 128, so it takes one byte and over 400 bytes remain for everything else.
    for (int64_t s = r.start + 60; s <= r.end; s += 60) r.jumps.push_back(s);
    ASSERT_EQ(r.jumps.size(), 600u);
    EXPECT_LT(r.encode().size(), 1024u);
}

TEST(ReplayFile, AFileThatBreaksARuleIsRefusedWithOneLine) {
    struct Case {
        const char* name;
        std::function<void(Fields&)> change;
        const char* says;  // the start of the line
    } cases[] = {
        {"wrong magic", [](Fields& f) { f.magic = "VRPX"; }, "not a Vantrel replay"},
        {"a newer format", [](Fields& f) { f.format = 2; }, "replay format 2; this game plays format 1"},
        {"an empty game version", [](Fields& f) { f.version = ""; }, "the game version is not"},
        {"a game version with a line break", [](Fields& f) { f.version = "0.1\n"; }, "the game version is not"},
        {"a game version too long", [](Fields& f) { f.version = std::string(33, '1'); }, "over-long: the game version"},
        {"unknown flags", [](Fields& f) { f.flags = 6; }, "unknown flags"},
        {"marked ranked with changed rules", [](Fields& f) { f.changes = {speedChange(3, 20)}; }, "marked ranked"},
        {"marked unranked without", [](Fields& f) { f.flags = 3; }, "marked unranked"},
        {"too many draws", [](Fields& f) { f.draws = Replay::kMaxDraws + 1; }, "the random source had made"},
        {"a clock that is not a number", [](Fields& f) { f.clock = std::nan(""); }, "the game clock"},
        {"a clock before the start", [](Fields& f) { f.clock = -1; }, "the game clock"},
        {"a negative time scale", [](Fields& f) { f.timeScale = -1, f.flags = 3; }, "the time scale"},
        {"a run past the longest",
         [](Fields& f) { f.length = static_cast<uint64_t>(vantrel::protocol::kMaxReplaySteps); }, "over-long"},
        {"a title past the longest",
         [](Fields& f) { f.start = static_cast<uint64_t>(vantrel::protocol::kMaxReplaySteps) + 1; }, "over-long"},
        {"more points than steps", [](Fields& f) { f.score = 601; }, "a score of 601 in 600 steps"},
        {"a jump at the step of the one before", [](Fields& f) { f.jumpDeltas = {30, 0, 60}; }, "steps out of order"},
        {"the first jump at the tap", [](Fields& f) { f.jumpDeltas = {0}; }, "steps out of order"},
        {"a jump after the end", [](Fields& f) { f.jumpDeltas = {30, 600}; }, "jump 2 comes after the run's end"},
        {"a change after the end", [](Fields& f) { f.changes = {speedChange(661, 20)}, f.flags = 3; }, "change 1 comes after"},
        {"a change of an unknown rule", [](Fields& f) { f.changes = {{5, 9, 0, 0, 0, 0}}, f.flags = 3; }, "change 1 changes an unknown rule"},
        {"an infinite speed",
         [](Fields& f) { f.changes = {speedChange(5, std::numeric_limits<float>::infinity())}, f.flags = 3; },
         "change 1 sets the run speed"},
        {"a count of jumps larger than the file", [](Fields& f) { f.jumpCount = 1000; }, "truncated"},
        {"a count of jumps past any run", [](Fields& f) { f.jumpCount = ~1ull; }, "over-long: the count of jumps"},
        {"a count of changes past the limit", [](Fields& f) { f.changeCount = Replay::kMaxChanges + 1; }, "over-long"},
        {"bytes after the end", [](Fields& f) { f.tail = {0}; }, "over-long: 1 bytes after"},
    };
    // If the unchanged fixture were refused, the cases below could fail to decode for a reason
    // other than their own.
    ASSERT_EQ(errorOf(Fields{}.bytes()), "") << "the fixture is a good file";
    for (const Case& c : cases) {
        Fields f;
        c.change(f);
        const std::string why = errorOf(f.bytes());
        EXPECT_TRUE(why.starts_with(c.says)) << c.name << ": " << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << c.name;
    }
}

TEST(ReplayFile, NumbersInAnyButTheirShortestFormAreRefused) {
    // 0x81 carries the value 1 and announces another byte, and 0x00 adds nothing to it, so a
    // single 0x01 would have said the same.
    std::vector<uint8_t> bytes{'V', 'R', 'P', 'L', 0x81, 0x00};  // the version 1, in two bytes
    EXPECT_TRUE(errorOf(bytes).starts_with("a number not in its shortest form")) << errorOf(bytes);
    std::vector<uint8_t> huge{'V', 'R', 'P', 'L'};
    // Nine bytes of seven bits fill bits 0 to 62, so the tenth has room for bit 63 alone.
    huge.insert(huge.end(), 9, 0xff);
    huge.push_back(0x02);  // bit 64
    EXPECT_TRUE(errorOf(huge).starts_with("a number too large")) << errorOf(huge);
}

TEST(ReplayFile, EveryCutShortFileAndRandomBytesAreRefused) {
    Replay r = sample();
    r.changes = {{100, Replay::Rule::TimeScale, 2}};
    const auto good = r.encode();
    for (size_t n = 0; n < good.size(); ++n) {
        const std::string why = errorOf({good.begin(), good.begin() + static_cast<long>(n)});
        EXPECT_TRUE(why.starts_with("truncated") || why.starts_with("not a Vantrel replay")) << n << ": " << why;
    }
    std::mt19937 rng(5);
    for (int i = 0; i < 200; ++i) {
        std::vector<uint8_t> noise(static_cast<size_t>(rng() % 200));
        for (auto& b : noise) b = static_cast<uint8_t>(rng());
        // Odd rounds start with the right magic and format, so the noise reaches the checks behind
        // them. The length is capped because a vector may be shorter than these five bytes.
        if (i % 2 && !noise.empty()) std::memcpy(noise.data(), "VRPL\x01", std::min<size_t>(noise.size(), 5));
        EXPECT_NE(errorOf(noise), "") << i;
    }
    // These zeros have the wrong magic as well, so the expected message also shows that the size
    // is checked first.
    const std::vector<uint8_t> tooBig(vantrel::protocol::kMaxReplayBytes + 1, 0);
    EXPECT_TRUE(errorOf(tooBig).starts_with("over-long")) << errorOf(tooBig);
}

// The writer keeps the reader's rules: jumps out of order or an empty version throw instead of
// producing a file that decode would refuse.
TEST(ReplayFile, NothingUnreadableIsWritten) {
    Replay backwards = sample();
    backwards.jumps = {300, 200};
    Replay unknown = sample();
    unknown.gameVersion = "";
    for (const Replay& r : {backwards, unknown}) EXPECT_THROW(r.encode(), ReplayError);
}
