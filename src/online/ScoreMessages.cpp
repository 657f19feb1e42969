#include "src/online/ScoreMessages.h"

#include "src/core/Settings.h"

namespace vantrel {

std::string percentEncode(const std::string& value) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size() * 3);
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (keep) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

std::string SendScore::submissionUrl(const std::string& base, const std::string& uid, const std::string& username,
                                     int32_t score) {
    return base + "/api/score/updatescore?appId=1&uid=" + percentEncode(uid) + "&username=" + percentEncode(username) +
           "&score=" + std::to_string(score);
}

GetTopScore::GetTopScore()
    : url(Settings::instance().scoreServerUrl() + "/api/score/gethigherscore?appId=1&topN=5") {}

}  // namespace vantrel
