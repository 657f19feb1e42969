#pragma once
// Internal to the renderer: the software rasteriser behind RenderSystem and Painter.
// A frame is recorded as a list of commands, then carried out band by band: a band of rows
// stays in the processor's cache while every command touching it is drawn, which is what
// makes overdraw cheap, and bands are independent, so they can be drawn on several threads.
// The frame is RGBA bytes, rows from the top, always opaque. Coordinates are target pixels
// with the origin at the bottom-left; a pixel is covered when its centre is inside.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Texture.h"

namespace engine {

// A texture as the rasteriser reads it: premultiplied RGBA words (R in the low byte), rows
// from the top, with facts that pick a faster path.
struct RasterImage {
    const uint32_t* px = nullptr;
    int w = 0, h = 0;
    bool opaque = false;       // every alpha is 255
    bool uniform = false;      // every pixel is the same (a solid panel)
    uint32_t uniformColor = 0;
    // The same image at half the size (each texel the mean of four), when the cache keeps one:
    // drawn instead where the image is shrunk to half or less, so a window-sized frame shows
    // smooth edges rather than every other texel.
    const uint32_t* halfPx = nullptr;
    int halfW = 0, halfH = 0;
};

// Uploaded copies of textures, keyed by the texture's identity and checked against its
// version, so a steady frame neither converts nor allocates. A texture changed after it was
// drawn this frame gets a second copy, so commands recorded earlier keep what they saw.
// Entries unused for a while are dropped.
class TextureCache {
public:
    RasterImage get(const Texture& tex);
    void endFrame();  // after the frame's commands have been carried out
    // Keep half-size copies too (for frames drawn smaller than the reference); off drops them.
    void setHalfSize(bool on);
    uint64_t uploads() const { return uploads_; }
    size_t bytes() const { return bytes_; }

    // Called by a texture that had been drawn as it is destroyed (from any thread).
    static void textureGone(uint64_t id);

private:
    struct Pixels {
        std::vector<uint32_t> px;
        // An opaque RGBA texture's own bytes already are its premultiplied words: shared with
        // the texture instead of copied (the texture copies them before it changes them).
        std::shared_ptr<const std::vector<uint8_t>> shared;
        std::vector<uint32_t> half;
        RasterImage view;
        size_t bytes() const { return (static_cast<size_t>(view.w) * view.h + half.size()) * 4; }
    };
    void makeHalf(Pixels& p);
    struct Entry {
        uint64_t version = 0;
        uint64_t lastUsed = ~0ull;
        Pixels img;
    };
    void upload(const Texture& tex, Pixels& into);
    std::unordered_map<uint64_t, Entry> entries_;
    std::vector<Pixels> retired_;  // replaced copies still referenced by this frame's commands
    uint64_t frame_ = 0;
    uint64_t uploads_ = 0;
    bool halfSize_ = false;
    size_t bytes_ = 0;
};

// Pixels of the frame, or of a band of it: `data` holds rows from memory row `top` (counted
// from the top of the frame) on.
struct RasterTarget {
    uint8_t* data = nullptr;
    int w = 0, h = 0;
    int top = 0;
    uint32_t* row(int yFromBottom) const {
        return reinterpret_cast<uint32_t*>(data) + static_cast<size_t>(h - 1 - yFromBottom - top) * w;
    }
};

// Copies rows [rowBegin, rowEnd) of `band` into `frame`, bypassing the cache where it can (the
// frame is not read again this frame; the band is).
void rasterStoreBand(const RasterTarget& band, const RasterTarget& frame, int rowBegin, int rowEnd);

// Premultiplied RGBA word of a colour (channels clamped to 0..1).
uint32_t packPremultiplied(Color c);

class RasterCommands {
public:
    explicit RasterCommands(int width, int height);

    // Commands are given in reference pixels and drawn into a frame `scale` times that size
    // (width x height of the frame). Scale 1 draws exactly what the reference frame shows.
    void setOutput(float scale, int width, int height);
    float scale() const { return scale_; }
    int width() const { return w_; }
    int height() const { return h_; }

    void clear(Color c);                  // opaque
    void fillRect(Rect dst, Color c);     // axis-aligned, alpha blended
    // Draws `src` (texel rectangle from the top-left of `img`) onto the parallelogram with
    // corner `origin` and edges `ex` (along the image's width) and `ey` (up its height).
    // `flipX` mirrors the image within it. Texels are multiplied by `tint` and blended.
    void quad(const RasterImage& img, Rect src, Vec2 origin, Vec2 ex, Vec2 ey, Color tint, bool flipX = false);

    void reset() { cmds_.clear(); }
    size_t size() const { return cmds_.size(); }
    // True when these commands draw exactly what `o` draws (same images at the same places).
    bool sameAs(const RasterCommands& o) const;
    void copyFrom(const RasterCommands& o) { cmds_.assign(o.cmds_.begin(), o.cmds_.end()); }
    // Carries out every command on rows [rowBegin, rowEnd) (counted from the bottom).
    void execute(const RasterTarget& t, int rowBegin, int rowEnd) const;

private:
    enum class Kind : uint8_t { Fill, Quad };
    struct Cmd {
        Kind kind;
        bool whiteTint;
        bool cover;              // paints every pixel of rows [coverY0, coverY1) opaquely
        int coverY0, coverY1;
        int y0, y1, x0, x1;  // rows and columns that may be touched
        uint32_t color;      // fill colour, or the premultiplied tint
        // Quad: pixel centre -> (alpha, beta) in 0..1 across the parallelogram, then texels.
        float ox, oy, aX, bX, ayK, byK;
        float sL, sW, tB, sH;
        int sx0, sx1, sy0, sy1;
        RasterImage img;
    };
    static Cmd blank();
    std::vector<Cmd> cmds_;
    int w_, h_;
    float scale_ = 1;
};

// Runs a job over bands of the frame on a few worker threads and the caller's own. With one
// processor it simply runs on the caller.
class BandWorkers {
public:
    BandWorkers();
    ~BandWorkers();
    BandWorkers(const BandWorkers&) = delete;
    BandWorkers& operator=(const BandWorkers&) = delete;

    // Calls job(band) for every band in [0, bands), each exactly once, and returns when all
    // are done.
    void run(int bands, const std::function<void(int)>& job);
    int threads() const { return static_cast<int>(workers_.size()) + 1; }

private:
    void loop();
    void work();
    std::vector<std::thread> workers_;
    std::mutex m_;
    std::condition_variable wake_, done_;
    const std::function<void(int)>* job_ = nullptr;
    int bands_ = 0;
    int next_ = 0;
    int finished_ = 0;
    uint64_t generation_ = 0;
    bool quit_ = false;
};

}  // namespace engine
