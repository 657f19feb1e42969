#pragma once
// Internal to the renderer: the software rasteriser behind RenderSystem and Painter.
// The frame is RGBA bytes, rows from the top, always opaque. Drawing coordinates are target
// pixels with the origin at the bottom-left; a pixel is covered when its centre is inside.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Texture.h"

namespace engine {

// A texture as the rasteriser wants it: premultiplied RGBA words (R in the low byte), rows from
// the top, with facts that pick a faster path.
struct RasterImage {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    bool opaque = false;       // every alpha is 255
    bool uniform = false;      // every pixel is the same (a solid panel)
    uint32_t uniformColor = 0;
};

// Uploaded copies of textures, keyed by the texture's identity and checked against its version,
// so a steady frame neither converts nor allocates. Entries unused for a while are dropped.
class TextureCache {
public:
    const RasterImage& get(const Texture& tex);
    void endFrame();
    uint64_t uploads() const { return uploads_; }
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        uint64_t version = 0;
        uint64_t lastUsed = 0;
        RasterImage img;
    };
    std::unordered_map<uint64_t, Entry> entries_;
    uint64_t frame_ = 0;
    uint64_t uploads_ = 0;
};

struct RasterTarget {
    uint8_t* data = nullptr;
    int w = 0, h = 0;
    uint32_t* row(int yFromBottom) const {
        return reinterpret_cast<uint32_t*>(data) + static_cast<size_t>(h - 1 - yFromBottom) * w;
    }
};

// Premultiplied RGBA word of a colour (channels clamped to 0..1).
uint32_t packPremultiplied(Color c);

void rasterClear(RasterTarget& t, Color c);

// Axis-aligned rectangle of one colour, alpha blended.
void rasterFillRect(RasterTarget& t, Rect dst, Color c);

// Draws `src` (texel rectangle from the top-left of `img`) onto the parallelogram with corner
// `origin` and edges `ex` (along the image's width) and `ey` (up the image's height), all in
// target pixels. `flipX` mirrors the image within the parallelogram. Texels are multiplied by
// `tint` and alpha blended over the frame.
void rasterQuad(RasterTarget& t, const RasterImage& img, Rect src, Vec2 origin, Vec2 ex, Vec2 ey, Color tint,
                bool flipX = false);

}  // namespace engine
