#pragma once
// The game clock. `time` and `deltaTime` are scaled game time: they stop when timeScale is 0
// and while the application is in the background. Physics steps are always fixedDeltaTime of
// game time; the time scale changes how many steps a frame makes, never their size.
//
// The game advances in simulation steps of 1/60 s of unscaled time, headless and in a window
// alike (see Engine), so everything the game decides depends on steps and presses only.
#include <cstdint>

namespace engine {

struct Time {
    double time = 0;            // scaled seconds since the engine started (read at frame start)
    float deltaTime = 0;        // scaled seconds of this frame
    float unscaledDeltaTime = 0;
    double unscaledTime = 0;
    float timeScale = 1;
    float fixedDeltaTime = 1.0f / 60.0f;
    int64_t frameCount = 0;     // frames headless; steps in a window (frames that draw only add none)
    int64_t stepCount = 0;      // simulation steps run; during a step, the number of the ones before it
    int targetFrameRate = -1;   // -1: platform default
    bool inFrame = false;       // a frame is running (waits begun outside one count from the next frame)
};

}  // namespace engine
