#pragma once
// Draws every frame into an offscreen target of 1080x1920 (the reference size), or a window's
// size of it; a window shows the target letterboxed. Order: camera background, world
// renderers (see Renderer for the sort), then screen-space layers (the UI) in order added.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/render/Painter.h"
#include "engine/render/Texture.h"

namespace engine {

class Camera;
class Renderer;

class RenderSystem : public System {
public:
    static constexpr int kTargetWidth = 1080;
    static constexpr int kTargetHeight = 1920;

    RenderSystem();
    ~RenderSystem() override;
    static RenderSystem* get();  // the current engine's renderer, or nullptr

    // Sorting layers, back to front. Default: "Background", "Default", "Foreground", "UI".
    void setSortingLayers(std::vector<std::string> names);
    int sortingLayerIndex(const std::string& name) const;  // unknown names sort as "Default"

    // Rendering can be switched off for logic-only runs and benchmarks.
    void setEnabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }

    // Particles move at the end of every simulation step, by its game time, whether or not the
    // frame is drawn; the frame is drawn once after its steps.
    void stepEnd(Engine& engine) override;
    void renderPhase(Engine& engine) override;
    void render(Engine& engine);  // draw one frame now, changed or not

    // The frame is drawn `scale` times the reference size (a window draws at its own size;
    // headless stays at 1). Screen reads and screenshots still see the reference size.
    void setDrawScale(float scale);
    float drawScale() const;
    int frameWidth() const;
    int frameHeight() const;
    // False when the last frame was exactly the one before it and was not drawn again, so
    // nothing new needs presenting.
    bool frameChanged() const;

    // Makes on the engine's workers what the first draw of `tex` would otherwise make on the
    // frame: its pixels decoded (art still held as a PNG) and premultiplied, and its half-size
    // copy while frames are drawn smaller than the reference. The frame that then draws it
    // takes that over without converting or copying. Picked up at this renderer's next frame
    // (waited for there under JobQueue::Pickup::Wait, so a fixed-step run repeats); a texture
    // drawn or changed before then is drawn as it always is, and what was made for it goes.
    // Either way it is drawn the same to the bit. Does nothing while rendering is off, for a
    // texture drawn already, or outside an engine. Call on the main loop.
    void prepareAhead(const TexturePtr& tex);
    // False while what prepareAhead makes for `tex` is still being made; once it is made, it is
    // put in place and this is true (also when nothing was asked for). Like Job::ready(), under
    // JobQueue::Pickup::Wait it waits for the work instead of answering false.
    bool prepareFinished(const Texture& tex);
    // Whether drawing `tex` now would convert nothing on the frame: the renderer holds its
    // drawn form already, or what prepareAhead made waits for its first draw.
    bool readyToDraw(const Texture& tex) const;

    // Screen-space passes drawn after the world, in order of adding.
    int addOverlay(std::function<void(Painter&)> draw);
    void removeOverlay(int id);

    Camera* mainCamera() const;
    Vec2 worldToScreen(Vec3 world) const;   // target pixels, origin bottom-left
    Vec3 screenToWorld(Vec2 screen) const;

    // The finished frame. Valid after rendering (end-of-frame tasks, screenshots).
    // `rect` is in target pixels with the origin at the bottom-left; the result is RGB24.
    TexturePtr readPixels(RectInt rect) const;
    Color pixelAt(int x, int y) const;       // origin bottom-left
    bool savePng(const std::string& path) const;  // false with one log line on failure
    // Frame pixels as RGBA rows from the top, frameWidth() x frameHeight() (for the window).
    const std::vector<uint8_t>& frameRGBA() const;

    // Engine side.
    void registerRenderer(Renderer* r);
    void unregisterRenderer(Renderer* r);

    struct Impl;

private:
    const std::vector<uint8_t>& reference() const;  // the frame at the reference size
    std::unique_ptr<Impl> impl_;
    bool enabled_ = true;
};

}  // namespace engine
