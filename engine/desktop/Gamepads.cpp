/*
 * Turns SDL controller events into button presses and releases on Input. Device events keep the
 * map of open controllers current, and button events are translated by a fixed table. Handles are
 * owned here: each one kept in the map is closed on removal or in the destructor.
 */
#include "engine/desktop/Gamepads.h"

#include <SDL.h>

#include <optional>
#include <string>

#include "engine/core/Log.h"

namespace engine {

namespace {

// Maps SDL's button names to positions, so A is South whatever the pad prints on it. Buttons
// without a case, such as the shoulders, give nullopt.
std::optional<PadButton> padButtonFor(Uint8 button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A: return PadButton::South;
        case SDL_CONTROLLER_BUTTON_B: return PadButton::East;
        case SDL_CONTROLLER_BUTTON_X: return PadButton::West;
        case SDL_CONTROLLER_BUTTON_Y: return PadButton::North;
        case SDL_CONTROLLER_BUTTON_BACK: return PadButton::Back;
        case SDL_CONTROLLER_BUTTON_START: return PadButton::Start;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return PadButton::Up;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PadButton::Down;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PadButton::Left;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PadButton::Right;
        default: return std::nullopt;
    }
}

}  // namespace

Gamepads::Gamepads() {
    // Remembered because SDL counts subsystem starts: the destructor may only undo one that
    // succeeded.
    started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!started_) log(std::string("Game controllers are not available: ") + SDL_GetError());
}

Gamepads::~Gamepads() {
    // Controllers are closed while the subsystem that owns them is still running.
    for (auto& [id, pad] : open_) SDL_GameControllerClose(pad);
    open_.clear();
    if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool Gamepads::handle(const SDL_Event& e, Input& in) {
    switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED: {
            // `which` is a device index here, an instance id in every other controller event.
            SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which);
            if (!pad) {
                log(std::string("Could not open a game controller: ") + SDL_GetError());
                return true;
            }
            // The instance id stays with the controller while it is connected, and removal events
            // carry it, so it is the map's key.
            const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
            if (!open_.emplace(id, pad).second) {
                SDL_GameControllerClose(pad);  // already open: SDL counts opens, so this one goes
                return true;
            }
            const char* name = SDL_GameControllerName(pad);
            // SDL may return null for the name, which must not reach std::string.
            log(std::string("Game controller connected: ") + (name ? name : "unnamed"));
            return true;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            // An id that was never opened, or is already closed, is passed over here.
            if (auto it = open_.find(e.cdevice.which); it != open_.end()) {
                SDL_GameControllerClose(it->second);
                open_.erase(it);
            }
            // A button held on a controller that went away would otherwise stay down forever.
            for (int b = 0; b < static_cast<int>(PadButton::Count); ++b)
                in.releasePadButton(static_cast<PadButton>(b));
            return true;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const std::optional<PadButton> b = padButtonFor(e.cbutton.button);
            // Still reported as handled: it is a controller's event, just one with no button in
            // Input.
            if (!b) return true;
            if (e.type == SDL_CONTROLLERBUTTONDOWN) in.pressPadButton(*b);
            else in.releasePadButton(*b);
            return true;
        }
        // Stick and trigger motion ends up here too, and is left to the caller like any unrelated
        // event.
        default: return false;
    }
}

}  // namespace engine
