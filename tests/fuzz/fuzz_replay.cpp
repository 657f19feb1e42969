// A replay file, read as a verifier reads what a player posted: anything it accepts must write
// back to the very same bytes (each number has one form) and read again to the same record.
#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

#include "src/replay/Replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    vantrel::Replay r;
    try {
        r = vantrel::Replay::decode(bytes);
    } catch (const vantrel::ReplayError&) {
        return 0;
    }
    const std::vector<uint8_t> again = r.encode();
    if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end())) std::abort();
    if (!(vantrel::Replay::decode(again) == r)) std::abort();
    return 0;
}
