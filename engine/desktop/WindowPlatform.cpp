/*
 * Runs the game in an SDL window: events become engine input, the loop is paced, and the finished
 * frame goes to the presenter. pollEvents() also gives the renderer its draw scale, so it belongs
 * before the drawing, and present() after it. Mouse and touch positions both go through one
 * letterbox fit into the target's pixels. The factory sets up video, window and presenter in that
 * order, and its failure paths and the destructor undo them in reverse.
 */
#include "engine/desktop/WindowPlatform.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "engine/core/Log.h"
#include "engine/render/RenderSystem.h"
#include "engine/desktop/Gamepads.h"
#include "engine/desktop/Letterbox.h"
#include "engine/desktop/Presenter.h"

namespace engine {

namespace {

constexpr int TW = RenderSystem::kTargetWidth;
constexpr int TH = RenderSystem::kTargetHeight;

// Leaves `out` untouched when it returns false, so the caller may read its key only after true.
bool keyFor(SDL_Keycode sym, Key& out) {
    switch (sym) {
        case SDLK_SPACE: out = Key::Space; return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: out = Key::Enter; return true;
        case SDLK_BACKSPACE: out = Key::Backspace; return true;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK: out = Key::Escape; return true;  // a phone's back button
        case SDLK_LEFT: out = Key::Left; return true;
        case SDLK_RIGHT: out = Key::Right; return true;
        case SDLK_UP: out = Key::Up; return true;
        case SDLK_DOWN: out = Key::Down; return true;
        case SDLK_DELETE: out = Key::Delete; return true;
        case SDLK_HOME: out = Key::Home; return true;
        case SDLK_END: out = Key::End; return true;
        case SDLK_F2: out = Key::F2; return true;
        case SDLK_F11: out = Key::F11; return true;
        default: return false;
    }
}

class WindowPlatform : public Platform {
public:
    WindowPlatform(SDL_Window* w, std::unique_ptr<Presenter> p) : window_(w), presenter_(std::move(p)) {}

