#pragma once
// Internal to the renderer: the rasteriser's pixel word. A pixel is premultiplied RGBA bytes
// read as one little-endian 32-bit word, R in the low byte, so the texture cache's copies and
// the frame share one layout and a pixel moves with one load and one store.
#include <bit>
#include <cstdint>

#include "engine/core/Math.h"

namespace engine {

static_assert(std::endian::native == std::endian::little, "RGBA bytes read as words with R in the low byte");

// Premultiplied RGBA word of a colour (channels clamped to 0..1).
uint32_t packPremultiplied(Color c);

namespace raster {

inline uint32_t pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | (g << 8) | (b << 16) | (a << 24); }

// x*y/255, rounded, for bytes.
inline uint32_t mul255(uint32_t x, uint32_t y) {
    const uint32_t p = x * y + 128;
    return (p + (p >> 8)) >> 8;
}

}  // namespace raster
}  // namespace engine
