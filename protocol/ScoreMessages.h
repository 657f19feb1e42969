#pragma once
// The score server's records (JSON rules in Json.h): the submission, its reply and the top list.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Json.h"
#include "protocol/Messages.h"

namespace vantrel::protocol {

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

    // The submission address: `base` (scheme and host), the submission path and the query
    // appId, uid, username and score, in this order, the two texts percent-encoded.
    static std::string submissionUrl(const std::string& base, const std::string& uid, const std::string& username,
                                     int32_t score);
};

// The reply to a stored submission: the name as the board keeps it, the player's best after
// this submission, the place of that best and how many players the app has.
struct SendScoreResponseMessage : BaseServerMessage {
    OptString username;
    int32_t best = 0;
    int64_t rank = 0;
    int64_t total = 0;
    template <class V>
    void fields(V& v) {
        BaseServerMessage::fields(v);
        v("username", username);
        v("best", best);
        v("rank", rank);
        v("total", total);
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

// The top list as the game reads it.
struct HighscoreResponseMessage {
    std::vector<HighscoreBindingModel> highscore;
    template <class V>
    void fields(V& v) {
        v("highscore", highscore);
    }
};

// The top list as the server writes it: also the place that the asked score would take (only
// when the request gave a score) and how many players the app has. The game reads it as its
// base and skips the two.
struct RankedHighscoreResponseMessage : HighscoreResponseMessage {
    std::optional<int64_t> rank;
    int64_t total = 0;
    template <class V>
    void fields(V& v) {
        HighscoreResponseMessage::fields(v);
        v("rank", rank, omitWhenAbsent);
        v("total", total);
    }
};

}  // namespace vantrel::protocol
