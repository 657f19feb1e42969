#pragma once
// Game controllers through SDL's game controller interface: each is opened when SDL reports it
// (those present at start are reported too) and closed when it goes, and their buttons feed
// Input by position. The sticks and triggers are not read: the game is one button.
#include <map>

#include "engine/input/Input.h"

union SDL_Event;
struct _SDL_GameController;

namespace engine {

class Gamepads {
public:
    Gamepads();  // starts SDL's controller subsystem; without it no controller is seen
    ~Gamepads();
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    // Feeds a controller's event into `in`; false for any other event.
    bool handle(const SDL_Event& e, Input& in);
    size_t openCount() const { return open_.size(); }

private:
    bool started_ = false;
    std::map<int, _SDL_GameController*> open_;  // by joystick instance id
};

}  // namespace engine
