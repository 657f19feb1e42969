/*
 * Refills each key's bucket when allow() is called, from the time since its last refill, so no
 * timer runs; one mutex covers lookup, pruning and spending.
 */
#include "server/http/RateLimiter.h"

#include <algorithm>

namespace vantrel::server {

RateLimiter::RateLimiter(double perSecond, double burst, std::size_t maxKeys)
    : perSecond_(perSecond), burst_(std::max(burst, 1.0)), maxKeys_(std::max<std::size_t>(maxKeys, 1)) {}

bool RateLimiter::allow(std::string_view key, Clock::time_point now) {
    if (perSecond_ <= 0) return true;
    std::lock_guard lock(mutex_);
    auto it = buckets_.find(std::string(key));
    if (it == buckets_.end()) {
        if (buckets_.size() >= maxKeys_) prune(now);
        it = buckets_.emplace(std::string(key), Bucket{burst_, now}).first;
    }
    Bucket& b = it->second;
    const double elapsed = std::chrono::duration<double>(now - b.updated).count();
    if (elapsed > 0) {
        // With 2 tokens a second and a burst of 5, a bucket at 1 after 3 s gets min(5, 1 + 6) = 5.
        b.tokens = std::min(burst_, b.tokens + elapsed * perSecond_);
        b.updated = now;
    }
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

void RateLimiter::prune(Clock::time_point now) {
    std::erase_if(buckets_, [&](const auto& kv) {
        const double elapsed = std::chrono::duration<double>(now - kv.second.updated).count();
        // A refilled bucket equals a new one, which starts at burst_, so dropping it changes no
        // answer.
        return kv.second.tokens + elapsed * perSecond_ >= burst_;
    });
    if (buckets_.size() >= maxKeys_) buckets_.clear();
}

}  // namespace vantrel::server
