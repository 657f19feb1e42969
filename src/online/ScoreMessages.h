#pragma once
// The score server's records (protocol/ScoreMessages.h) under the game's names, and the
// top-list request, whose address comes from the game's settings.
#include <string>

#include "protocol/ScoreMessages.h"
#include "protocol/Wire.h"
#include "src/online/Messages.h"

namespace vantrel {

using protocol::HighscoreBindingModel;
using protocol::HighscoreResponseMessage;
using protocol::percentEncode;
using protocol::SendScore;

// The top-list request: only its address is used.
struct GetTopScore {
    OptString url;
    GetTopScore();
    template <class V>
    void fields(V& v) {
        v("url", url);
    }
};

}  // namespace vantrel
