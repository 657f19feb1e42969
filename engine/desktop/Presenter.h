#pragma once
// How the window gets its picture. Two ways, chosen when the window opens:
//   - the window surface: the frame, drawn at the window's own size, is copied into the
//     window's pixels; no graphics driver is loaded. Right wherever drawing happens on the
//     processor anyway, and on any machine without a GPU, where GL would be software too.
//   - a GPU renderer: the frame goes up as a streaming texture and is drawn letterboxed; kept
//     for machines whose GL is a real GPU (vsync paces the loop there).
// VANTREL_PRESENT=surface or =gpu overrides the choice.
#include <SDL.h>

#include <memory>

#include "engine/desktop/Letterbox.h"

namespace engine {

class RenderSystem;

class Presenter {
public:
    virtual ~Presenter() = default;
    // The window's drawable pixels; false when they cannot be had right now.
    virtual bool outputSize(int& w, int& h) = 0;
    // Shows the frame letterboxed. `changed` false means the frame is the one already on
    // show, so nothing is sent unless the window needs its picture again (resize, expose).
    virtual void present(const RenderSystem& rs, bool changed) = 0;
    // The window asked to be painted again (exposed, resized).
    void invalidate() { stale_ = true; }
    virtual bool vsync() const { return false; }
    virtual const char* name() const = 0;

protected:
    bool stale_ = true;
};

enum class PresentMode { Auto, Surface, Gpu };

// From VANTREL_PRESENT ("surface", "gpu"; anything else or unset: Auto).
PresentMode presentModeFromEnvironment();

// Surface unless the mode or the machine (a GPU render node, a GL that is not software) says
// GPU; falls back to the other way when the first cannot be set up. nullptr when neither can.
std::unique_ptr<Presenter> makePresenter(SDL_Window* window, PresentMode mode);

}  // namespace engine
