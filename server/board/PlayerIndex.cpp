/*
 * Turns a uid into a Key, probes a table of hash-and-place slots with it, and reads a record only
 * when the hash half of a slot agrees. Adding a player grows the table first, then probes, appends
 * the record and fills the slot. The capacity starts at 16 and only doubles, because probes wrap
 * with a mask and need a power of two. Nothing here locks, so callers must keep an insert apart
 * from other calls.
 */
#include "server/board/PlayerIndex.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>

#include <sys/mman.h>

namespace vantrel::server {
namespace {

constexpr std::size_t kBlockBits = 21;
constexpr std::size_t kBlockBytes = std::size_t{1} << kBlockBits;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// A record: the best (4 bytes), the header (2), the uid's bytes, padding to a multiple of 4.
constexpr std::size_t kBestBytes = 4;
constexpr std::size_t kHeaderBytes = 2;
// The header's top bit is free for this flag because a length is at most 32767.
constexpr std::uint16_t kPacked = 0x8000;

// A lower-case hex digit's value; 0x80 for anything else.
constexpr std::array<unsigned char, 256> kHexValue = [] {
    std::array<unsigned char, 256> t{};
    t.fill(0x80);
    for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) t[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c - 'a' + 10);
    return t;
}();

std::size_t padded(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

}  // namespace

void PlayerIndex::Release::operator()(void* p) const { std::free(p); }

// The memory comes back uninitialised, so callers fill what they read. std::aligned_alloc wants a
// size that is a multiple of the alignment, hence the rounding up for large arrays.
template <typename T>
PlayerIndex::Pages<T> PlayerIndex::allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kHugePage) {
        void* p = std::malloc(bytes);
        if (!p) throw std::bad_alloc();
        return Pages<T>(static_cast<T*>(p));
    }
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (!p) throw std::bad_alloc();
    ::madvise(p, rounded, MADV_HUGEPAGE);  // advice only: without it the pages are small
    return Pages<T>(static_cast<T*>(p));
}

PlayerIndex::Key::Key(std::string_view uid) : uid_(uid) {
    if (uid.size() > kMaxUidBytes) throw std::length_error("a uid longer than 32767 bytes");
    bool hex = !uid.empty() && uid.size() % 2 == 0 && uid.size() <= kMaxPackedDigits;
    if (hex) {
        unsigned char bad = 0;
        for (std::size_t i = 0; i < uid.size(); i += 2) {
            const unsigned char high = kHexValue[static_cast<unsigned char>(uid[i])];
            const unsigned char low = kHexValue[static_cast<unsigned char>(uid[i + 1])];
            // Gathers the 0x80 marks of all digits, so one test after the loop decides. With a bad
            // digit the packed bytes are meaningless, but the header then selects the plain text.
            bad |= high | low;
            packed_[i / 2] = static_cast<unsigned char>(high << 4 | (low & 0x0F));
        }
        hex = (bad & 0x80) == 0;
    }
    // Must be set before bytes() is called below, which picks the packed or plain form by it. The
    // uid "0a1f" packs to the bytes 0x0A 0x1F with header 0x8002.
    header_ = static_cast<std::uint16_t>(hex ? (uid.size() / 2) | kPacked : uid.size());
    // A packed uid and a plain one of the same bytes are different players.
    const std::uint64_t h = std::hash<std::string_view>{}(bytes()) ^ (hex ? 0x9E3779B97F4A7C15u : 0u);
    hash_ = static_cast<std::uint32_t>(h ^ (h >> 32));
}

std::string_view PlayerIndex::Key::bytes() const {
    if (header_ & kPacked) return {reinterpret_cast<const char*>(packed_), header_ & 0x7FFFu};
    return uid_;
}

void PlayerIndex::reserve(std::size_t players) {
    std::size_t capacity = std::max<std::size_t>(capacity_, 16);
    while (players * 5 > capacity * 4) capacity *= 2;  // at most 80% full
    if (capacity > capacity_) rehash(capacity);
}

const std::int32_t* PlayerIndex::find(std::string_view uid) const {
    if (size_ == 0 || uid.size() > kMaxUidBytes) return nullptr;
    const Found f = locate(Key(uid));
    return f.present ? std::launder(reinterpret_cast<const std::int32_t*>(record(slots_[f.slot]))) : nullptr;
}