    ~WindowPlatform() override {
        SDL_StopTextInput();
        // The presenter was made for this window, so it goes while the window still exists.
        presenter_.reset();
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    WindowPlatform(const WindowPlatform&) = delete;
    WindowPlatform& operator=(const WindowPlatform&) = delete;

    void pollEvents(Engine& engine) override {
        Input& in = engine.input();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            // An event the gamepad code claims goes no further.
            if (pads_.handle(e, in)) continue;
            switch (e.type) {
                case SDL_QUIT: engine.requestQuit(); break;
                case SDL_KEYDOWN:
                case SDL_KEYUP: {
                    // Input ignores repeated presses by itself, but F11 held down would flip full
                    // screen with each repeat.
                    if (e.key.repeat) break;
                    Key k;
                    if (!keyFor(e.key.keysym.sym, k)) break;
                    if (e.type == SDL_KEYDOWN) {
                        in.pressKey(k);
                        if (k == Key::F11) toggleFullscreen();
                    } else {
                        in.releaseKey(k);
                    }
                    break;
                }
                case SDL_TEXTINPUT: in.typeText(e.text.text); break;
                // SDL also reports each touch as a mouse event marked SDL_TOUCH_MOUSEID; the
                // finger events below already carry it, so those copies are dropped.
                case SDL_MOUSEBUTTONDOWN:
                    if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                        in.pressPointer(fromWindow(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                    break;
                case SDL_MOUSEBUTTONUP:
                    if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                        in.releasePointer(fromWindow(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                    break;
                case SDL_MOUSEMOTION:
                    if (e.motion.which != SDL_TOUCH_MOUSEID)
                        in.movePointer(fromWindow(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
                    break;
                // Only the first finger down is the pointer, until it lifts.
                case SDL_FINGERDOWN:
                    // With finger A down, B's touch is ignored here and its motion and lift fail
                    // the id test below. If A lifts first, B does not take over; a new touch is
                    // needed.
                    if (!fingerDown_) {
                        fingerDown_ = true;
                        finger_ = e.tfinger.fingerId;
                        in.pressPointer(fromTouch(e.tfinger.x, e.tfinger.y));
                    }
                    break;
                case SDL_FINGERMOTION:
                    if (fingerDown_ && e.tfinger.fingerId == finger_) in.movePointer(fromTouch(e.tfinger.x, e.tfinger.y));
                    break;
                case SDL_FINGERUP:
                    if (fingerDown_ && e.tfinger.fingerId == finger_) {
                        fingerDown_ = false;
                        in.releasePointer(fromTouch(e.tfinger.x, e.tfinger.y));
                    }
                    break;
                case SDL_WINDOWEVENT:
                    switch (e.window.event) {
                        case SDL_WINDOWEVENT_EXPOSED:
                        // Without this an unchanged frame would not be sent again, and the window
                        // would keep a damaged or wrongly sized picture.
                        case SDL_WINDOWEVENT_SIZE_CHANGED: presenter_->invalidate(); break;
                        case SDL_WINDOWEVENT_FOCUS_LOST:
                        case SDL_WINDOWEVENT_MINIMIZED: engine.setBackground(true); break;
                        case SDL_WINDOWEVENT_FOCUS_GAINED:
                        case SDL_WINDOWEVENT_RESTORED: engine.setBackground(false); break;
                        default: break;
                    }
                    break;
                case SDL_APP_WILLENTERBACKGROUND: engine.setBackground(true); break;
                case SDL_APP_DIDENTERFOREGROUND: engine.setBackground(false); break;
                default: break;
            }
        }
        // The frame is drawn at the size the window shows it, decided before it is drawn.
        int ow = 0, oh = 0;
        // When the size cannot be had, or the fit gives no positive scale, the renderer keeps the
        // scale it had.
        if (RenderSystem* rs = engine.system<RenderSystem>(); rs && presenter_->outputSize(ow, oh)) {
            const float scale = Letterbox::fit(ow, oh, TW, TH).scale;
            if (scale > 0) rs->setDrawScale(scale);
        }
    }

    bool realTime() const override { return true; }

    double frameDelta(Engine& engine) override {
        using Clock = std::chrono::steady_clock;
        // Without vsync nothing else holds the loop back, so it keeps to 60 frames a second
        // unless the game asks for another rate; in the background it idles slowly.
        int rate = engine.time().targetFrameRate;
        // With vsync and no rate asked for, rate stays at 0 or below and the sleep is skipped. The
        // background rate replaces even a rate the game chose.
        if (rate <= 0 && !presenter_->vsync()) rate = 60;
        if (engine.inBackground()) rate = 10;
        Clock::time_point now = Clock::now();
        if (started_ && rate > 0) {
            // Counted from the last frame's time, so the work done since then is part of the wait:
            // at 60 a second with 5 ms used, it sleeps about 11.7 ms.
            const auto due = last_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
            if (now < due) {
                std::this_thread::sleep_until(due);
                now = Clock::now();
            }
        }
        // The first call has no earlier frame to measure from and reports a nominal 1/60 s.
        const double dt = started_ ? std::chrono::duration<double>(now - last_).count() : 1.0 / 60.0;
        started_ = true;
        last_ = now;
        // A stall of 2 s is reported as 0.1 s. As last_ already holds the real time, the other 1.9
        // s are dropped and not caught up later.
        return std::clamp(dt, 0.0, 0.1);
    }

    void present(Engine& engine) override {
        if (const RenderSystem* rs = engine.system<RenderSystem>()) presenter_->present(*rs, rs->frameChanged());
    }

private:
    // Input uses window units (which differ from drawable pixels on high-density screens).
    Vec2 fromWindow(float x, float y) const {
        // Asked for at each event, because the window may have been resized since the last one.
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        return Letterbox::fit(w, h, TW, TH).toTarget({x, y}, TH);
    }
    Vec2 fromTouch(float nx, float ny) const {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        // Touches arrive as fractions of the window: (0.5, 0.25) in a 540x960 window is (270,
        // 240), which then takes the same path as a mouse position.
        return fromWindow(nx * w, ny * h);
    }

    void toggleFullscreen() {
        // The desktop flag contains the plain full screen bit, so this test is true for either
        // kind of full screen.
        const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        if (SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            log(std::string("Could not change full screen: ") + SDL_GetError());
    }

    SDL_Window* window_;
    std::unique_ptr<Presenter> presenter_;
    bool started_ = false;
    // Holds a real time only once started_ is true.
    std::chrono::steady_clock::time_point last_{};
    bool fingerDown_ = false;
    // Means something only while fingerDown_ is true; 0 is not a mark for "no finger".
    SDL_FingerID finger_ = 0;
    Gamepads pads_;
};

}  // namespace

std::unique_ptr<Platform> makeWindowPlatform(const WindowOptions& options) {
    auto fail = [](const char* what) -> std::unique_ptr<Platform> {
        log(std::string("Could not open a window (") + what + "): " + SDL_GetError());
        return nullptr;
    };
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("no video");
    // A null title becomes an empty one, and sizes below 1 are raised to 1.
    SDL_Window* window = SDL_CreateWindow(options.title ? options.title : "", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, std::max(1, options.width),
                                          std::max(1, options.height), SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        // Logged before the cleanup, whose own SDL calls could replace the error text.
        auto r = fail("window");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return r;
    }
    auto presenter = makePresenter(window, presentModeFromEnvironment());
    if (!presenter) {
        auto r = fail("presentation");
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return r;
    }
    SDL_SetWindowMinimumSize(window, 90, 160);
    // Typed text reaches Input only while text input is on, so it stays on until the destructor.
    SDL_StartTextInput();
    // From here the platform object owns the window, the presenter and the hold on SDL's video.
    return std::make_unique<WindowPlatform>(window, std::move(presenter));
}

}  // namespace engine
