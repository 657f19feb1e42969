#pragma once
// The desktop window: portrait, 540x960 by default, resizable, letterboxed; F11 toggles full
// screen. Has the RenderSystem draw at the window's size and presents it (see Presenter), only
// when the picture changed or the window needs it again, and turns SDL
// events into Input (mouse button and touch as one primary pointer, reported once), window
// close into an application quit, and focus loss or minimising into the background. Game
// controllers' buttons arrive as Input's pad buttons (engine/desktop/Gamepads.h). Its frame
// time is real time, which the engine turns into whole simulation steps of 1/60 s.
#include <memory>

#include "engine/Engine.h"

namespace engine {

struct WindowOptions {
    int width = 540;
    int height = 960;
    const char* title = "";
};

// nullptr with one log line when no window can be opened (no display).
std::unique_ptr<Platform> makeWindowPlatform(const WindowOptions& options);

}  // namespace engine
