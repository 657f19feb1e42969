#pragma once
// Puts an engine together: the backend's services, then the systems in the order their frame
// hooks must run (physics, audio, UI, rendering, then the HTTP client, polled once the frame is drawn). The application, the test fixtures and the
// benchmarks all build their engine this way.
#include <string>

#include "engine/Backend.h"
#include "engine/Engine.h"

namespace engine {

class Physics2D;
class AudioSystem;
class UISystem;
class RenderSystem;
namespace net {
class HttpClient;
}

struct Systems {
    Physics2D& physics;
    AudioSystem& audio;
    UISystem& ui;
    RenderSystem& render;
    net::HttpClient& http;
};

// `defaultFont`: the TTF file the UI's labels use.
Systems assemble(Engine& engine, Backend backend, const std::string& defaultFont);

// The same with the null backend and no renderer, for runs nobody watches (replays checked,
// sweeps): a renderer that draws nothing still walks the whole scene each step to move the
// particles, about half of a step's cost, and particles are only looks.
void assembleUndrawn(Engine& engine, const std::string& defaultFont);

}  // namespace engine
