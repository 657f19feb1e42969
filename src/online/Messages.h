#pragma once
// The request and reply records that both web services share (JSON rules in Json.h).
#include <cstdint>
#include <string>

#include "src/online/Json.h"

namespace vantrel {

// Base of the request records. `domainName` is class-wide, so it is no JSON key: the complete
// address of the ads list, made once, on first use, from the ads server's base address.
struct ClientMessage {
    static const std::string& domainName();
    template <class V>
    void fields(V&) {}
};

// The ads-list request: only its address is used; the record itself is never sent.
struct BannerRequestMessage : ClientMessage {
    OptString url = ClientMessage::domainName();
    template <class V>
    void fields(V& v) {
        ClientMessage::fields(v);
        v("url", url);
    }
};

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

}  // namespace vantrel
