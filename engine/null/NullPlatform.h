#pragma once
// The null twins of the platform: no window, no events, frames of exactly 1/60 s, and no
// system clipboard.
#include "engine/platform/Platform.h"

namespace engine {

class NullPlatform : public Platform {
public:
    void pollEvents(Engine&) override {}
    double frameDelta(Engine&) override { return 1.0 / 60.0; }
};

class NullClipboard : public Clipboard {
public:
    bool setText(const std::string&) override { return false; }
};

}  // namespace engine
