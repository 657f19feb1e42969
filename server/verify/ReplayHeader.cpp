/*
 * Parses the front of a replay up to its score and leaves the rest unread. ReplayHeader::read
 * walks the fields in file order through a Reader, whose position moves on with each call, so the
 * calls cannot be reordered. The first fault throws a ReplayHeaderError, and no partial header is
 * returned.
 */
#include "server/verify/ReplayHeader.h"

#include <cstring>

namespace vantrel::server {
namespace {

using Kind = ReplayHeaderError::Kind;

// A cursor over bytes it does not own. at_ never passes the end, since each advance follows
// need().
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> b) : b_(b) {}

    void need(std::size_t n, const char* what) {
        // Subtracting from the size avoids at_ + n, which could wrap for a huge n.
        if (b_.size() - at_ < n) throw ReplayHeaderError(Kind::Malformed, std::string("truncated: it ends inside ") + what);
    }
    std::uint8_t u8(const char* what) {
        need(1, what);
        return b_[at_++];
    }
    void skip(std::size_t n, const char* what) {
        need(n, what);
        at_ += n;
    }
    // Seven bits per byte, lowest first: 0x80 0x12 gives 0 + (18 << 7) = 2304.
    std::uint64_t varint(const char* what) {
        std::uint64_t v = 0;
        for (int shift = 0;; shift += 7) {
            const std::uint8_t byte = u8(what);
            // The tenth byte has room for one bit. A continuation bit there also makes it exceed
            // 1, so the loop ends by then.
            if (shift == 63 && byte > 1) throw ReplayHeaderError(Kind::Malformed, std::string("a number too large in ") + what);
            v |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
            if (!(byte & 0x80)) {
                // A final zero byte adds nothing, so each number has one accepted encoding; zero
                // itself is a lone 0x00.
                if (byte == 0 && shift > 0)
                    throw ReplayHeaderError(Kind::Malformed, std::string("a number not in its shortest form in ") + what);
                return v;
            }
        }
    }
    std::string text(std::size_t n, const char* what) {
        need(n, what);
        std::string s(reinterpret_cast<const char*>(b_.data() + at_), n);
        at_ += n;
        return s;
    }

private:
    std::span<const std::uint8_t> b_;
    std::size_t at_ = 0;
};

constexpr std::uint8_t kUnranked = 1;
constexpr std::uint8_t kDied = 2;

}  // namespace

ReplayHeader ReplayHeader::read(std::span<const std::uint8_t> bytes, std::int64_t maxSteps) {
    static constexpr char kMagic[4] = {'V', 'R', 'P', 'L'};
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        throw ReplayHeaderError(Kind::Malformed, "not a Vantrel replay (it does not start with VRPL)");
    Reader in(bytes);
    in.skip(sizeof kMagic, "the magic");
    ReplayHeader h;
    h.format = in.varint("the format version");
    const std::uint64_t n = in.varint("the game version's length");
    if (n < 1 || n > kMaxGameVersionBytes)
        throw ReplayHeaderError(Kind::Malformed, "a game version of " + std::to_string(n) + " bytes");
    h.gameVersion = in.text(static_cast<std::size_t>(n), "the game version");
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where
    // unsigned, they fail the second.
    for (const char c : h.gameVersion)
        if (c < 0x20 || c > 0x7e) throw ReplayHeaderError(Kind::Malformed, "a game version that is not printable");
    const std::uint8_t flags = in.u8("the flags");
    if (flags & ~(kUnranked | kDied)) throw ReplayHeaderError(Kind::Malformed, "unknown flags");
    h.unranked = (flags & kUnranked) != 0;
    h.died = (flags & kDied) != 0;
    // These four fields are not kept, but must be passed over to reach the start step.
    in.skip(8, "the seed");
    in.varint("the random source's draws");
    in.skip(8, "the game clock");
    in.skip(4, "the time scale");
    const std::uint64_t start = in.varint("the start step");
    const std::uint64_t length = in.varint("the run's length");
    const auto max = static_cast<std::uint64_t>(maxSteps);
    // Written without start + length, which could wrap. With max 100 and start 40, length 60
    // passes and 61 is refused. maxSteps must not be negative, or the cast makes it huge.
    if (start > max || length > max - start)
        throw ReplayHeaderError(Kind::OverLong, "over-long: the run ends after step " + std::to_string(max));
    h.start = static_cast<std::int64_t>(start);
    h.length = static_cast<std::int64_t>(length);
    const std::uint64_t score = in.varint("the score");
    if (score > INT32_MAX) throw ReplayHeaderError(Kind::Malformed, "a score out of range");
    h.score = static_cast<std::int64_t>(score);
    return h;
}

}  // namespace vantrel::server
