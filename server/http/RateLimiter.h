// Token buckets keyed by text (an address, a uid): each key may spend `burst` requests at
// once and regains `perSecond` of them every second. A rate of 0 turns the limiter off.
//
// Memory stays bounded: once more than `maxKeys` keys are held, keys whose bucket has filled
// up again (idle ones) are dropped, and if that is not enough the map is cleared, which errs
// on the side of letting requests through.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vantrel::server {

class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    RateLimiter(double perSecond, double burst, std::size_t maxKeys = 100000);

    // Takes one token from `key`'s bucket; false when it is empty.
    bool allow(std::string_view key, Clock::time_point now = Clock::now());

private:
    struct Bucket {
        double tokens;
        Clock::time_point updated;
    };
    void prune(Clock::time_point now);

    double perSecond_;
    double burst_;
    std::size_t maxKeys_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace vantrel::server
