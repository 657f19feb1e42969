#pragma once
// The game's side of the wire contract: the records and JSON mapping that the game and the
// server share (protocol/), under the game's own names, and the ads-list request, whose address
// comes from the game's settings.
#include <string>

#include "protocol/Json.h"
#include "protocol/Messages.h"

namespace vantrel {

using protocol::Json;
using protocol::JsonError;
using protocol::OptString;

using protocol::BaseServerMessage;
using protocol::ErrorMessage;
using protocol::ServerMessage;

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

}  // namespace vantrel
