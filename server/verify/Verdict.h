// What a verifier run came to.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel::server {

struct Verdict {
    enum class Kind {
        Scored,     // the replay plays to its recorded end and `score`
        Refused,    // the verifier refused the replay; `reason` says why
        OverLimit,  // the run was cut at its CPU-time or wall-clock limit
        Failed,     // no word on the replay: the verifier could not check it (or the pool stopped)
    };
    Kind kind = Kind::Failed;
    std::int32_t score = 0;
    std::string reason;  // one line, for the client (Refused, OverLimit) or the log (Failed)
};

}  // namespace vantrel::server
