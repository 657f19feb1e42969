#pragma once
// Internal to the renderer: a texture as the rasteriser reads it, made by the TextureCache and
// valid until the cache's endFrame(). Premultiplied RGBA words (see RasterPixel.h), rows from
// the top, with facts that pick a faster path.
#include <cstdint>

namespace engine {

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

}  // namespace engine
