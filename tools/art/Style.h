#pragma once
// The house look every picture shares: the untinted detail colours, the greys that tinted
// layers are painted in, and the strokes characters are built from.
//
// Layers the game tints are drawn in white and light greys only, because the tint multiplies
// them: anything darker than about 55% grey would turn every road colour into the same murky
// shade.
#include <vector>

#include "tools/art/Canvas.h"

namespace art {

// The untinted detail colours shared by every character, so they read as one family.
inline constexpr Col kInk = hex(0x232845);  // pupils, detail outlines
inline constexpr Col kBeak = hex(0xFF9F1C);  // beaks and feet
inline constexpr Col kBlush = hex(0xFF7A93, 0.5f);
inline constexpr Col kCream = hex(0xFFF8EC);
inline constexpr Col kSlate = hex(0x2B2D42);

// The four road colours the scene tints with: blue, bluish green, vermillion, orange.
inline constexpr Col kRoad[4] = {hex(0x0072B2), hex(0x009E73), hex(0xD55E00), hex(0xE69F00)};

// Tinted layers: the lightest fill, the shaded side and the outline. 0.6 keeps the outline
// clearly darker than the fill after tinting while every road colour stays itself.
inline constexpr float kLit = 1.0f;
inline constexpr float kBase = 0.94f;
inline constexpr float kShade = 0.78f;
inline constexpr float kLine = 0.60f;
inline constexpr float kOutline = 6.f;  // px; about 3 px on screen

// A tinted body part: outline, near-white fill, a lit rim at the top-left and a shaded crescent
// at the bottom-right. The shading comes from offset copies of the silhouette, so it follows
// any shape.
void tintedPart(Canvas& cv, const Sdf& shape, float shadeDepth = 12, float line = kOutline);
// An untinted detail with an ink outline `line` wide.
void inkedPart(Canvas& cv, const Sdf& shape, Col c, float line = 5);
// Big cartoon eye: ink ring, white, pupil looking along `look`, highlight.
void eye(Canvas& cv, V2 c, float r, V2 look = {1, 0});
// Small bead eye: ink dot with a highlight.
void beadEye(Canvas& cv, V2 c, float r);
void blush(Canvas& cv, V2 c, float rx, float ry);
// Thin translucent ink line: feather, fur and wing marks that darken whatever tint is below.
void mark(Canvas& cv, std::vector<V2> pts, float width = 4, float alpha = 0.35f);
void markArc(Canvas& cv, V2 c, float r, float a0, float a1, float width = 4, float alpha = 0.35f);

}  // namespace art
