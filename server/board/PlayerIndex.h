// Every player's best on one board, found by uid, in as little memory as a board of ten million
// players allows.
//
// A player is one record in an arena of 1 MiB blocks: the best, a two-byte header and the uid's
// bytes, padded to four. A uid of lower-case hex digits (the game's are 32) is kept packed, two
// digits a byte; anything else as it is. An open-addressing table of 8-byte slots (32 bits of
// the uid's hash and the record's place) finds the record, mostly without reading any record but
// the one it wants. Records never move, so growing the table reads no record at all, and a best
// is changed in place.
//
// Players are never taken out: a board only gains players while the server runs. (A board that
// drops a player keeps the record and marks its best; see Board.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::server {

class PlayerIndex {
public:
    // The longest uid kept; the server accepts 128 bytes, a store row may hold more.
    static constexpr std::size_t kMaxUidBytes = 32767;

    // A uid in the form the index keeps, with its hash. It refers to the uid's text, which must
    // outlive it. Throws std::length_error for a uid over kMaxUidBytes.
    class Key {
    public:
        Key() = default;
        explicit Key(std::string_view uid);
        std::string_view bytes() const;
        std::uint16_t header() const { return header_; }
        std::uint32_t hash() const { return hash_; }

    private:
        static constexpr std::size_t kMaxPackedDigits = 256;
        std::string_view uid_;
        std::uint16_t header_ = 0;  // the length of bytes(), plus a flag when packed
        std::uint32_t hash_ = 0;
        unsigned char packed_[kMaxPackedDigits / 2];  // only the first bytes().size() are set
    };

    PlayerIndex() = default;
    PlayerIndex(const PlayerIndex&) = delete;
    PlayerIndex& operator=(const PlayerIndex&) = delete;

    // Makes room for `players` in all, so that reaching that many grows nothing.
    void reserve(std::size_t players);

    // The best of `uid`, or null when it is not on the board.
    const std::int32_t* find(std::string_view uid) const;
    std::int32_t* find(std::string_view uid) {
        return const_cast<std::int32_t*>(static_cast<const PlayerIndex&>(*this).find(uid));
    }

    // The best of the key's uid, added with `best` when it is new (then `.second` is true). The
    // reference stays valid as long as the index.
    std::pair<std::int32_t&, bool> insert(const Key& key, std::int32_t best);

    // Asks the memory for where `key` would be found, so that an insert of it a little later
    // does not wait for it: a run of inserts then costs about one wait, not one each.
    void prefetch(const Key& key) const;

    std::size_t size() const { return size_; }
    // Bytes held by the table and the arena.
    std::size_t memoryBytes() const;

private:
    struct Found {
        std::size_t slot;
        bool present;
    };

    Found locate(const Key& key) const;
    unsigned char* record(std::uint64_t slot) const;
    std::uint32_t append(const Key& key, std::int32_t best);  // the new record's place
    void rehash(std::size_t capacity);

    // Memory of large, randomly read arrays, in huge pages where the system gives them: a lookup
    // then costs one cache miss, not also a miss of the page table.
    struct Release {
        void operator()(void* p) const;
    };
    template <typename T>
    using Pages = std::unique_ptr<T[], Release>;
    template <typename T>
    static Pages<T> allocate(std::size_t n);

    Pages<std::uint64_t> slots_;  // 0: empty; else hash << 32 | (record offset / 4 + 1)
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    std::vector<Pages<unsigned char>> blocks_;
    std::size_t lastBlockUsed_ = 0;
};

}  // namespace vantrel::server
