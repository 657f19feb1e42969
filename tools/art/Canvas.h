#pragma once
// The kit's drawing surface: float RGBA, premultiplied, rows from the top, in pixel units.
// Shapes are painted with fill() at a coverage taken from their distance field: 0.5 - d clamped
// to 0..1 is a one-pixel analytic anti-aliasing ramp, and a wider `soft` turns the same shape
// into a blurred one (shadows, glows). Whole canvases are composited with blit() the way the
// game's sprite renderer would, so a mock-up shows what the game will.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/Texture.h"
#include "tools/art/Col.h"
#include "tools/art/Sdf.h"

namespace art {

// The colour to paint at a pixel centre.
using Paint = std::function<Col(V2)>;

struct Canvas {
    int w, h;
    std::vector<Col> px;  // premultiplied
    Canvas(int width, int height) : w(width), h(height), px(size_t(width) * height) {}

    // Straight colour `c` at coverage `cov` over pixel `i`.
    void over(size_t i, Col c, float cov) {
        float a = c.a * cov;
        Col& d = px[i];
        d.r = c.r * a + d.r * (1 - a);
        d.g = c.g * a + d.g * (1 - a);
        d.b = c.b * a + d.b * (1 - a);
        d.a = a + d.a * (1 - a);
    }
    // Premultiplied; transparent outside.
    Col at(int x, int y) const {
        if (x < 0 || y < 0 || x >= w || y >= h) return {};
        return px[size_t(y) * w + x];
    }
    // Bilinear sample of the premultiplied data at a pixel-space position.
    Col sample(float fx, float fy) const {
        fx -= 0.5f;
        fy -= 0.5f;
        int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
        float tx = fx - x0, ty = fy - y0;
        Col a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
        return mix(mix(a, b, tx), mix(c, d, tx), ty);
    }
};

// Paints `paint` wherever `sdf` is inside. soft = 1 is the crisp anti-aliased edge; larger
// values blur the edge over that many pixels, centred on the boundary.
void fill(Canvas& cv, const Sdf& sdf, const Paint& paint, float soft = 1);
Paint solid(Col c);
// Vertical gradient between y0 and y1, held at either end.
Paint vgrad(float y0, Col c0, float y1, Col c1);

// Composites `src` centred at `centre`, scaled and multiplied by `tint`, the way the game's
// sprite renderer would. Downscaling averages a grid of bilinear taps so small copies stay
// smooth.
void blit(Canvas& dst, const Canvas& src, V2 centre, float scale, Col tint = {1, 1, 1, 1});

// The canvas as a game texture: straight 8-bit RGBA. Fully transparent pixels take the colour
// of their nearest opaque neighbours (a few pixels deep) so bilinear filtering of straight
// alpha never pulls a dark fringe into a white, tinted sprite.
engine::Texture toTexture(const Canvas& cv);
// toTexture() written as a PNG by the engine's encoder. False, with the reason in `error`,
// when it cannot be written.
bool writePng(const Canvas& cv, const std::string& path, std::string& error);

}  // namespace art
