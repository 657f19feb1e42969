#pragma once
// The reply records that both web services share (JSON rules in Json.h).
#include <cstdint>

#include "protocol/Json.h"

namespace vantrel::protocol {

// Base of the replies. Nothing tests `status`; the server sends "OK".
struct BaseServerMessage {
    OptString status;
    template <class V>
    void fields(V& v) {
        v("status", status);
    }
};

struct ServerMessage : BaseServerMessage {
    OptString message;
    template <class V>
    void fields(V& v) {
        BaseServerMessage::fields(v);
        v("message", message);
    }
};

struct ErrorMessage : ServerMessage {
    int32_t code = 0;
    template <class V>
    void fields(V& v) {
        ServerMessage::fields(v);
        v("code", code);
    }
};

// The body of every refused request (a 4xx or 5xx status): why it was refused.
struct RefusalMessage {
    OptString error;
    template <class V>
    void fields(V& v) {
        v("error", error);
    }
};

}  // namespace vantrel::protocol
