#include "engine/desktop/Presenter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/render/RenderSystem.h"

namespace engine {

namespace {

constexpr int TW = RenderSystem::kTargetWidth;
constexpr int TH = RenderSystem::kTargetHeight;

// The frame as an SDL surface over the renderer's pixels (no copy). Made again only when the
// frame's buffer or size changes, so a steady present allocates nothing.
class FrameView {
public:
    ~FrameView() { SDL_FreeSurface(surface_); }
    SDL_Surface* of(const RenderSystem& rs) {
        const auto& px = rs.frameRGBA();
        const int w = rs.frameWidth(), h = rs.frameHeight();
        if (!surface_ || surface_->pixels != px.data() || surface_->w != w || surface_->h != h) {
            SDL_FreeSurface(surface_);
            surface_ = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(px.data()), w, h, 32, w * 4,
                                                          SDL_PIXELFORMAT_RGBA32);
            // The frame is opaque: a plain copy, never a blend.
            if (surface_) SDL_SetSurfaceBlendMode(surface_, SDL_BLENDMODE_NONE);
        }
        return surface_;
    }

private:
    SDL_Surface* surface_ = nullptr;
};

class SurfacePresenter : public Presenter {
public:
    explicit SurfacePresenter(SDL_Window* w) : window_(w) {}

    bool outputSize(int& w, int& h) override {
        SDL_Surface* s = SDL_GetWindowSurface(window_);
        if (!s) return false;
        w = s->w;
        h = s->h;
        return true;
    }

    void present(const RenderSystem& rs, bool changed) override {
        if (!changed && !stale_) return;
        SDL_Surface* out = SDL_GetWindowSurface(window_);
        SDL_Surface* frame = frame_.of(rs);
        if (!out || !frame) return;
        const RectInt r = Letterbox::fit(out->w, out->h, TW, TH).pixels();
        // The frame is drawn at the window's size (to a pixel of rounding) and copied as it is;
        // only a frame drawn before a resize still needs scaling.
        const bool fits = std::abs(frame->w - r.w) <= 1 && std::abs(frame->h - r.h) <= 1;
        SDL_Rect dst = fits ? SDL_Rect{r.x, r.y, frame->w, frame->h} : SDL_Rect{r.x, r.y, r.w, r.h};
        // Bars only where the frame does not cover.
        const Uint32 black = SDL_MapRGB(out->format, 0, 0, 0);
        const int right = dst.x + dst.w, bottom = dst.y + dst.h;
        const SDL_Rect bars[] = {{0, 0, out->w, dst.y},
                                 {0, bottom, out->w, out->h - bottom},
                                 {0, dst.y, dst.x, dst.h},
                                 {right, dst.y, out->w - right, dst.h}};
        for (const SDL_Rect& b : bars)
            if (b.w > 0 && b.h > 0) SDL_FillRect(out, &b, black);
        if (fits) SDL_BlitSurface(frame, nullptr, out, &dst);
        else SDL_BlitScaled(frame, nullptr, out, &dst);
        SDL_UpdateWindowSurface(window_);
        stale_ = false;
    }

    const char* name() const override { return "surface"; }

private:
    SDL_Window* window_;
    FrameView frame_;
};

class GpuPresenter : public Presenter {
public:
    GpuPresenter(SDL_Renderer* r, bool vsync) : renderer_(r), vsync_(vsync) {}
    ~GpuPresenter() override {
        if (texture_) SDL_DestroyTexture(texture_);
        SDL_DestroyRenderer(renderer_);
    }
    GpuPresenter(const GpuPresenter&) = delete;
    GpuPresenter& operator=(const GpuPresenter&) = delete;

    bool outputSize(int& w, int& h) override { return SDL_GetRendererOutputSize(renderer_, &w, &h) == 0; }

    void present(const RenderSystem& rs, bool changed) override {
        const int fw = rs.frameWidth(), fh = rs.frameHeight();
        if (!texture_ || texW_ != fw || texH_ != fh) {
            if (texture_) SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, fw, fh);
            texW_ = fw;
            texH_ = fh;
            changed = true;
        }
        // With vsync the present is what paces the loop, so it happens every frame; only the
        // upload is skipped when the frame is the same.
        if (!changed && !stale_ && !vsync_) return;
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        int ow = 0, oh = 0;
        if (texture_ && SDL_GetRendererOutputSize(renderer_, &ow, &oh) == 0 &&
            (!changed || SDL_UpdateTexture(texture_, nullptr, rs.frameRGBA().data(), fw * 4) == 0)) {
            const RectInt r = Letterbox::fit(ow, oh, TW, TH).pixels();
            const SDL_Rect dst{r.x, r.y, r.w, r.h};
            SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
        }
        SDL_RenderPresent(renderer_);
        stale_ = false;
    }

    bool vsync() const override { return vsync_; }
    const char* name() const override { return "gpu"; }

private:
    SDL_Renderer* renderer_;
    SDL_Texture* texture_ = nullptr;
    int texW_ = 0, texH_ = 0;
    bool vsync_;
};

bool hasGpuRenderNode() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec))
        if (e.path().filename().string().rfind("renderD", 0) == 0) return true;
    return false;
}

// True when the renderer's GL is a software rasteriser (no gain over our own drawing).
bool softwareGl(SDL_Renderer* r) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(r, &info) != 0 || !info.name) return true;
    if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) return true;
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;  // another accelerated API
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int kGlRenderer = 0x1F01;
    const unsigned char* what = getString ? getString(kGlRenderer) : nullptr;
    if (!what) return true;
    const std::string s(reinterpret_cast<const char*>(what));
    for (const char* soft : {"llvmpipe", "softpipe", "Software", "SWR"})
        if (s.find(soft) != std::string::npos) return true;
    return false;
}

std::unique_ptr<Presenter> makeGpu(SDL_Window* window, bool requireHardware) {
    // The frame is larger than most windows: smooth it when scaling down.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!r) return nullptr;
    if (requireHardware && softwareGl(r)) {
        SDL_DestroyRenderer(r);
        return nullptr;
    }
    SDL_RendererInfo info{};
    const bool vsync = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
    return std::make_unique<GpuPresenter>(r, vsync);
}

std::unique_ptr<Presenter> makeSurface(SDL_Window* window) {
    // Left to itself SDL backs a window surface with a GL texture when it can, which is the
    // very round trip (and driver) this way avoids: ask for the plain X11 framebuffer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!SDL_GetWindowSurface(window)) return nullptr;
    return std::make_unique<SurfacePresenter>(window);
}

}  // namespace

PresentMode presentModeFromEnvironment() {
    const char* v = std::getenv("VANTREL_PRESENT");
    if (!v) return PresentMode::Auto;
    if (std::strcmp(v, "surface") == 0) return PresentMode::Surface;
    if (std::strcmp(v, "gpu") == 0) return PresentMode::Gpu;
    return PresentMode::Auto;
}

std::unique_ptr<Presenter> makePresenter(SDL_Window* window, PresentMode mode) {
    std::unique_ptr<Presenter> p;
    if (mode == PresentMode::Gpu) p = makeGpu(window, false);
    else if (mode == PresentMode::Auto && hasGpuRenderNode()) p = makeGpu(window, true);
    if (!p) p = makeSurface(window);
    if (!p && mode != PresentMode::Gpu) p = makeGpu(window, false);
    return p;
}

}  // namespace engine
