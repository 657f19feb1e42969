#pragma once
// Colour-vision deficiency simulation for screenshots: how a picture looks to a player with
// deuteranopia, protanopia or tritanopia. Each is the 3x3 matrix of Machado, Oliveira and
// Fernandes (2009) at severity 1.0, applied to linear-light RGB (sRGB decoded, multiplied,
// clamped, encoded again). Alpha is left as it is.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/render/Texture.h"

namespace colorvision {

enum class Deficiency { Deuteranopia, Protanopia, Tritanopia };

using Matrix = std::array<std::array<float, 3>, 3>;

inline const Matrix& matrixOf(Deficiency d) {
    static const Matrix deutan = {{{0.367322f, 0.860646f, -0.227968f},
                                   {0.280085f, 0.672501f, 0.047413f},
                                   {-0.011820f, 0.042940f, 0.968881f}}};
    static const Matrix protan = {{{0.152286f, 1.052583f, -0.204868f},
                                   {0.114503f, 0.786281f, 0.099216f},
                                   {-0.003882f, -0.048116f, 1.051998f}}};
    static const Matrix tritan = {{{1.255528f, -0.076749f, -0.178779f},
                                   {-0.078411f, 0.930809f, 0.147602f},
                                   {0.004733f, 0.691367f, 0.303900f}}};
    switch (d) {
        case Deficiency::Deuteranopia: return deutan;
        case Deficiency::Protanopia: return protan;
        case Deficiency::Tritanopia: return tritan;
    }
    return deutan;
}

inline std::string_view nameOf(Deficiency d) {
    switch (d) {
        case Deficiency::Deuteranopia: return "deuteranopia";
        case Deficiency::Protanopia: return "protanopia";
        case Deficiency::Tritanopia: return "tritanopia";
    }
    return "";
}

inline std::optional<Deficiency> parse(std::string_view name) {
    for (Deficiency d : {Deficiency::Deuteranopia, Deficiency::Protanopia, Deficiency::Tritanopia})
        if (nameOf(d) == name) return d;
    return std::nullopt;
}

inline float toLinear(float s) { return s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f); }
inline float toSrgb(float l) {
    l = std::clamp(l, 0.0f, 1.0f);
    return l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1 / 2.4f) - 0.055f;
}

// One 8-bit sRGB colour as the deficiency sees it, 8-bit sRGB again.
inline std::array<uint8_t, 3> simulate(Deficiency d, std::array<uint8_t, 3> rgb) {
    static const auto lut = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = toLinear(static_cast<float>(i) / 255.0f);
        return t;
    }();
    const Matrix& m = matrixOf(d);
    const float lin[3] = {lut[rgb[0]], lut[rgb[1]], lut[rgb[2]]};
    std::array<uint8_t, 3> out{};
    for (size_t row = 0; row < 3; ++row) {
        const float l = m[row][0] * lin[0] + m[row][1] * lin[1] + m[row][2] * lin[2];
        out[row] = static_cast<uint8_t>(std::lround(toSrgb(l) * 255.0f));
    }
    return out;
}

// Rewrites every pixel of `tex` in place.
inline void simulate(Deficiency d, engine::Texture& tex) {
    auto& px = tex.pixels();
    const size_t step = static_cast<size_t>(tex.bytesPerPixel());
    for (size_t i = 0; i + 2 < px.size(); i += step) {
        const auto s = simulate(d, {px[i], px[i + 1], px[i + 2]});
        px[i] = s[0];
        px[i + 1] = s[1];
        px[i + 2] = s[2];
    }
    tex.touch();
}

}  // namespace colorvision
