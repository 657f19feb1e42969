#pragma once
// The score server's records (JSON rules in Json.h) and the addresses of its two requests.
#include <cstdint>
#include <string>
#include <vector>

#include "src/online/Json.h"

namespace vantrel {

// The score submission; its JSON is the body of the request.
struct SendScore {
    static constexpr const char* kTypeName = "SendScore";
    OptString uid;
    OptString username;
    int32_t score = 0;
    OptString url;
    template <class V>
    void fields(V& v) {
        v("uid", uid);
        v("username", username);
        v("score", score);
        v("url", url);
    }

    // The submission address: the score server, "/api/score/updatescore" and the query
    // appId=1, uid, username and score, the two texts percent-encoded.
    static std::string submissionUrl(const std::string& base, const std::string& uid, const std::string& username,
                                     int32_t score);
};

// The top-list request: only its address is used.
struct GetTopScore {
    OptString url;
    GetTopScore();
    template <class V>
    void fields(V& v) {
        v("url", url);
    }
};

struct HighscoreBindingModel {
    OptString username;
    int32_t score = 0;
    template <class V>
    void fields(V& v) {
        v("username", username);
        v("score", score);
    }
};

struct HighscoreResponseMessage {
    std::vector<HighscoreBindingModel> highscore;
    template <class V>
    void fields(V& v) {
        v("highscore", highscore);
    }
};

// A query value: the UTF-8 bytes, with ASCII letters, digits and - . _ ~ kept and every other
// byte written as "%" and two upper-case hexadecimal digits.
std::string percentEncode(const std::string& value);

}  // namespace vantrel
