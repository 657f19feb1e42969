#pragma once
// A colour as the kit passes it around: straight (not premultiplied) alpha, every channel 0..1.
#include <cstdint>

#include "tools/art/V2.h"

namespace art {

struct Col {
    float r = 0, g = 0, b = 0, a = 0;
};

// 0xRRGGBB.
constexpr Col hex(uint32_t v, float a = 1) {
    return {((v >> 16) & 255) / 255.f, ((v >> 8) & 255) / 255.f, (v & 255) / 255.f, a};
}
constexpr Col grey(float v, float a = 1) { return {v, v, v, a}; }
constexpr Col withAlpha(Col c, float a) { return {c.r, c.g, c.b, a}; }
inline Col mix(Col a, Col b, float t) {
    return {lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t), lerp(a.a, b.a, t)};
}

}  // namespace art
