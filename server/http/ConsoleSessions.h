// The operator's sign-in and sessions.
//
// The operator password is compared in constant time, and sign-ins are limited per client
// address whether they succeed or not, so guessing costs time. A session's secret is 256 random
// bits from the OS, handed to the browser in a cookie and never kept: the store keeps a SHA-256
// digest of it with the time of its last use, so every server process of a shared store knows
// the session, and one not used for the idle time is gone. The CSRF token is a second digest of
// the secret, so it needs no keeping either and is the same on every process.
#pragma once

#include "server/http/RateLimiter.h"
#include "server/store/Store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vantrel::server {

class ConsoleSessions {
public:
    // `password` must not be empty. Sign-ins: `rate` per second per address, `burst` at once.
    ConsoleSessions(std::string password, Store& store, std::int64_t idleSeconds, double rate, double burst);

    struct Opened {
        std::string secret;  // for the cookie
        std::string csrf;
    };
    enum class Refused { WrongPassword, TooMany };
    // A new session when `password` is the operator's and `client` has sign-ins left; else why
    // not. Throws StoreError.
    std::variant<Opened, Refused> signIn(std::string_view password, const std::string& client);
    // The CSRF token of the live session `secret` (its last use set to now); empty when there is
    // no such session or it has expired. Throws StoreError.
    std::optional<std::string> check(std::string_view secret);
    void signOut(std::string_view secret);

    std::int64_t idleSeconds() const { return idleSeconds_; }

    // Lower-case hex of SHA-256 of `text`.
    static std::string sha256Hex(std::string_view text);

private:
    static std::string csrfOf(std::string_view secret);
    static std::int64_t now();  // milliseconds since 1970

    const std::string password_;
    Store& store_;
    const std::int64_t idleSeconds_;
    RateLimiter signIns_;
};

}  // namespace vantrel::server
