/*
 * Joins the address of a score submission, escaping the two texts so that an "&" or "=" inside a
 * name cannot start another query key.
 */
#include "protocol/ScoreMessages.h"

#include "protocol/Wire.h"

namespace vantrel::protocol {

std::string SendScore::submissionUrl(const std::string& base, const std::string& uid, const std::string& username,
                                     int32_t score) {
    return base + kSubmitScorePath + "?" + kAppIdKey + "=" + std::to_string(kScoreAppId) + "&" + kUidKey + "=" +
           percentEncode(uid) + "&" + kUsernameKey + "=" + percentEncode(username) + "&" + kScoreKey + "=" +
           std::to_string(score);
}

}  // namespace vantrel::protocol
