/*
 * Draws solid rectangles and textured parallelograms straight into a 32-bit frame, and keeps the
 * converted textures they read. TextureCache::get converts a texture when its version or size
 * changes. rasterQuad finds, for each row, the run of pixels whose centres lie inside the shape
 * and hands it to solidSpan or a texSpan loop. Blending relies on an opaque destination:
 * rasterClear sets alpha to 255 and over() keeps it there. endFrame advances the frame count that
 * get stamps on entries, which decides when they are dropped.
 */
#include "engine/render/Raster.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

inline uint32_t clampByte(float v) {
    // Written as a negated test so that NaN also ends up as 0.
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<uint32_t>(v * 255.0f + 0.5f);
}

// x*y/255, rounded, for bytes.
inline uint32_t mul255(uint32_t x, uint32_t y) {
    // Exact rounding without a division: 128 * 128 gives 16512, then (16512 + 64) >> 8 = 64, and
    // 255 * 255 gives 255.
    const uint32_t p = x * y + 128;
    return (p + (p >> 8)) >> 8;
}

inline uint32_t pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | (g << 8) | (b << 16) | (a << 24); }

// Premultiplied source over an opaque destination.
inline uint32_t over(uint32_t d, uint32_t s) {
    const uint32_t ia = 255 - (s >> 24);
    // Red and blue are blended in one multiplication, 16 bits apart. Each product is at most 255 *
    // 255 + 128 = 65153, so it stays within its own half.
    uint32_t rb = (d & 0x00FF00FFu) * ia + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((d >> 8) & 0x00FF00FFu) * ia + 0x00800080u;
    ag = ((ag + ((ag >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    // The sum cannot carry between channels as long as no channel of s exceeds its alpha, since
    // the destination's share is at most 255 - alpha.
    return s + (rb | (ag << 8));
}

// Premultiplied texel times premultiplied tint.
inline uint32_t modulate(uint32_t s, uint32_t t) {
    return pack(mul255(s & 0xFF, t & 0xFF), mul255((s >> 8) & 0xFF, (t >> 8) & 0xFF),
                mul255((s >> 16) & 0xFF, (t >> 16) & 0xFF), mul255(s >> 24, t >> 24));
}

void solidSpan(uint32_t* d, int n, uint32_t c) {
    const uint32_t a = c >> 24;
    if (a == 255) {
        std::fill(d, d + n, c);
    } else if (a != 0) {
        for (int i = 0; i < n; ++i) d[i] = over(d[i], c);
    }
}

// One row's run of pixels: s and t are the texel position at the first pixel, ds and dt the step
// to the next. The sx and sy bounds are inclusive.
struct Span {
    uint32_t* dst;
    int n;
    const uint32_t* tex;
    int texW;
    int64_t s, t, ds, dt;  // texel coordinates, 16.16
    int sx0, sx1, sy0, sy1;
    uint32_t tint;
};

inline void put(uint32_t& d, uint32_t s) {
    const uint32_t a = s >> 24;
    if (a == 255) d = s;
    else if (a != 0) d = over(d, s);
}

template <bool Tinted>
void texSpanRow(const Span& sp) {
    // The sampled row is the same across the span: the common case of unrotated sprites.
    const int ty = std::clamp(static_cast<int>(sp.t >> 16), sp.sy0, sp.sy1);
    const uint32_t* row = sp.tex + static_cast<size_t>(ty) * sp.texW;
    int64_t s = sp.s;
    for (int i = 0; i < sp.n; ++i, s += sp.ds) {
        // The shift rounds down, so a position a hair below zero becomes -1. The clamp keeps such
        // rounding from reading texels outside the source rectangle.
        const int tx = std::clamp(static_cast<int>(s >> 16), sp.sx0, sp.sx1);
        uint32_t c = row[tx];
        if constexpr (Tinted) c = modulate(c, sp.tint);
        put(sp.dst[i], c);
    }
}

template <bool Tinted>
void texSpan(const Span& sp) {
    int64_t s = sp.s, t = sp.t;
    for (int i = 0; i < sp.n; ++i, s += sp.ds, t += sp.dt) {
        const int tx = std::clamp(static_cast<int>(s >> 16), sp.sx0, sp.sx1);
        const int ty = std::clamp(static_cast<int>(t >> 16), sp.sy0, sp.sy1);
        uint32_t c = sp.tex[static_cast<size_t>(ty) * sp.texW + tx];
        if constexpr (Tinted) c = modulate(c, sp.tint);
        put(sp.dst[i], c);
    }
}

// Narrows [lo, hi) of pixel-centre x so that 0 <= k*x + c < 1.
inline void limit(float k, float c, float& lo, float& hi) {
    // With no slope the condition is the same for the whole row: it either leaves the range alone
    // or empties it.
    if (std::fabs(k) < 1e-9f) {
        if (c < 0 || c >= 1) hi = lo - 1;
        return;
    }
    // The two crossings of 0 and 1: k = 0.1 and c = -0.5 give 5 and 15. A negative k yields them
    // in reverse, hence the swap.
    float a = -c / k, b = (1 - c) / k;
    if (a > b) std::swap(a, b);
    lo = std::max(lo, a);
    hi = std::min(hi, b);
}

}  // namespace

uint32_t packPremultiplied(Color c) {
    // Alpha is clamped before it scales the colour, so red at alpha 0.5 packs as 128, 0, 0, 128.
    const float a = std::clamp(c.a, 0.0f, 1.0f);
    return pack(clampByte(c.r * a), clampByte(c.g * a), clampByte(c.b * a), clampByte(a));
}

const RasterImage& TextureCache::get(const Texture& tex) {
    // Creates the entry on first use. The reference returned refers to this entry, so a later get
    // of the changed texture rewrites what it shows, and endFrame may erase it.
    Entry& e = entries_[tex.id_];
    e.lastUsed = frame_;
    if (e.version == tex.version() && e.img.w == tex.width() && e.img.h == tex.height()) return e.img;
    ++uploads_;
    e.version = tex.version();
    RasterImage& img = e.img;
    img.w = tex.width();
    img.h = tex.height();
    const size_t n = static_cast<size_t>(img.w) * img.h;
    img.px.resize(n);
    const uint8_t* s = tex.pixels().data();
    const int bpp = tex.bytesPerPixel();
    // A buffer too short for its size is not read at all; the image becomes transparent.
    const bool complete = tex.pixels().size() >= n * bpp;
    bool opaque = true;
    for (size_t i = 0; i < n; ++i) {
        uint32_t p = 0;
        if (complete) {
            const uint8_t* q = s + i * bpp;
            const uint32_t a = bpp == 4 ? q[3] : 255;
            p = a == 255 ? pack(q[0], q[1], q[2], 255) : pack(mul255(q[0], a), mul255(q[1], a), mul255(q[2], a), a);
        }
        opaque = opaque && (p >> 24) == 255;
        img.px[i] = p;
    }
    // The loop leaves opaque true for an empty image, so the size is checked here.
    img.opaque = opaque && n > 0;
    img.uniform = n > 0 && std::all_of(img.px.begin(), img.px.end(), [&](uint32_t p) { return p == img.px[0]; });
    img.uniformColor = n > 0 ? img.px[0] : 0;
    return img;
}

void TextureCache::endFrame() {
    ++frame_;
    // Textures that stopped being drawn (a replaced text label, an unloaded scene) are let go.
    constexpr uint64_t kKeepFrames = 300;
    // Sweeps only every 60th frame: an entry last used in frame 10 outlives the sweep at 300 and
    // goes at 360.
    if (frame_ % 60 != 0) return;
    for (auto it = entries_.begin(); it != entries_.end();)
        it = (it->second.lastUsed + kKeepFrames < frame_) ? entries_.erase(it) : std::next(it);
}

void rasterClear(RasterTarget& t, Color c) {
    c.a = 1;
    const uint32_t v = packPremultiplied(c);
    auto* p = reinterpret_cast<uint32_t*>(t.data);
    std::fill(p, p + static_cast<size_t>(t.w) * t.h, v);
}

void rasterFillRect(RasterTarget& t, Rect dst, Color c) {
    const uint32_t v = packPremultiplied(c);
    if ((v >> 24) == 0 || !(dst.w > 0) || !(dst.h > 0)) return;
    // The first pixel whose centre is at or past the edge. The exclusive end uses the same rule,
    // so x = 2.5 with width 3 covers pixels 2 to 4, and a neighbour starting at 5.5 begins at 5
    // without overlap.
    const int x0 = std::max(0, static_cast<int>(std::ceil(dst.x - 0.5f)));
    const int x1 = std::min(t.w, static_cast<int>(std::ceil(dst.x + dst.w - 0.5f)));
    const int y0 = std::max(0, static_cast<int>(std::ceil(dst.y - 0.5f)));
    const int y1 = std::min(t.h, static_cast<int>(std::ceil(dst.y + dst.h - 0.5f)));
    if (x0 >= x1) return;
    for (int y = y0; y < y1; ++y) solidSpan(t.row(y) + x0, x1 - x0, v);
}

// Inverts the edge vectors so that a pixel centre maps to alpha along ex and beta along ey; it is
// inside when both are in [0, 1). Along a row both are linear in x, so two calls to limit give the
// run.
void rasterQuad(RasterTarget& t, const RasterImage& img, Rect src, Vec2 o, Vec2 ex, Vec2 ey, Color tint, bool flipX) {
    if (img.w <= 0 || img.h <= 0 || !(src.w > 0) || !(src.h > 0)) return;
    const uint32_t tp = packPremultiplied(tint);
    if ((tp >> 24) == 0) return;
    const float det = ex.x * ey.y - ex.y * ey.x;
    // Edges that are parallel or of no length enclose no area and have no inverse; NaN is turned
    // away too.
    if (!(std::fabs(det) > 1e-6f)) return;
    const float inv = 1.0f / det;

    const float xs[4] = {o.x, o.x + ex.x, o.x + ey.x, o.x + ex.x + ey.x};
    const float ys[4] = {o.y, o.y + ex.y, o.y + ey.y, o.y + ex.y + ey.y};
    const float minX = *std::min_element(xs, xs + 4), maxX = *std::max_element(xs, xs + 4);
    const float minY = *std::min_element(ys, ys + 4), maxY = *std::max_element(ys, ys + 4);
    if (!(maxX > 0) || !(maxY > 0) || !(minX < t.w) || !(minY < t.h)) return;
    const int y0 = std::max(0, static_cast<int>(std::ceil(minY - 0.5f)));
    const int y1 = std::min(t.h, static_cast<int>(std::ceil(maxY - 0.5f)));
    const int clipX0 = std::max(0, static_cast<int>(std::ceil(minX - 0.5f)));
    const int clipX1 = std::min(t.w, static_cast<int>(std::ceil(maxX - 0.5f)));

    // alpha (across the width) and beta (up the height) as functions of the pixel centre.
    const float aX = ey.y * inv, bX = -ex.y * inv;
    float sL = src.x, sR = src.x + src.w;
    // Swapped ends make sW negative, so sampling walks leftwards; the clamp bounds below still
    // come from src.
    if (flipX) std::swap(sL, sR);
    const float sW = sR - sL;
    const float tB = src.y + src.h;  // texel row of the bottom edge (rows count from the top)

    const int sx0 = std::clamp(static_cast<int>(std::floor(src.x)), 0, img.w - 1);
    // The last texel touched, inclusive: x = 2.5 with width 3 ends at ceil(5.5) - 1 = 5.
    const int sx1 = std::clamp(static_cast<int>(std::ceil(src.x + src.w)) - 1, sx0, img.w - 1);
    const int sy0 = std::clamp(static_cast<int>(std::floor(src.y)), 0, img.h - 1);
    const int sy1 = std::clamp(static_cast<int>(std::ceil(src.y + src.h)) - 1, sy0, img.h - 1);

    const bool whiteTint = tp == 0xFFFFFFFFu;
    // A single-colour image is tinted once here, and its rows need no sampling.
    const uint32_t solid = img.uniform ? (whiteTint ? img.uniformColor : modulate(img.uniformColor, tp)) : 0;

    for (int py = y0; py < y1; ++py) {
        const float cy = py + 0.5f - o.y;
        // The part of alpha that is constant along this row, so that alpha = aX * x + aC.
        const float aC = -ey.x * cy * inv - aX * o.x;
        const float bC = ex.x * cy * inv - bX * o.x;
        float lo = static_cast<float>(clipX0), hi = static_cast<float>(clipX1);
        // Work on pixel centres: centre x = px + 0.5.
        limit(aX, aC, lo, hi);
        limit(bX, bC, lo, hi);
        const int x0 = std::max(clipX0, static_cast<int>(std::ceil(lo - 0.5f)));
        const int x1 = std::min(clipX1, static_cast<int>(std::ceil(hi - 0.5f)));
        if (x0 >= x1) continue;
        uint32_t* dst = t.row(py) + x0;
        if (img.uniform) {
            solidSpan(dst, x1 - x0, solid);
            continue;
        }
        const float cx = x0 + 0.5f;
        const float a0 = aX * cx + aC, b0 = bX * cx + bC;
        Span sp;
        sp.dst = dst;
        sp.n = x1 - x0;
        sp.tex = img.px.data();
        sp.texW = img.w;
        sp.s = std::llround((sL + a0 * sW) * 65536.0);
        // Beta grows upwards while texel rows count down, hence the subtraction: a 16-row source
        // from row 0 at beta 0.25 samples row 12.
        sp.t = std::llround((tB - b0 * src.h) * 65536.0);
        // Texels per pixel in 16.16: aX = 0.01 over 50 texels is half a texel, or 32768.
        sp.ds = std::llround(static_cast<double>(aX) * sW * 65536.0);
        sp.dt = std::llround(-static_cast<double>(bX) * src.h * 65536.0);
        sp.sx0 = sx0;
        sp.sx1 = sx1;
        sp.sy0 = sy0;
        sp.sy1 = sy1;
        sp.tint = tp;
        // With no step in t the whole run reads one texel row, so the row is looked up once. The
        // template argument keeps the tint test out of the pixel loop.
        if (sp.dt == 0) whiteTint ? texSpanRow<false>(sp) : texSpanRow<true>(sp);
        else whiteTint ? texSpan<false>(sp) : texSpan<true>(sp);
    }
}

}  // namespace engine
