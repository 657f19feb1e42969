/*
 * Opens, checks and ends the operator's sessions. signIn() uses up one of the client's sign-ins,
 * compares the password, draws a secret and has the store keep its digest. check() and signOut()
 * digest the secret they are given to find that session again.
 */
#include "server/http/ConsoleSessions.h"

#include "server/http/Service.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <chrono>
#include <stdexcept>

namespace vantrel::server {
namespace {

std::string hex(const unsigned char* bytes, std::size_t n) {
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out += "0123456789abcdef"[bytes[i] >> 4];
        out += "0123456789abcdef"[bytes[i] & 15];
    }
    return out;
}

// The form hex() gives 32 bytes. Anything else cannot be a secret from signIn() and is turned away
// without asking the store.
bool isHex64(std::string_view s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

ConsoleSessions::ConsoleSessions(std::string password, Store& store, std::int64_t idleSeconds, double rate,
                                 double burst)
    : password_(std::move(password)), store_(store), idleSeconds_(idleSeconds), signIns_(rate, burst) {
    if (password_.empty()) throw std::invalid_argument("the operator password is empty");
}

std::string ConsoleSessions::sha256Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &n, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return hex(digest, n);
}

std::string ConsoleSessions::csrfOf(std::string_view secret) {
    // The prefix makes the token differ from the digest the store keeps, so one cannot be used as
    // the other.
    return sha256Hex("vantrel console csrf\n" + std::string(secret));
}

std::int64_t ConsoleSessions::now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::variant<ConsoleSessions::Opened, ConsoleSessions::Refused> ConsoleSessions::signIn(std::string_view password,
                                                                                        const std::string& client) {
    // Comes before the comparison, so a right password is refused too once the address has no
    // sign-ins left.
    if (!signIns_.allow(client)) return Refused::TooMany;
    if (!sameSecret(password_, password)) return Refused::WrongPassword;
    unsigned char random[32];
    // Fewer bytes than asked for count as failure, since the rest of the buffer would be
    // uninitialised.
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        throw std::runtime_error("no random numbers for a session");
    Opened opened{hex(random, sizeof random), {}};
    opened.csrf = csrfOf(opened.secret);
    store_.openSession(sha256Hex(opened.secret), now());
    return opened;
}

std::optional<std::string> ConsoleSessions::check(std::string_view secret) {
    if (!isHex64(secret)) return std::nullopt;
    // now() is in milliseconds, so the idle time is converted: 1800 s become 1,800,000.
    if (!store_.touchSession(sha256Hex(secret), now(), idleSeconds_ * 1000)) return std::nullopt;
    return csrfOf(secret);
}

void ConsoleSessions::signOut(std::string_view secret) {
    if (isHex64(secret)) store_.closeSession(sha256Hex(secret));
}

}  // namespace vantrel::server
