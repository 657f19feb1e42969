#pragma once
// The game clock. `time` and `deltaTime` are scaled game time: they stop when timeScale is 0
// and while the application is in the background. Physics steps are always fixedDeltaTime of
// game time; the time scale changes how many steps a frame makes, never their size.
#include <cstdint>

namespace engine {

struct Time {
    double time = 0;            // scaled seconds since the engine started (read at frame start)
    float deltaTime = 0;        // scaled seconds of this frame
    float unscaledDeltaTime = 0;
    double unscaledTime = 0;
    float timeScale = 1;
    float fixedDeltaTime = 1.0f / 60.0f;
    int64_t frameCount = 0;
    int targetFrameRate = -1;   // -1: platform default
    bool inFrame = false;       // a frame is running (waits begun outside one count from the next frame)
};

}  // namespace engine
