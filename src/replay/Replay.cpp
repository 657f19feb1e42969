/*
 * Turns a run's record into a compact byte string and back, refusing any record or input that
 * breaks the format's limits. Encoding validates the whole record, then writes its fields in a
 * fixed order through a small byte writer. Decoding takes them in the same order through a reader
 * that checks the remaining length, then puts the result through the same validation. Steps are
 * stored as differences, so both directions keep a running step and must start it from the same
 * value. A refusal is a thrown ReplayError, so the caller gets a complete result or none.
 */
#include "src/replay/Replay.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "protocol/Wire.h"

namespace vantrel {

namespace {

constexpr uint8_t kUnranked = 1;
constexpr uint8_t kDied = 2;

[[noreturn]] void fail(const std::string& why) { throw ReplayError(why); }

// A space (0x20) is refused too. Where char is signed, bytes from 0x80 up are negative and fail
// the first test; where it is unsigned, they fail the second.
bool printable(const std::string& s) {
    for (const char c : s)
        if (c < 0x21 || c > 0x7e) return false;
    return true;
}

const char* ruleName(Replay::Rule r) {
    switch (r) {
        case Replay::Rule::Speed: return "run speed";
        case Replay::Rule::JumpPower: return "jump power";
        case Replay::Rule::TimeScale: return "time scale";
    }
    return "rule";
}

// The rules both ways: what the writer refuses to write is what the reader refuses to read.
void check(const Replay& r) {
    const int64_t maxSteps = protocol::kMaxReplaySteps;
    if (r.gameVersion.empty() || r.gameVersion.size() > Replay::kMaxGameVersionBytes || !printable(r.gameVersion))
        fail("the game version is not 1 to 32 printable characters");
    if (r.draws > Replay::kMaxDraws)
        fail("the random source had made " + std::to_string(r.draws) + " draws; at most " +
             std::to_string(Replay::kMaxDraws) + " are played");
    // Written as a negated range so that a NaN, which fails both comparisons, is refused as well.
    if (!(r.clock >= 0 && r.clock <= Replay::kMaxClock)) fail("the game clock at the load is out of range");
    if (!(std::isfinite(r.timeScale) && r.timeScale >= 0)) fail("the time scale at the load is not a finite scale");
    if (r.start < 0 || r.end < r.start) fail("the run ends before it starts");
    if (r.end > maxSteps)
        fail("over-long: the run ends at step " + std::to_string(r.end) + "; at most " + std::to_string(maxSteps));
    if (r.score < 0 || r.score > r.end - r.start)
        fail("a score of " + std::to_string(r.score) + " in " + std::to_string(r.end - r.start) +
             " steps (at most a point a step)");
    if (r.changes.size() > Replay::kMaxChanges) fail("more than " + std::to_string(Replay::kMaxChanges) + " changes of the rules");
    int64_t last = 0;
    for (size_t i = 0; i < r.changes.size(); ++i) {
        const Replay::Change& c = r.changes[i];
        const std::string which = "change " + std::to_string(i + 1);
        // Equal steps pass, since several rules can change within one step. As last starts at 0, a
        // negative first step is refused here too.
        if (c.step < last) fail("steps out of order: " + which + " comes before the one above it");
        if (c.step > r.end) fail(which + " comes after the run's end");
        last = c.step;
        switch (c.rule) {
            case Replay::Rule::Speed:
            case Replay::Rule::TimeScale:
                // The value is held as a double but written as an f32, so it must survive the
                // round trip: 0.5 passes, while the double 0.1 is refused because its nearest
                // float is a different number.
                if (!std::isfinite(c.value) || static_cast<double>(static_cast<float>(c.value)) != c.value ||
                    (c.rule == Replay::Rule::TimeScale && c.value < 0))
                    fail(which + " sets the " + ruleName(c.rule) + " to a value it cannot take");
                break;
            case Replay::Rule::JumpPower:
                // The range test comes first and also stops a NaN. What passes is a whole number
                // that fits 32 bits, so the cast in encode() loses nothing.
                if (!(c.value >= INT32_MIN && c.value <= INT32_MAX) || std::trunc(c.value) != c.value)
                    fail(which + " sets the jump power to a value it cannot take");
                break;
            default: fail(which + " changes an unknown rule");
        }
    }
    // Jumps are measured from the start and must rise strictly: with a start of 100, a jump at 100
    // is refused and one at 101 is accepted. This keeps every stored jump difference at 1 or more.
    int64_t prev = r.start;
    for (size_t i = 0; i < r.jumps.size(); ++i) {
        if (r.jumps[i] <= prev)
            fail("steps out of order: jump " + std::to_string(i + 1) + " at step " + std::to_string(r.jumps[i]) +
                 " is not after step " + std::to_string(prev));
        if (r.jumps[i] > r.end) fail("jump " + std::to_string(i + 1) + " comes after the run's end");
        prev = r.jumps[i];
    }
}

class Writer {
public:
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    void u8(uint8_t v) { out.push_back(v); }
    void u64(uint64_t v) {
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void f32(float v) { u32(std::bit_cast<uint32_t>(v)); }
    void f64(double v) { u64(std::bit_cast<uint64_t>(v)); }
    // Takes seven bits at a time, lowest first. 300 (0x12C) gives 0xAC, the low seven bits with
    // the top bit set, and then the remaining 2 as 0x02. Zero still takes one byte.
    void varint(uint64_t v) {
        while (v >= 0x80) {
            out.push_back(static_cast<uint8_t>(v | 0x80));
            v >>= 7;
        }
        out.push_back(static_cast<uint8_t>(v));
    }
    std::vector<uint8_t> out;
};

class Reader {
public:
    explicit Reader(std::span<const uint8_t> b) : b_(b) {}