std::pair<std::int32_t&, bool> PlayerIndex::insert(const Key& key, std::int32_t best) {
    // Growing comes before locate, as a rehash moves slots and would make a found index stale.
    // With 16 slots the 13th player triggers it: 13 * 5 = 65 exceeds 16 * 4 = 64.
    if ((size_ + 1) * 5 > capacity_ * 4) rehash(std::max<std::size_t>(capacity_ * 2, 16));
    const Found f = locate(key);
    if (!f.present) {
        slots_[f.slot] = std::uint64_t{key.hash()} << 32 | append(key, best);
        ++size_;
    }
    return {*std::launder(reinterpret_cast<std::int32_t*>(record(slots_[f.slot]))), !f.present};
}

void PlayerIndex::prefetch(const Key& key) const {
    if (capacity_ > 0) __builtin_prefetch(&slots_[key.hash() & (capacity_ - 1)]);
}

std::size_t PlayerIndex::memoryBytes() const {
    return capacity_ * sizeof(std::uint64_t) + blocks_.size() * kBlockBytes;
}

PlayerIndex::Found PlayerIndex::locate(const Key& key) const {
    const std::size_t mask = capacity_ - 1;
    const std::string_view bytes = key.bytes();
    // Linear probing ends because the table is at most 80% full, so an empty slot always turns up;
    // with no table at all it must not be called.
    for (std::size_t i = key.hash() & mask;; i = (i + 1) & mask) {
        const std::uint64_t s = slots_[i];
        if (s == 0) return {i, false};
        if (static_cast<std::uint32_t>(s >> 32) != key.hash()) continue;
        const unsigned char* r = record(s);
        std::uint16_t header = 0;
        std::memcpy(&header, r + kBestBytes, kHeaderBytes);
        // Equal headers mean equal length and form, so the comparison stays inside the record and
        // a packed uid never matches a plain one.
        if (header == key.header() && std::memcmp(r + kBestBytes + kHeaderBytes, bytes.data(), bytes.size()) == 0)
            return {i, true};
    }
}

unsigned char* PlayerIndex::record(std::uint64_t slot) const {
    // Places count from 1, so that a filled slot is never 0 even when its hash is. Place 7 is byte
    // (7 - 1) * 4 = 24 of the arena.
    const std::size_t offset = (static_cast<std::size_t>(slot & 0xFFFFFFFFu) - 1) * 4;
    return blocks_[offset >> kBlockBits].get() + (offset & (kBlockBytes - 1));
}

std::uint32_t PlayerIndex::append(const Key& key, std::int32_t best) {
    const std::string_view bytes = key.bytes();
    const std::uint16_t header = key.header();
    // A 32-digit hex uid takes 4 + 2 + 16 = 22 bytes, padded to 24. The padding keeps the next
    // record's best aligned and its offset divisible by 4.
    const std::size_t size = padded(kBestBytes + kHeaderBytes + bytes.size());
    // A record never straddles two blocks; one that does not fit starts a new block and leaves the
    // old tail unused.
    if (blocks_.empty() || lastBlockUsed_ + size > kBlockBytes) {
        // A record's place counts units of 4 bytes in 32 bits: 16 GiB of records, some
        // 700 million players of the game.
        if ((blocks_.size() + 1) * (kBlockBytes / 4) > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("the board holds as many players as it can");
        blocks_.push_back(allocate<unsigned char>(kBlockBytes));
        lastBlockUsed_ = 0;
    }
    const std::size_t offset = (blocks_.size() - 1) * kBlockBytes + lastBlockUsed_;
    unsigned char* r = blocks_.back().get() + lastBlockUsed_;
    new (r) std::int32_t(best);
    std::memcpy(r + kBestBytes, &header, kHeaderBytes);
    std::memcpy(r + kBestBytes + kHeaderBytes, bytes.data(), bytes.size());
    std::memset(r + kBestBytes + kHeaderBytes + bytes.size(), 0, size - kBestBytes - kHeaderBytes - bytes.size());
    lastBlockUsed_ += size;
    return static_cast<std::uint32_t>(offset / 4 + 1);
}

void PlayerIndex::rehash(std::size_t capacity) {
    Pages<std::uint64_t> fresh = allocate<std::uint64_t>(capacity);
    std::fill_n(fresh.get(), capacity, 0);
    const std::size_t mask = capacity - 1;
    for (std::size_t k = 0; k < capacity_; ++k) {
        const std::uint64_t s = slots_[k];
        if (s == 0) continue;
        // The slot carries its own hash, and entries are already distinct, so the first empty slot
        // will do without comparing uids.
        std::size_t i = (s >> 32) & mask;
        while (fresh[i] != 0) i = (i + 1) & mask;
        fresh[i] = s;
    }
    // The old table is replaced only once the new one is full, so a failed allocation leaves the
    // index as it was.
    slots_ = std::move(fresh);
    capacity_ = capacity;
}

}  // namespace vantrel::server
