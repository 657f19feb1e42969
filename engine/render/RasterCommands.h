#pragma once
// Internal to the renderer: the software rasteriser behind RenderSystem and Painter.
// A frame is recorded as a list of commands, then carried out band by band: a band of rows
// stays in the processor's cache while every command touching it is drawn, which is what
// makes overdraw cheap, and bands are independent, so they can be drawn on several threads.
// However the frame is cut into bands, and on however many threads, it comes out the same to
// the bit. The frame is RGBA bytes, rows from the top, always opaque. Coordinates are target
// pixels with the origin at the bottom-left; a pixel is covered when its centre is inside.
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/RasterImage.h"
#include "engine/render/RasterPixel.h"
#include "engine/render/Texture.h"

namespace engine {

class BandWorkers;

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

class RasterCommands {
public:
    explicit RasterCommands(int width, int height);

    // Commands are given in reference pixels and drawn into a frame `scale` times that size
    // (width x height of the frame). Scale 1 draws exactly what the reference frame shows.
    void setOutput(float scale, int width, int height);
    float scale() const { return scale_; }
    int width() const { return w_; }
    int height() const { return h_; }

    // The images given to the commands must stay valid until the commands have been carried
    // out (the TextureCache's views do until its endFrame()).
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
    // Carries out every command on the whole of `frame`, `bandRows` rows at a time: each band
    // is drawn in a scratch of the drawing thread's own, which stays in its cache, then streamed
    // out to the frame (which is not read again this frame). The bands are shared out over
    // `workers` when given, else drawn one after the other on the caller. Allocates nothing once
    // a thread has drawn a band of this width.
    void executeInBands(const RasterTarget& frame, int bandRows, BandWorkers* workers) const;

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

}  // namespace engine
