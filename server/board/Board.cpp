#include "server/board/Board.h"

#include <algorithm>
#include <array>
#include <memory>

namespace vantrel::server {
namespace {

bool beats(std::int32_t score, std::int64_t reached, const TopEntry& b) {
    return score != b.score ? score > b.score : reached < b.reached;
}

bool ahead(const TopEntry& a, const TopEntry& b) { return beats(a.score, a.reached, b); }

}  // namespace

void Board::apply(std::string_view uid, std::string_view username, std::int32_t best, std::int64_t reached) {
    apply(PlayerIndex::Key(uid), uid, username, best, reached);
}

void Board::applyAll(std::span<const PlayerRecord> rows) {
    // Far enough ahead for a miss to be served before its row comes up, near enough for the
    // keys to stay in the cache.
    constexpr std::size_t kAhead = 16;
    std::array<PlayerIndex::Key, kAhead> keys;
    const auto prepare = [&](std::size_t i) {
        // In place: a key is some 150 bytes, mostly room for packed digits.
        PlayerIndex::Key& key = *std::construct_at(&keys[i % kAhead], rows[i].uid);
        best_.prefetch(key);
    };
    for (std::size_t i = 0; i < std::min(kAhead, rows.size()); ++i) prepare(i);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PlayerRecord& r = rows[i];
        apply(keys[i % kAhead], r.uid, r.username, r.best, r.reached);
        if (i + kAhead < rows.size()) prepare(i + kAhead);
    }
}

void Board::apply(const PlayerIndex::Key& key, std::string_view uid, std::string_view username, std::int32_t best,
                  std::int64_t reached) {
    auto [stored, isNew] = best_.insert(key, best);
    if (!isNew && stored == kDropped) {
        stored = best;
        isNew = true;
    }
    const bool raised = isNew || best > stored;
    // An equal best may come with an earlier `reached` (rows of other processes arrive in
    // commit order, not in the order their values were handed out): the earlier one counts.
    const bool tied = !isNew && best == stored;
    if (!isNew && raised) {
        counter_.remove(stored);
        stored = best;
    }
    if (raised) counter_.add(best);

    // A new player is not in the kept list; filling a board from the store meets only new ones.
    if (!isNew) {
        auto entry = std::find_if(top_.begin(), top_.end(), [&](const TopEntry& e) { return e.uid == uid; });
        if (entry != top_.end()) {
            entry->username = username;
            if (!raised && !(tied && reached < entry->reached)) return;
            entry->score = best;
            entry->reached = reached;
            // It can only move up.
            std::rotate(std::upper_bound(top_.begin(), entry, *entry, ahead), entry, entry + 1);
            return;
        }
    }
    // A tie from outside the kept list enters when its earlier `reached` puts it there.
    if (!raised && !tied) return;
    if (top_.size() >= kTopCapacity && !beats(best, reached, top_.back())) return;
    TopEntry fresh{std::string(uid), std::string(username), best, reached};
    top_.insert(std::upper_bound(top_.begin(), top_.end(), fresh, ahead), std::move(fresh));
    if (top_.size() > kTopCapacity) top_.pop_back();
}

std::optional<std::int32_t> Board::bestOf(std::string_view uid) const {
    if (const std::int32_t* best = best_.find(uid); best && *best != kDropped) return *best;
    return std::nullopt;
}

bool Board::drop(std::string_view uid) {
    std::int32_t* best = best_.find(uid);
    if (!best || *best == kDropped) return false;
    counter_.remove(*best);
    *best = kDropped;
    std::erase_if(top_, [&](const TopEntry& e) { return e.uid == uid; });
    return true;
}

bool Board::topShort() const {
    return top_.size() < std::min(kTopCapacity, static_cast<std::size_t>(counter_.total()));
}

std::vector<TopEntry> Board::top(std::size_t n) const {
    const auto count = std::min({n, kTopCapacity, top_.size()});
    return {top_.begin(), top_.begin() + static_cast<std::ptrdiff_t>(count)};
}

}  // namespace vantrel::server
