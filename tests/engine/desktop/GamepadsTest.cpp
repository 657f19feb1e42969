/*
 * Feeds SDL controller events to a Gamepads object and checks what arrives in Input. Three tests
 * fill the events in by hand, so they need no device; the last attaches a virtual controller and
 * drains SDL's own queue. What handle() returns tells whether the event belonged to a controller,
 * which is a separate question from whether Input changed. Input keeps a press as a one-frame edge
 * and as a hold, and the tests read both.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/desktop/Gamepads.h"

using engine::Input;
using engine::PadButton;

namespace {

// The state follows from the type: SDL_CONTROLLERBUTTONDOWN gives SDL_PRESSED, whatever else is
// passed gives SDL_RELEASED. The controller id is fixed at 0, the same id the removal event
// further down carries.
SDL_Event buttonEvent(Uint32 type, Uint8 button) {
    SDL_Event e{};
    e.type = type;
    e.cbutton.which = 0;
    e.cbutton.button = button;
    e.cbutton.state = type == SDL_CONTROLLERBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

}  // namespace

TEST(Gamepads, ButtonsFeedInputByPosition) {
    struct Case {
        Uint8 sdl;
        PadButton button;
    };
    const Case cases[] = {
        {SDL_CONTROLLER_BUTTON_A, PadButton::South},  {SDL_CONTROLLER_BUTTON_B, PadButton::East},
        {SDL_CONTROLLER_BUTTON_X, PadButton::West},   {SDL_CONTROLLER_BUTTON_Y, PadButton::North},
        {SDL_CONTROLLER_BUTTON_BACK, PadButton::Back}, {SDL_CONTROLLER_BUTTON_START, PadButton::Start},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, PadButton::Up},     {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PadButton::Down},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PadButton::Left}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PadButton::Right},
    };
    engine::Gamepads pads;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.sdl));
        // A new Input for each row, so a button left over from the row before cannot make this one
        // pass.
        Input in;
        EXPECT_TRUE(pads.handle(buttonEvent(SDL_CONTROLLERBUTTONDOWN, c.sdl), in));
        EXPECT_TRUE(in.padButtonDown(c.button));
        EXPECT_TRUE(in.padButtonHeld(c.button));
        // Looks at the other buttons too, so an SDL button that set two of them, or the wrong one,
        // would show.
        for (int b = 0; b < static_cast<int>(PadButton::Count); ++b) {
            if (static_cast<PadButton>(b) != c.button) {
                EXPECT_FALSE(in.padButtonHeld(static_cast<PadButton>(b)));
            }
        }
        in.beginFrame();
        EXPECT_FALSE(in.padButtonDown(c.button)) << "the press is an edge of one frame";
        EXPECT_TRUE(pads.handle(buttonEvent(SDL_CONTROLLERBUTTONUP, c.sdl), in));
        EXPECT_FALSE(in.padButtonHeld(c.button));
    }
}

TEST(Gamepads, OtherButtonsAndEventsLeaveInputAlone) {
    engine::Gamepads pads;
    Input in;
    for (Uint8 b : {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE})
        EXPECT_TRUE(pads.handle(buttonEvent(SDL_CONTROLLERBUTTONDOWN, b), in)) << "a controller's, even unused";
    for (int b = 0; b < static_cast<int>(PadButton::Count); ++b) EXPECT_FALSE(in.padButtonHeld(static_cast<PadButton>(b)));

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_SPACE;
    EXPECT_FALSE(pads.handle(key, in)) << "keys are the window's";
    EXPECT_FALSE(in.keyHeld(engine::Key::Space));
}

TEST(Gamepads, AControllerThatGoesReleasesItsButtonsAndABadOneIsNotKept) {
    engine::LogCapture log;
    engine::Gamepads pads;
    Input in;
    // No controller has been opened here; the press counts by its id alone, and so must the
    // release on removal.
    pads.handle(buttonEvent(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A), in);
    ASSERT_TRUE(in.padButtonHeld(PadButton::South));
    SDL_Event gone{};
    gone.type = SDL_CONTROLLERDEVICEREMOVED;
    gone.cdevice.which = 0;
    EXPECT_TRUE(pads.handle(gone, in));
    EXPECT_FALSE(in.padButtonHeld(PadButton::South)) << "no button stays held on an unplugged controller";

    SDL_Event added{};
    added.type = SDL_CONTROLLERDEVICEADDED;
    // In an added event this field is a device index, while in the removed event above it is an
    // instance id.
    added.cdevice.which = 99;  // no such device
    EXPECT_TRUE(pads.handle(added, in));
    EXPECT_EQ(pads.openCount(), 0u);
    EXPECT_EQ(log.countPrefix("Could not open a game controller: "), 1u);
}

// SDL's virtual controller goes the whole way a plugged-in one does: reported, opened, and its
// button arriving as an event.
TEST(Gamepads, AVirtualControllerIsOpenedAndItsSouthButtonArrives) {
    engine::LogCapture log;
    engine::Gamepads pads;
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    Input in;
    auto pump = [&] {
        // The update turns the virtual button's state into events, which the loop then drains
        // until the queue is empty.
        SDL_JoystickUpdate();
        SDL_Event e;
        while (SDL_PollEvent(&e)) pads.handle(e, in);
    };
    pump();
    ASSERT_EQ(pads.openCount(), 1u);
    EXPECT_EQ(log.countPrefix("Game controller connected: "), 1u);

    // SDL finds a joystick by instance id only once it is open, so this has to follow the pump in
    // which the controller was opened.
    SDL_Joystick* stick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
    ASSERT_NE(stick, nullptr);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
    pump();
    EXPECT_TRUE(in.padButtonDown(PadButton::South));
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, SDL_RELEASED);
    pump();
    EXPECT_FALSE(in.padButtonHeld(PadButton::South));

    SDL_JoystickDetachVirtual(device);
    // The detach reaches the Gamepads object as an event, so the count falls only after this pump.
    pump();
    EXPECT_EQ(pads.openCount(), 0u);
}
