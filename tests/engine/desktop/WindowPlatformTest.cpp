// The window draws the frame at the size it shows it. Runs on SDL's dummy video driver, whose
// windows have a plain pixel surface like a desktop's.
#include <SDL.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/desktop/WindowPlatform.h"
#include "tests/support/EngineFixture.h"

using namespace engine;

class WindowFrame : public testsupport::EngineTest {};

TEST_F(WindowFrame, FrameIsDrawnAtTheLetterboxedWindowSizeAndReadAtTheReference) {
    if (const char* d = std::getenv("SDL_VIDEODRIVER"); !d || std::string(d) != "dummy")
        GTEST_SKIP() << "needs SDL's dummy video driver";
    auto& rs = eng().addSystem(std::make_unique<RenderSystem>());
    scene().createObject("Main Camera").addComponent<Camera>().backgroundColor = {0, 0.5f, 0, 1};
    struct Case {
        int winW, winH, frameW, frameH;
    } cases[] = {
        {540, 960, 540, 960},    // the default window
        {1000, 960, 540, 960},   // wider: bars at the sides, the height decides
        {270, 600, 270, 480},    // taller: bars above and below
        {1080, 1920, 1080, 1920},
    };
    for (const Case& c : cases) {
        auto window = makeWindowPlatform({c.winW, c.winH, "test"});
        ASSERT_NE(window, nullptr);
        eng().setPlatform(std::move(window));
        frames(2);  // the second frame is unchanged: nothing is drawn or presented again
        EXPECT_EQ(rs.frameWidth(), c.frameW) << c.winW << "x" << c.winH;
        EXPECT_EQ(rs.frameHeight(), c.frameH) << c.winW << "x" << c.winH;
        const TexturePtr shot = rs.readPixels({0, 0, 1080, 1920});
        EXPECT_EQ(shot->width(), 1080);
        EXPECT_NEAR(rs.pixelAt(540, 960).g, 0.5f, 0.01f);
    }
}

// The keys the game reads, as the window hears them; a phone's Back key is Escape.
TEST_F(WindowFrame, KeysArriveAsTheGameNamesThem) {
    if (const char* d = std::getenv("SDL_VIDEODRIVER"); !d || std::string(d) != "dummy")
        GTEST_SKIP() << "needs SDL's dummy video driver";
    auto window = makeWindowPlatform({540, 960, "test"});
    ASSERT_NE(window, nullptr);
    eng().setPlatform(std::move(window));
    struct Case {
        SDL_Keycode sym;
        Key key;
    } cases[] = {
        {SDLK_UP, Key::Up},         {SDLK_DOWN, Key::Down},     {SDLK_LEFT, Key::Left},   {SDLK_RIGHT, Key::Right},
        {SDLK_RETURN, Key::Enter},  {SDLK_KP_ENTER, Key::Enter}, {SDLK_SPACE, Key::Space}, {SDLK_ESCAPE, Key::Escape},
        {SDLK_AC_BACK, Key::Escape}, {SDLK_F2, Key::F2},
    };
    // The press reaches the first simulation step after the window hears it; a frame of real
    // time may run no step, so frames go on until one has.
    const Case* current = nullptr;
    bool stepSawDown = false;
    eng().addFrameHook([&](Engine& e) { stepSawDown = stepSawDown || (current && e.input().keyDown(current->key)); });
    for (const Case& c : cases) {
        current = &c;
        for (const Uint32 type : {Uint32{SDL_KEYDOWN}, Uint32{SDL_KEYUP}}) {
            SDL_Event e{};
            e.type = type;
            e.key.keysym.sym = c.sym;
            ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
            stepSawDown = false;
            const int64_t steps = eng().time().stepCount;
            for (int i = 0; i < 100 && eng().time().stepCount == steps; ++i) frames(1);
            EXPECT_EQ(eng().input().keyHeld(c.key), type == SDL_KEYDOWN) << SDL_GetKeyName(c.sym);
            EXPECT_EQ(stepSawDown, type == SDL_KEYDOWN) << SDL_GetKeyName(c.sym);
        }
    }
}
