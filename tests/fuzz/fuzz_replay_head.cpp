// The server's quick read of a replay's head, against the game's own reader of the whole file:
// whatever the game reads, the head reads with the same values, and whatever the head refuses,
// the game refuses too. So the server never turns away a replay the verifier would play, and
// never lets through, on the head's word, one that the verifier could not even read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "protocol/Wire.h"
#include "server/verify/ReplayHeader.h"
#include "src/replay/Replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using vantrel::Replay;
    using vantrel::server::ReplayHeader;
    const std::span<const uint8_t> bytes(data, size);
    std::optional<Replay> whole;
    try {
        whole = Replay::decode(bytes);
    } catch (const vantrel::ReplayError&) {
    }
    std::optional<ReplayHeader> head;
    try {
        head = ReplayHeader::read(bytes, vantrel::protocol::kMaxReplaySteps);
    } catch (const vantrel::server::ReplayHeaderError&) {
    }
    if (!whole) return 0;
    if (!head) std::abort();  // refused what the game plays
    if (head->format != Replay::kFormatVersion || head->gameVersion != whole->gameVersion ||
        head->unranked == whole->ranked() || head->died != whole->died || head->start != whole->start ||
        head->start + head->length != whole->end || head->score != whole->score)
        std::abort();  // read another run than the game does
    return 0;
}
