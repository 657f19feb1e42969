#pragma once
// What the engine asks of the machine it runs on. The desktop answers through SDL (engine/desktop);
// headless runs and tests use the null twins (engine/null), which open nothing.
#include <string>

namespace engine {

class Engine;

// Where frames come from: a window with real time, or the headless fixed 1/60 s.
class Platform {
public:
    virtual ~Platform() = default;
    virtual void pollEvents(Engine& engine) = 0;
    // Unscaled seconds this frame covers.
    virtual double frameDelta(Engine& engine) = 0;
    // True when frameDelta is the real time that passed (a window): the engine then turns it
    // into whole simulation steps. False: each frame is one step of frameDelta (headless).
    virtual bool realTime() const { return false; }
    virtual void present(Engine& /*engine*/) {}
};

// The system clipboard. False when the text did not reach it (no desktop clipboard there).
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual bool setText(const std::string& text) = 0;
};

}  // namespace engine
