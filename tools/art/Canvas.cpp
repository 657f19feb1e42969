/*
 * Turns distance functions and sprites into pixels, and pixels into a PNG. Canvases hold
 * premultiplied colour, so scaled sprites can be averaged and laid over one another with plain
 * sums; the conversion to a texture goes back to straight 8-bit colour. Writing a file passes
 * through that same conversion.
 */
#include "tools/art/Canvas.h"

#include <cmath>
#include <cstdint>

#include "engine/codec/Image.h"

namespace art {

void fill(Canvas& cv, const Sdf& sdf, const Paint& paint, float soft) {
    for (int y = 0; y < cv.h; ++y) {
        for (int x = 0; x < cv.w; ++x) {
            V2 p{x + 0.5f, y + 0.5f};
            float d = sdf(p);
            if (d >= soft * 0.5f) continue;
            // Coverage falls from 1 to 0 across a band soft wide, centred on the edge: with soft
            // 1, a distance of -0.5 gives 1, 0 gives 0.5 and 0.25 gives 0.25. soft must be above
            // zero.
            float t = clamp01(0.5f - d / soft);
            // Wide bands are eased at both ends, so the fade starts and stops without a crease;
            // 0.25 becomes about 0.16.
            if (soft > 1.5f) t = t * t * (3 - 2 * t);
            cv.over(size_t(y) * cv.w + x, paint(p), t);
        }
    }
}

Paint solid(Col c) {
    return [c](V2) { return c; };
}

Paint vgrad(float y0, Col c0, float y1, Col c1) {
    // Beyond y0 and y1 the end colours carry on; the two heights must differ, or this divides by
    // zero.
    return [=](V2 p) { return mix(c0, c1, clamp01((p.y - y0) / (y1 - y0))); };
}

void blit(Canvas& dst, const Canvas& src, V2 centre, float scale, Col tint) {
    float hw = src.w * scale / 2, hh = src.h * scale / 2;
    int x0 = std::max(0, int(std::floor(centre.x - hw))), x1 = std::min(dst.w, int(std::ceil(centre.x + hw)));
    int y0 = std::max(0, int(std::floor(centre.y - hh))), y1 = std::min(dst.h, int(std::ceil(centre.y + hh)));
    // Shrinking averages a grid of samples per pixel, so fine source detail is not skipped: scale
    // 0.4 takes 3 by 3, while 1 or more takes a single one.
    int taps = std::max(1, int(std::ceil(1 / scale)));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            Col acc{};
            for (int j = 0; j < taps; ++j) {
                for (int i = 0; i < taps; ++i) {
                    float dx = x + (i + 0.5f) / taps, dy = y + (j + 0.5f) / taps;
                    Col c = src.sample((dx - centre.x + hw) / scale, (dy - centre.y + hh) / scale);
                    acc = {acc.r + c.r, acc.g + c.g, acc.b + c.b, acc.a + c.a};
                }
            }
            float n = float(taps * taps);
            // Premultiplied: the tint scales colour by its rgb and everything by its alpha.
            float k = tint.a / n;
            Col c{acc.r * tint.r * k, acc.g * tint.g * k, acc.b * tint.b * k, acc.a * k};
            Col& d = dst.px[size_t(y) * dst.w + x];
            float ia = 1 - c.a;
            d = {c.r + d.r * ia, c.g + d.g * ia, c.b + d.b * ia, c.a + d.a * ia};
        }
    }
}

engine::Texture toTexture(const Canvas& cv) {
    const int w = cv.w, h = cv.h;
    std::vector<float> r(size_t(w) * h), g(r.size()), b(r.size());
    std::vector<uint8_t> a8(r.size());
    std::vector<char> known(r.size());
    for (size_t i = 0; i < r.size(); ++i) {
        const Col& c = cv.px[i];
        a8[i] = uint8_t(std::lround(clamp01(c.a) * 255));
        // The rounded alpha decides: a coverage under about 0.002 becomes 0, and such a pixel
        // takes its colour from its neighbours like an empty one.
        if (a8[i] > 0) {
            r[i] = clamp01(c.r / c.a);
            g[i] = clamp01(c.g / c.a);
            b[i] = clamp01(c.b / c.a);
            known[i] = 1;
        }
    }
    for (int pass = 0; pass < 4; ++pass) {
        // Each pass reads known and marks next, so colour spreads by one pixel a pass in every
        // direction; marking known itself would let it run along a whole row at once.
        std::vector<char> next = known;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                size_t i = size_t(y) * w + x;
                if (known[i]) continue;
                float sr = 0, sg = 0, sb = 0;
                int n = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        size_t j = size_t(ny) * w + nx;
                        if (!known[j]) continue;
                        sr += r[j];
                        sg += g[j];
                        sb += b[j];
                        ++n;
                    }
                }
                if (n > 0) {
                    r[i] = sr / n;
                    g[i] = sg / n;
                    b[i] = sb / n;
                    next[i] = 1;
                }
            }
        }
        known.swap(next);
    }
    engine::Texture tex(w, h, engine::Texture::Format::RGBA32);
    uint8_t* out = tex.pixels().data();
    for (int y = 0; y < h; ++y) {
        uint8_t* row = out + size_t(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            size_t i = size_t(y) * w + x;
            // Pixels further out than the four passes reach become white with alpha 0.
            bool k = known[i];
            row[4 * x + 0] = uint8_t(std::lround((k ? r[i] : 1.f) * 255));
            row[4 * x + 1] = uint8_t(std::lround((k ? g[i] : 1.f) * 255));
            row[4 * x + 2] = uint8_t(std::lround((k ? b[i] : 1.f) * 255));
            row[4 * x + 3] = a8[i];
        }
    }
    tex.touch();
    return tex;
}

bool writePng(const Canvas& cv, const std::string& path, std::string& error) {
    const std::vector<uint8_t> png = engine::codec::encodePng(toTexture(cv), &error);
    // No bytes means the encoder failed; it was handed error to fill with the reason.
    if (png.empty()) return false;
    if (!engine::codec::writeFile(path, png)) {
        error = "the file cannot be written";
        return false;
    }
    return true;
}

}  // namespace art
