/*
 * Builds the request headers and the addresses from the constants of Wire.h. A uid or username
 * goes through percentEncode on its way into a query; base, paths, keys and numbers are joined
 * unchanged.
 */
#include "protocol/Wire.h"

namespace vantrel::protocol {

std::vector<std::pair<std::string, std::string>> requestHeaders(const std::string& password) {
    return {
        {"accept", "application/json"},
        {"accept-encoding", "gzip, deflate"},
        {"accept-language", "en-US,en;q=0.8"},
        {"UserName", "Android"},
        {kPasswordHeader, password},
    };
}

std::string percentEncode(std::string_view value) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Three characters for each byte is the worst case, so the appends below need no further
    // allocation.
    out.reserve(value.size() * 3);
    for (const char ch : value) {
        // Where char is signed, byte 0xC3 would be negative, and the shift below would index
        // before the table.
        const auto c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (keep) {
            out += ch;
        } else {
            // High half first: a space, 0x20, gives "%20".
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

std::string topListUrl(const std::string& base) {
    return base + kTopListPath + "?" + kAppIdKey + "=" + std::to_string(kScoreAppId) + "&" + kTopNKey + "=" +
           std::to_string(kTopFive);
}

std::string replayUrl(const std::string& base, const std::string& uid, const std::string& username) {
    return base + kReplayPath + "?" + kAppIdKey + "=" + std::to_string(kScoreAppId) + "&" + kUidKey + "=" +
           percentEncode(uid) + "&" + kUsernameKey + "=" + percentEncode(username);
}

std::string adsListUrl(const std::string& base) {
    return base + kAdsListPath + "?" + kAdsAppIdKey + "=" + std::to_string(kAdsAppId);
}

}  // namespace vantrel::protocol
