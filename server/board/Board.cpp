#include "server/board/Board.h"

#include <algorithm>

namespace vantrel::server {
namespace {

bool ahead(const TopEntry& a, const TopEntry& b) {
    return a.score != b.score ? a.score > b.score : a.reached < b.reached;
}

}  // namespace

void Board::apply(const PlayerRecord& row) {
    auto [it, isNew] = best_.try_emplace(row.uid, row.best);
    const bool raised = isNew || row.best > it->second;
    // An equal best may come with an earlier `reached` (rows of other processes arrive in
    // commit order, not in the order their values were handed out): the earlier one counts.
    const bool tied = !isNew && row.best == it->second;
    if (!isNew && raised) {
        counter_.remove(it->second);
        it->second = row.best;
    }
    if (raised) counter_.add(row.best);

    auto entry = std::find_if(top_.begin(), top_.end(), [&](const TopEntry& e) { return e.uid == row.uid; });
    if (entry != top_.end()) {
        entry->username = row.username;
        if (!raised && !(tied && row.reached < entry->reached)) return;
        entry->score = row.best;
        entry->reached = row.reached;
        // It can only move up.
        std::rotate(std::upper_bound(top_.begin(), entry, *entry, ahead), entry, entry + 1);
        return;
    }
    // A tie from outside the kept list enters when its earlier `reached` puts it there.
    if (!raised && !tied) return;
    TopEntry fresh{row.uid, row.username, row.best, row.reached};
    if (top_.size() >= kTopCapacity && !ahead(fresh, top_.back())) return;
    top_.insert(std::upper_bound(top_.begin(), top_.end(), fresh, ahead), std::move(fresh));
    if (top_.size() > kTopCapacity) top_.pop_back();
}

std::optional<std::int32_t> Board::bestOf(std::string_view uid) const {
    if (auto it = best_.find(uid); it != best_.end()) return it->second;
    return std::nullopt;
}

std::vector<TopEntry> Board::top(std::size_t n) const {
    const auto count = std::min({n, kTopCapacity, top_.size()});
    return {top_.begin(), top_.begin() + static_cast<std::ptrdiff_t>(count)};
}

}  // namespace vantrel::server
