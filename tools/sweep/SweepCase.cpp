/*
 * Converts a sweep case to text and back, parsing strictly so that malformed text gives no case at
 * all.
 */
#include "tools/sweep/SweepCase.h"

#include <charconv>

namespace sweep {

namespace {

// The whole string must be consumed, so "12x" fails. A signed T still accepts a minus sign, which
// leaves the caller to reject negatives.
template <class T>
std::optional<T> number(const std::string& s, T max) {
    T v{};
    const char* end = s.data() + s.size();
    const auto [p, ec] = std::from_chars(s.data(), end, v);
    if (s.empty() || ec != std::errc() || p != end || v > max) return std::nullopt;
    return v;
}

}  // namespace

const char* tapName(SweepCase::By by) { return by == SweepCase::By::Click ? "click" : "south"; }

std::string SweepCase::name() const {
    return std::to_string(seed) + ":" + std::to_string(start) + ":" + tapName(tap);
}

std::optional<SweepCase> SweepCase::parse(const std::string& text) {
    const size_t a = text.find(':');
    // A missing first colon makes b npos too, so one test covers both; "12:37:south" gives a = 2,
    // b = 5.
    const size_t b = a == std::string::npos ? a : text.find(':', a + 1);
    if (b == std::string::npos) return std::nullopt;
    SweepCase c;
    const auto seed = number<uint64_t>(text.substr(0, a), UINT64_MAX);
    // A start far past a minute only repeats the phases of the first one.
    const auto start = number<int>(text.substr(a + 1, b - a - 1), 1'000'000);
    // Any third colon stays in this text and fails the tap comparison.
    const std::string tap = text.substr(b + 1);
    if (!seed || !start || *start < 0 || (tap != "click" && tap != "south")) return std::nullopt;
    c.seed = *seed;
    c.start = *start;
    c.tap = tap == "click" ? By::Click : By::PadSouth;
    return c;
}

}  // namespace sweep