    size_t left() const { return b_.size() - at_; }
    // Called before at_ moves, so at_ never passes the end and the subtraction in left() cannot
    // wrap. Comparing with what is left also avoids a sum that could overflow for a large n.
    void need(size_t n, const char* what) const {
        if (left() < n) fail(std::string("truncated: the file ends inside ") + what);
    }
    uint8_t u8(const char* what) {
        need(1, what);
        return b_[at_++];
    }
    uint64_t u64(const char* what) {
        need(8, what);
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(b_[at_++]) << (8 * i);
        return v;
    }
    uint32_t u32(const char* what) {
        need(4, what);
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b_[at_++]) << (8 * i);
        return v;
    }
    float f32(const char* what) { return std::bit_cast<float>(u32(what)); }
    double f64(const char* what) { return std::bit_cast<double>(u64(what)); }
    uint64_t varint(const char* what) {
        uint64_t v = 0;
        for (int shift = 0;; shift += 7) {
            const uint8_t byte = u8(what);
            // Nine bytes fill 63 bits, so the tenth may carry only the last one. The test also
            // refuses a tenth byte with its top bit set, which ends the loop before a shift of 64
            // or more.
            if (shift == 63 && byte > 1) fail(std::string("a number too large in ") + what);
            v |= static_cast<uint64_t>(byte & 0x7f) << shift;
            if (!(byte & 0x80)) {
                // A closing zero byte adds nothing to the value: 0x80 0x00 would be a second way
                // to write 0. Refusing it leaves one encoding for each number.
                if (byte == 0 && shift > 0) fail(std::string("a number not in its shortest form in ") + what);
                return v;
            }
        }
    }
    // A count or step that must stay within `max`; nothing is made of it before it is checked.
    int64_t bounded(const char* what, uint64_t max) {
        const uint64_t v = varint(what);
        if (v > max) fail(std::string("over-long: ") + what + " is " + std::to_string(v) + "; at most " + std::to_string(max));
        return static_cast<int64_t>(v);
    }
    std::string text(size_t n, const char* what) {
        need(n, what);
        std::string s(reinterpret_cast<const char*>(b_.data() + at_), n);
        at_ += n;
        return s;
    }

private:
    std::span<const uint8_t> b_;
    size_t at_ = 0;
};

// Small magnitudes of either sign in few bytes.
uint32_t zigzag(int32_t v) { return (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31); }
// The low bit selects the sign: 0, 1, 2, 3 become 0, -1, 1, -2. For 3, z >> 1 is 1 and the mask is
// all ones, so the xor gives 0xFFFFFFFE, which is -2.
int32_t unzigzag(uint32_t z) { return static_cast<int32_t>((z >> 1) ^ (0u - (z & 1))); }

}  // namespace

std::vector<uint8_t> Replay::encode() const {
    // Must come before any writing: the casts to unsigned below rely on start, score and every
    // step difference not being negative.
    check(*this);
    Writer w;
    w.bytes(kMagic, sizeof kMagic);
    w.varint(kFormatVersion);
    w.varint(gameVersion.size());
    w.bytes(gameVersion.data(), gameVersion.size());
    w.u8(static_cast<uint8_t>((ranked() ? 0 : kUnranked) | (died ? kDied : 0)));
    w.u64(seed);
    w.varint(draws);
    w.f64(clock);
    w.f32(timeScale);
    w.varint(static_cast<uint64_t>(start));
    // Stored as a length, so a run from step 120 to step 720 writes 600, and decode() adds the
    // start back.
    w.varint(static_cast<uint64_t>(end - start));
    w.varint(static_cast<uint64_t>(score));
    w.varint(changes.size());
    int64_t last = 0;
    // Each step is written relative to the change before it, the first relative to 0. Changes at
    // steps 50, 50 and 80 are written as 50, 0 and 30.
    for (const Change& c : changes) {
        w.varint(static_cast<uint64_t>(c.step - last));
        last = c.step;
        w.u8(static_cast<uint8_t>(c.rule));
        if (c.rule == Rule::JumpPower) {
            w.varint(zigzag(static_cast<int32_t>(c.value)));
        } else {
            w.f32(static_cast<float>(c.value));
        }
    }
    w.varint(jumps.size());
    int64_t prev = start;
    for (const int64_t j : jumps) {
        w.varint(static_cast<uint64_t>(j - prev));
        prev = j;
    }
    // The buffer is a member of a local object, which a plain return would copy; the move hands it
    // over.
    return std::move(w.out);
}

Replay Replay::decode(std::span<const uint8_t> bytes) {
    if (bytes.size() > protocol::kMaxReplayBytes)
        fail("over-long: " + std::to_string(bytes.size()) + " bytes; a replay is at most " +
             std::to_string(protocol::kMaxReplayBytes));
    Reader in(bytes);
    // The length is tested first so that memcmp never reads past the end of a short input.
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        fail("not a Vantrel replay (it does not start with VRPL)");
    in.text(sizeof kMagic, "the magic");
    const uint64_t version = in.varint("the format version");
    if (version != kFormatVersion)
        fail("replay format " + std::to_string(version) + "; this game plays format " + std::to_string(kFormatVersion));
    Replay r;
    const auto versionBytes = static_cast<size_t>(in.bounded("the game version's length", kMaxGameVersionBytes));
    r.gameVersion = in.text(versionBytes, "the game version");
    const uint8_t flags = in.u8("the flags");
    if (flags & ~(kUnranked | kDied)) fail("unknown flags");
    r.died = (flags & kDied) != 0;
    r.seed = in.u64("the seed");
    r.draws = in.varint("the random source's draws");
    r.clock = in.f64("the game clock");
    r.timeScale = in.f32("the time scale");
    const int64_t maxSteps = protocol::kMaxReplaySteps;
    r.start = in.bounded("the start step", static_cast<uint64_t>(maxSteps));
    // The limit shrinks by the start already read, so the sum can neither pass maxSteps nor
    // overflow. The change and jump steps below are bounded in the same way against their running
    // step.
    r.end = r.start + in.bounded("the run's length in steps", static_cast<uint64_t>(maxSteps - r.start));
    r.score = static_cast<int32_t>(in.bounded("the score", INT32_MAX));
    // A change takes three bytes at least and a jump one: a count larger than what is left is
    // refused before any room is made for it.
    const auto changes = static_cast<size_t>(in.bounded("the count of rule changes", kMaxChanges));
    if (changes > in.left() / 3) fail("truncated: the file ends inside the rule changes");
    r.changes.reserve(changes);
    int64_t step = 0;
    for (size_t i = 0; i < changes; ++i) {
        step += in.bounded("a rule change's step", static_cast<uint64_t>(maxSteps - step));
        Change c;
        c.step = step;
        const uint8_t rule = in.u8("a rule change");
        // Tested before the cast, so the enum only ever holds a named rule and the branch below
        // can tell how the value is encoded.
        if (rule < 1 || rule > 3) fail("change " + std::to_string(i + 1) + " changes an unknown rule");
        c.rule = static_cast<Rule>(rule);
        if (c.rule == Rule::JumpPower) {
            c.value = unzigzag(static_cast<uint32_t>(in.bounded("a jump power", 0xFFFFFFFFull)));
        } else {
            c.value = in.f32("a rule change's value");
        }
        r.changes.push_back(c);
    }
    const auto jumps = static_cast<size_t>(in.bounded("the count of jumps", static_cast<uint64_t>(maxSteps)));
    if (jumps > in.left()) fail("truncated: the file ends inside the jumps");
    r.jumps.reserve(jumps);
    int64_t at = r.start;
    for (size_t i = 0; i < jumps; ++i) {
        const int64_t delta = in.bounded("a jump's step", static_cast<uint64_t>(maxSteps - at));
        if (delta == 0)
            fail("steps out of order: jump " + std::to_string(i + 1) + " is not after the step before it");
        at += delta;
        r.jumps.push_back(at);
    }
    if (in.left() != 0) fail("over-long: " + std::to_string(in.left()) + " bytes after the replay's end");
    // Catches what the separate reads cannot: unprintable version characters, a clock or scale out
    // of range, a score above the run's length, and changes or jumps past its end.
    check(r);
    // The flag repeats what ranked() works out from the changes and the load's time scale, so the
    // two have to agree. A file flagged ranked with a time scale of 0.5 is refused even when it
    // lists no changes.
    if (((flags & kUnranked) != 0) != !r.ranked())
        fail(r.ranked() ? "marked unranked, yet its rules were never changed"
                        : "marked ranked, yet the tuning panel changed its rules");
    return r;
}

}  // namespace vantrel
