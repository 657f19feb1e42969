#pragma once
// The body of a replay post (protocol/Wire.h, kReplayPath): a run's replay file as it is, sent
// with its own content type instead of as a record's JSON.
#include <string>

#include "protocol/Wire.h"

namespace vantrel {

struct ReplayUpload {
    static constexpr const char* kTypeName = "ReplayUpload";
    static constexpr const char* kContentType = protocol::kReplayContentType;
    std::string bytes;
    const std::string& body() const { return bytes; }
};

}  // namespace vantrel
