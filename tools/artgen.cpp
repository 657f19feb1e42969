// artgen: draws every sprite of the game from code and writes them as PNGs.
//
//   artgen [OUT_DIR] [--preview FILE] [--sheet FILE]
//
// OUT_DIR defaults to the source tree's assets/sprites. --preview also writes a portrait
// screen mock-up (backdrop, tinted tiles, the bird in the four road colours, spikes, pickups,
// a few UI pieces) at the game's on-screen scale, for eyeballing readability; it is not an
// asset. --sheet writes every character (back, front, tinted) and the small sprites at 1:1.
// --house-ad writes the score server's house-ad image (server/ads/house-ad.png).
//
// Everything is drawn with signed distance functions in pixel units: a pixel's coverage is
// 0.5 - d clamped to 0..1, which is a one-pixel analytic anti-aliasing ramp; a wider `soft`
// turns the same shape into a blurred one (shadows, glows). Colours are composited as
// premultiplied floats and written as straight 8-bit RGBA. Layers the game tints are drawn in
// white and light greys only, because the tint multiplies them: anything darker than about 55%
// grey would turn every road colour into the same murky shade.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979f;

// ---------------------------------------------------------------------------------------------
// Small maths

struct V2 {
    float x = 0, y = 0;
};
V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator*(V2 a, float s) { return {a.x * s, a.y * s}; }
float dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
float len(V2 a) { return std::sqrt(dot(a, a)); }
V2 rot(V2 a, float ang) {
    float c = std::cos(ang), s = std::sin(ang);
    return {a.x * c - a.y * s, a.x * s + a.y * c};
}
float clamp01(float v) { return std::clamp(v, 0.f, 1.f); }
float lerp(float a, float b, float t) { return a + (b - a) * t; }
float smooth(float e0, float e1, float v) {
    float t = clamp01((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

struct Col {
    float r = 0, g = 0, b = 0, a = 0;  // straight alpha, 0..1
};
Col hex(uint32_t v, float a = 1) {
    return {((v >> 16) & 255) / 255.f, ((v >> 8) & 255) / 255.f, (v & 255) / 255.f, a};
}
Col grey(float v, float a = 1) { return {v, v, v, a}; }
Col mix(Col a, Col b, float t) {
    return {lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t), lerp(a.a, b.a, t)};
}
Col withAlpha(Col c, float a) { return {c.r, c.g, c.b, a}; }

// The untinted detail colours shared by every character, so they read as one family.
const Col kInk = hex(0x232845);        // pupils, detail outlines
const Col kBeak = hex(0xFF9F1C);       // beaks and feet
const Col kBlush = hex(0xFF7A93, 0.5f);
const Col kCream = hex(0xFFF8EC);
const Col kSlate = hex(0x2B2D42);

// Tinted layers: the lightest fill, the shaded side and the outline. 0.6 keeps the outline
// clearly darker than the fill after tinting while every road colour stays itself.
constexpr float kLit = 1.0f;
constexpr float kBase = 0.94f;
constexpr float kShade = 0.78f;
constexpr float kLine = 0.60f;
constexpr float kOutline = 6.f;  // px; about 3 px on screen

// ---------------------------------------------------------------------------------------------
// Signed distance functions (negative inside), pixel units, y down.

using Sdf = std::function<float(V2)>;
using Paint = std::function<Col(V2)>;

float sdCircle(V2 p, V2 c, float r) { return len(p - c) - r; }

// Ellipse, rotated by `ang`. The first-order estimate is exact on the boundary and good to a
// few pixels around it, which is all outlines and anti-aliasing look at.
float sdEllipse(V2 p, V2 c, float rx, float ry, float ang = 0) {
    V2 q = rot(p - c, -ang);
    float k0 = len({q.x / rx, q.y / ry});
    float k1 = len({q.x / (rx * rx), q.y / (ry * ry)});
    if (k1 < 1e-6f) return -std::min(rx, ry);
    return k0 * (k0 - 1) / k1;
}

float sdBox(V2 p, V2 c, V2 half, float r) {
    V2 q = {std::abs(p.x - c.x) - half.x + r, std::abs(p.y - c.y) - half.y + r};
    V2 m = {std::max(q.x, 0.f), std::max(q.y, 0.f)};
    return len(m) + std::min(std::max(q.x, q.y), 0.f) - r;
}

float sdSegment(V2 p, V2 a, V2 b) {
    V2 pa = p - a, ba = b - a;
    float h = clamp01(dot(pa, ba) / dot(ba, ba));
    return len(pa - ba * h);
}

// A round-capped stroke through the points.
float sdPolyline(V2 p, const std::vector<V2>& pts, float width) {
    float d = 1e9f;
    for (size_t i = 0; i + 1 < pts.size(); ++i) d = std::min(d, sdSegment(p, pts[i], pts[i + 1]));
    return d - width / 2;
}

float sdPolygon(V2 p, const std::vector<V2>& v) {
    float d = dot(p - v[0], p - v[0]);
    float s = 1;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        V2 e = v[j] - v[i];
        V2 w = p - v[i];
        V2 b = w - e * clamp01(dot(w, e) / dot(e, e));
        d = std::min(d, dot(b, b));
        bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

// Distance to a circular arc from angle a0 to a1 (radians, a1 > a0; y is down, so angles
// grow clockwise on screen).
float sdArc(V2 p, V2 c, float r, float a0, float a1) {
    V2 q = p - c;
    float t = std::atan2(q.y, q.x);
    while (t < a0) t += 2 * kPi;
    while (t >= a0 + 2 * kPi) t -= 2 * kPi;
    if (t <= a1) return std::abs(len(q) - r);
    V2 e0 = c + V2{std::cos(a0), std::sin(a0)} * r;
    V2 e1 = c + V2{std::cos(a1), std::sin(a1)} * r;
    return std::min(len(p - e0), len(p - e1));
}

// Two circles joined by their outer tangents: teardrops, feathers, tails, ears.
float sdTaper(V2 p, V2 a, V2 b, float ra, float rb) {
    V2 axis = b - a;
    float h = len(axis);
    axis = axis * (1 / h);
    V2 q = p - a;
    V2 l = {std::abs(q.x * axis.y - q.y * axis.x), dot(q, axis)};
    float s = (ra - rb) / h;
    float c = std::sqrt(std::max(0.f, 1 - s * s));
    float k = dot(l, {-s, c});
    if (k < 0) return len(l) - ra;
    if (k > c * h) return len(l - V2{0, h}) - rb;
    return dot(l, {c, s}) - ra;
}

float smin(float a, float b, float k) {
    float h = clamp01(0.5f + 0.5f * (b - a) / k);
    return lerp(b, a, h) - k * h * (1 - h);
}

std::vector<V2> starPoints(V2 c, float outer, float inner, int n, float ang0) {
    std::vector<V2> pts;
    for (int i = 0; i < 2 * n; ++i) {
        float a = ang0 + kPi * i / n;
        float r = (i % 2 == 0) ? outer : inner;
        pts.push_back(c + V2{std::cos(a), std::sin(a)} * r);
    }
    return pts;
}

// ---------------------------------------------------------------------------------------------
// Canvas: premultiplied float RGBA.

struct Canvas {
    int w, h;
    std::vector<Col> px;  // premultiplied
    Canvas(int width, int height) : w(width), h(height), px(size_t(width) * height) {}

    void over(size_t i, Col c, float cov) {
        float a = c.a * cov;
        Col& d = px[i];
        d.r = c.r * a + d.r * (1 - a);
        d.g = c.g * a + d.g * (1 - a);
        d.b = c.b * a + d.b * (1 - a);
        d.a = a + d.a * (1 - a);
    }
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

// Paints `paint` wherever `sdf` is inside. soft = 1 is a crisp anti-aliased edge; larger values
// blur the edge over that many pixels, centred on the boundary.
void fill(Canvas& cv, const Sdf& sdf, const Paint& paint, float soft = 1) {
    for (int y = 0; y < cv.h; ++y) {
        for (int x = 0; x < cv.w; ++x) {
            V2 p{x + 0.5f, y + 0.5f};
            float d = sdf(p);
            if (d >= soft * 0.5f) continue;
            float t = clamp01(0.5f - d / soft);
            if (soft > 1.5f) t = t * t * (3 - 2 * t);
            cv.over(size_t(y) * cv.w + x, paint(p), t);
        }
    }
}
Paint solid(Col c) {
    return [c](V2) { return c; };
}
// Vertical gradient between y0 and y1.
Paint vgrad(float y0, Col c0, float y1, Col c1) {
    return [=](V2 p) { return mix(c0, c1, clamp01((p.y - y0) / (y1 - y0))); };
}

Sdf shifted(const Sdf& s, V2 by) {
    return [s, by](V2 p) { return s(p - by); };
}
Sdf grown(const Sdf& s, float by) {
    return [s, by](V2 p) { return s(p) - by; };
}
Sdf clipped(const Sdf& s, const Sdf& clip) {
    return [s, clip](V2 p) { return std::max(s(p), clip(p)); };
}
Sdf cutOut(const Sdf& s, const Sdf& hole) {
    return [s, hole](V2 p) { return std::max(s(p), -hole(p)); };
}
Sdf joined(const Sdf& a, const Sdf& b) {
    return [a, b](V2 p) { return std::min(a(p), b(p)); };
}

// A tinted body part: outline, near-white fill, a lit rim at the top-left and a shaded crescent
// at the bottom-right. The shading comes from offset copies of the silhouette, so it follows
// any shape.
void tintedPart(Canvas& cv, const Sdf& shape, float shadeDepth = 12, float line = kOutline) {
    fill(cv, shape, solid(grey(kLine)));
    Sdf inner = grown(shape, -line);
    fill(cv, inner, solid(grey(kBase)));
    fill(cv, cutOut(inner, shifted(inner, V2{-0.5f, -0.9f} * shadeDepth)), solid(grey(kShade)), 2);
    fill(cv, cutOut(inner, shifted(inner, V2{0.6f, 0.8f} * 5)), solid(grey(kLit)), 2);
}

// An untinted detail with an ink outline.
void inkedPart(Canvas& cv, const Sdf& shape, Col c, float line = 5) {
    fill(cv, shape, solid(kInk));
    fill(cv, grown(shape, -line), solid(c));
}

// Big cartoon eye: ink ring, white, pupil looking along `look`, highlight.
void eye(Canvas& cv, V2 c, float r, V2 look = {1, 0}) {
    fill(cv, [=](V2 p) { return sdCircle(p, c, r); }, solid(kInk));
    fill(cv, [=](V2 p) { return sdCircle(p, c, r - 5); }, solid(hex(0xFFFFFF)));
    V2 pc = c + look * (r * 0.3f);
    fill(cv, [=](V2 p) { return sdCircle(p, pc, r * 0.5f); }, solid(kInk));
    fill(cv, [=](V2 p) { return sdCircle(p, pc + V2{-r * 0.18f, -r * 0.2f}, r * 0.18f); },
         solid(hex(0xFFFFFF)));
}
// Small bead eye: ink dot with a highlight.
void beadEye(Canvas& cv, V2 c, float r) {
    fill(cv, [=](V2 p) { return sdCircle(p, c, r); }, solid(kInk));
    fill(cv, [=](V2 p) { return sdCircle(p, c + V2{-r * 0.3f, -r * 0.35f}, r * 0.35f); },
         solid(hex(0xFFFFFF)));
}
void blush(Canvas& cv, V2 c, float rx, float ry) {
    fill(cv, [=](V2 p) { return sdEllipse(p, c, rx, ry); }, solid(kBlush), 3);
}
// Thin translucent ink line: feather, fur and wing marks that darken whatever tint is below.
void mark(Canvas& cv, std::vector<V2> pts, float width = 4, float alpha = 0.35f) {
    fill(cv, [pts, width](V2 p) { return sdPolyline(p, pts, width); }, solid(withAlpha(kInk, alpha)));
}
void markArc(Canvas& cv, V2 c, float r, float a0, float a1, float width = 4, float alpha = 0.35f) {
    fill(cv, [=](V2 p) { return sdArc(p, c, r, a0, a1) - width / 2; }, solid(withAlpha(kInk, alpha)));
}

// ---------------------------------------------------------------------------------------------
// Writing

// Straight 8-bit RGBA. Fully transparent pixels take the colour of their nearest opaque
// neighbours (a few pixels deep) so bilinear filtering of straight alpha never pulls a dark
// fringe into a white, tinted sprite.
bool savePng(const Canvas& cv, const std::string& path) {
    const int w = cv.w, h = cv.h;
    std::vector<float> r(size_t(w) * h), g(r.size()), b(r.size());
    std::vector<uint8_t> a8(r.size());
    std::vector<char> known(r.size());
    for (size_t i = 0; i < r.size(); ++i) {
        const Col& c = cv.px[i];
        a8[i] = uint8_t(std::lround(clamp01(c.a) * 255));
        if (a8[i] > 0) {
            r[i] = clamp01(c.r / c.a);
            g[i] = clamp01(c.g / c.a);
            b[i] = clamp01(c.b / c.a);
            known[i] = 1;
        }
    }
    for (int pass = 0; pass < 4; ++pass) {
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
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        std::fprintf(stderr, "artgen: cannot make a %dx%d surface: %s\n", w, h, SDL_GetError());
        return false;
    }
    SDL_LockSurface(s);
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(s->pixels) + size_t(y) * s->pitch;
        for (int x = 0; x < w; ++x) {
            size_t i = size_t(y) * w + x;
            bool k = known[i];
            row[4 * x + 0] = uint8_t(std::lround((k ? r[i] : 1.f) * 255));
            row[4 * x + 1] = uint8_t(std::lround((k ? g[i] : 1.f) * 255));
            row[4 * x + 2] = uint8_t(std::lround((k ? b[i] : 1.f) * 255));
            row[4 * x + 3] = a8[i];
        }
    }
    SDL_UnlockSurface(s);
    int rc = IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    if (rc != 0) {
        std::fprintf(stderr, "artgen: cannot write %s: %s\n", path.c_str(), IMG_GetError());
        return false;
    }
    return true;
}

// Composites `src` centred at `centre`, scaled and multiplied by `tint`, the way the game's
// sprite renderer would. Downscaling averages a grid of bilinear taps so small copies stay
// smooth.
void blit(Canvas& dst, const Canvas& src, V2 centre, float scale, Col tint = {1, 1, 1, 1}) {
    float hw = src.w * scale / 2, hh = src.h * scale / 2;
    int x0 = std::max(0, int(std::floor(centre.x - hw))), x1 = std::min(dst.w, int(std::ceil(centre.x + hw)));
    int y0 = std::max(0, int(std::floor(centre.y - hh))), y1 = std::min(dst.h, int(std::ceil(centre.y + hh)));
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

// ---------------------------------------------------------------------------------------------
// Road pieces

Canvas drawTile() {
    Canvas cv(200, 120);
    const V2 c{100, 60};
    Sdf body = [=](V2 p) { return sdBox(p, c, {98, 58}, 16); };
    fill(cv, body, solid(grey(kLine)));
    Sdf inner = grown(body, -kOutline);
    // Bottom band: the tile's front face, a step darker.
    fill(cv, inner, solid(grey(0.74f)));
    Sdf top = [=](V2 p) { return sdBox(p, {100, 53}, {92, 45}, 12); };
    fill(cv, top, vgrad(10, grey(0.96f), 98, grey(0.86f)));
    // Soft top highlight strip.
    fill(cv, [=](V2 p) { return sdBox(p, {100, 21}, {80, 6}, 6); }, solid(grey(1.0f)), 6);
    return cv;
}

Canvas drawSpike() {
    Canvas cv(200, 100);
    const Col face = hex(0x2B2D42), lit = hex(0x4A4E69), edge = hex(0xC3C8D8);
    for (int i = 0; i < 3; ++i) {
        float x0 = i * 200.f / 3 + 2, x1 = (i + 1) * 200.f / 3 - 2, mx = (x0 + x1) / 2;
        std::vector<V2> tri = {{x0, 100}, {mx, 4}, {x1, 100}};
        Sdf s = [tri](V2 p) { return sdPolygon(p, tri) - 1.5f; };
        fill(cv, s, solid(face));
        // The left face catches the light, the right one stays dark: reads as a pyramid.
        std::vector<V2> left = {{x0, 100}, {mx, 4}, {mx, 100}};
        fill(cv, clipped([left](V2 p) { return sdPolygon(p, left); }, s), solid(lit));
        // Light edge along the lit side and the tip.
        V2 a{x0 + 4, 96}, b{mx, 8};
        fill(cv, clipped([=](V2 p) { return sdSegment(p, a, b) - 2.5f; }, s), solid(edge));
        // Dark foot so the row sits on whatever it stands on.
        fill(cv, clipped([=](V2 p) { return 92 - p.y; }, s), solid(hex(0x1E1F2E)));
    }
    return cv;
}

Canvas drawPickup() {
    Canvas cv(90, 90);
    const V2 c{45, 45};
    const float r = 41;
    Sdf orb = [=](V2 p) { return sdCircle(p, c, r); };
    fill(cv, orb, solid(grey(kLine)));
    // Radial shading lit from the top-left, with a lighter bounce at the bottom-right rim.
    // The tint multiplies, so gloss can only come from contrast: the highlight is pure white
    // over a body that is a step darker.
    const V2 light{34, 32};
    Sdf inner = grown(orb, -5);
    fill(cv, inner, [=](V2 p) {
        float t = clamp01(len(p - light) / 56);
        return grey(0.9f - 0.26f * std::pow(t, 1.3f));
    });
    fill(cv, cutOut(inner, shifted(inner, {-7, -7})), solid(grey(0.86f)), 4);
    // Faint inner ring.
    fill(cv, [=](V2 p) { return std::abs(sdCircle(p, c, 31)) - 1.5f; }, solid(grey(1.f, 0.5f)));
    // Highlight.
    fill(cv, [=](V2 p) { return sdEllipse(p, {33, 29}, 13, 8, -0.65f); }, solid(grey(1.f)), 1.5f);
    fill(cv, [=](V2 p) { return sdCircle(p, {53, 23}, 3.5f); }, solid(grey(1.f)), 1.5f);
    return cv;
}

Canvas radial(int size, float solidRadius, float exponent) {
    Canvas cv(size, size);
    const float c = size / 2.f, edge = size / 2.f - 1;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float d = len({x + 0.5f - c, y + 0.5f - c});
            float t = clamp01((d - solidRadius) / (edge - solidRadius));
            float a = std::pow(1 - t, exponent) * (1 - smooth(0.8f, 1.f, t));
            cv.over(size_t(y) * size + x, grey(1, 1), a);
        }
    }
    return cv;
}

// ---------------------------------------------------------------------------------------------
// Characters: 160 x 160, pivot at the centre, all facing right. Each draws its back (tinted
// silhouette) and front (untinted details) from the same geometry so the two line up.

struct Layers {
    Canvas back{160, 160};
    Canvas front{160, 160};
};

void feet(Canvas& f, V2 a, V2 b) {
    for (V2 p0 : {a, b}) {
        inkedPart(f, [=](V2 p) { return sdTaper(p, p0, p0 + V2{12, 2}, 7, 5); }, kBeak, 4);
    }
}

Layers bird() {
    Layers L;
    const V2 bc{76, 86};
    Sdf body = [=](V2 p) {
        float d = sdCircle(p, bc, 54);
        // Two-feather tail swept up to the left.
        d = smin(d, sdTaper(p, {42, 88}, {8, 64}, 17, 9), 8);
        d = smin(d, sdTaper(p, {42, 98}, {8, 96}, 14, 8), 4);
        // Head tuft.
        d = smin(d, sdTaper(p, {74, 40}, {66, 18}, 9, 5), 6);
        d = smin(d, sdTaper(p, {84, 40}, {86, 22}, 8, 4), 6);
        return d;
    };
    tintedPart(L.back, body, 14);
    Sdf wing = [=](V2 p) { return sdTaper(p, {72, 100}, {34, 90}, 24, 8); };
    tintedPart(L.back, wing, 8);

    Canvas& f = L.front;
    mark(f, {{50, 96}, {64, 100}, {78, 100}});
    mark(f, {{56, 108}, {70, 112}, {82, 110}});
    blush(f, {104, 104}, 10, 6.5f);
    eye(f, {104, 72}, 19, {0.9f, 0.1f});
    inkedPart(f, [](V2 p) { return sdPolygon(p, {{124, 78}, {154, 90}, {124, 102}}) - 3; }, kBeak);
    mark(f, {{130, 90}, {146, 90}}, 3, 0.4f);
    feet(f, {64, 142}, {86, 142});
    return L;
}

Layers chick() {
    Layers L;
    const V2 bc{80, 90};
    Sdf body = [=](V2 p) {
        float d = sdCircle(p, bc, 52);
        d = smin(d, sdTaper(p, {78, 44}, {70, 22}, 8, 4), 5);
        d = smin(d, sdTaper(p, {84, 44}, {94, 26}, 7, 3.5f), 5);
        return d;
    };
    tintedPart(L.back, body, 14);
    Sdf wing = [=](V2 p) { return sdTaper(p, {66, 96}, {46, 82}, 16, 7); };
    tintedPart(L.back, wing, 6);

    Canvas& f = L.front;
    blush(f, {108, 98}, 9, 6);
    beadEye(f, {106, 78}, 9);
    inkedPart(f, [](V2 p) { return sdPolygon(p, {{124, 84}, {146, 92}, {124, 100}}) - 3; }, kBeak);
    // Half an eggshell still around its bottom, with a zigzag rim.
    std::vector<V2> shell = {{22, 112}, {38, 102}, {52, 116}, {66, 100}, {80, 114},
                             {94, 100}, {108, 116}, {122, 102}, {138, 112}, {138, 160}, {22, 160}};
    Sdf cup = [=](V2 p) { return sdEllipse(p, {80, 112}, 60, 40); };
    Sdf egg = clipped([shell](V2 p) { return sdPolygon(p, shell) - 2; }, cup);
    inkedPart(f, egg, kCream);
    mark(f, {{40, 128}, {50, 134}}, 4, 0.25f);
    mark(f, {{106, 132}, {118, 126}}, 4, 0.25f);
    return L;
}

Layers owl() {
    Layers L;
    const V2 bc{78, 88};
    Sdf body = [=](V2 p) {
        float d = sdEllipse(p, bc, 54, 58);
        d = smin(d, sdTaper(p, {54, 44}, {40, 16}, 13, 5), 6);
        d = smin(d, sdTaper(p, {108, 42}, {118, 14}, 13, 5), 6);
        return d;
    };
    tintedPart(L.back, body, 16);
    Sdf wing = [=](V2 p) { return sdTaper(p, {44, 90}, {40, 130}, 18, 8); };
    tintedPart(L.back, wing, 6);

    Canvas& f = L.front;
    // Face disc, two eyes turned a little to the right.
    Sdf disc = clipped([](V2 p) { return smin(sdCircle(p, {80, 72}, 27), sdCircle(p, {116, 72}, 24), 16); },
                       grown(body, -kOutline));
    fill(f, disc, solid(hex(0xFFFFFF, 0.35f)));
    auto owlEye = [&](V2 c, float r) {
        fill(f, [=](V2 p) { return sdCircle(p, c, r); }, solid(kInk));
        fill(f, [=](V2 p) { return sdCircle(p, c, r - 4); }, solid(hex(0xFFC53D)));
        beadEye(f, c + V2{3, 0}, r * 0.5f);
    };
    owlEye({80, 70}, 18);
    owlEye({116, 70}, 16);
    inkedPart(f, [](V2 p) { return sdPolygon(p, {{92, 82}, {108, 82}, {100, 100}}) - 2.5f; }, kBeak, 4);
    for (V2 c : {V2{74, 118}, V2{96, 120}, V2{84, 132}, V2{106, 106}}) {
        mark(f, {c + V2{-7, -4}, c, c + V2{7, -4}}, 4, 0.3f);
    }
    feet(f, {66, 142}, {90, 142});
    return L;
}

Layers penguin() {
    Layers L;
    const V2 bc{78, 84};
    Sdf body = [=](V2 p) { return sdEllipse(p, bc, 48, 62, 0.08f); };
    tintedPart(L.back, body, 16);
    Sdf flipper = [=](V2 p) { return sdTaper(p, {56, 84}, {34, 124}, 14, 6); };
    tintedPart(L.back, flipper, 6);

    Canvas& f = L.front;
    Sdf belly = clipped([](V2 p) { return sdEllipse(p, {98, 100}, 32, 46, 0.1f); }, grown(body, -kOutline));
    fill(f, belly, solid(hex(0xFFFFFF)));
    fill(f, clipped(belly, [](V2 p) { return sdEllipse(p, {106, 120}, 22, 30); }), solid(hex(0xE8ECF4)));
    blush(f, {112, 74}, 8, 5);
    beadEye(f, {102, 52}, 8);
    inkedPart(f, [](V2 p) { return sdPolygon(p, {{116, 56}, {144, 64}, {118, 72}}) - 3; }, kBeak);
    for (V2 p0 : {V2{62, 142}, V2{88, 144}}) {
        inkedPart(f, [=](V2 p) { return sdEllipse(p, p0, 15, 7); }, kBeak, 4);
    }
    return L;
}

Layers cat() {
    Layers L;
    Sdf body = [](V2 p) {
        float d = sdCircle(p, {90, 70}, 40);
        d = smin(d, sdEllipse(p, {74, 114}, 44, 32), 10);
        d = smin(d, sdPolygon(p, {{60, 56}, {60, 20}, {88, 38}}) - 5, 4);
        d = smin(d, sdPolygon(p, {{98, 36}, {124, 20}, {124, 56}}) - 5, 4);
        return d;
    };
    Sdf tail = [](V2 p) { return sdArc(p, {40, 96}, 28, 0.9f * kPi, 1.9f * kPi - 0.3f) - 9; };
    tintedPart(L.back, tail, 6);
    tintedPart(L.back, body, 14);

    Canvas& f = L.front;
    fill(f, [](V2 p) { return sdPolygon(p, {{68, 46}, {66, 32}, {80, 40}}) - 2; }, solid(hex(0xFF9FB2)));
    fill(f, [](V2 p) { return sdPolygon(p, {{106, 38}, {118, 30}, {118, 48}}) - 2; }, solid(hex(0xFF9FB2)));
    auto catEye = [&](V2 c) {
        fill(f, [=](V2 p) { return sdEllipse(p, c, 10, 12); }, solid(kInk));
        fill(f, [=](V2 p) { return sdEllipse(p, c, 6.5f, 8.5f); }, solid(hex(0xFFD45C)));
        fill(f, [=](V2 p) { return sdEllipse(p, c + V2{1.5f, 0}, 2.5f, 7); }, solid(kInk));
        fill(f, [=](V2 p) { return sdCircle(p, c + V2{-2, -4}, 2); }, solid(hex(0xFFFFFF)));
    };
    catEye({92, 68});
    catEye({116, 68});
    blush(f, {86, 88}, 7, 5);
    blush(f, {124, 88}, 5, 4);
    inkedPart(f, [](V2 p) { return sdPolygon(p, {{116, 80}, {128, 80}, {122, 88}}) - 2; }, hex(0xFF9FB2), 3);
    mark(f, {{122, 88}, {122, 94}, {116, 98}}, 3, 0.5f);
    mark(f, {{122, 94}, {128, 98}}, 3, 0.5f);
    mark(f, {{132, 86}, {152, 82}}, 3, 0.6f);
    mark(f, {{132, 92}, {152, 94}}, 3, 0.6f);
    // Stripes on the back.
    mark(f, {{48, 100}, {58, 108}}, 5, 0.25f);
    mark(f, {{44, 114}, {56, 120}}, 5, 0.25f);
    return L;
}

Layers fox() {
    Layers L;
    // A bushy tail leaning back and up.
    Sdf tail = [](V2 p) { return smin(sdEllipse(p, {34, 82}, 21, 42, -0.45f), sdCircle(p, {50, 114}, 10), 10); };
    tintedPart(L.back, tail, 8);
    Sdf body = [](V2 p) {
        float d = sdEllipse(p, {72, 112}, 40, 30);
        d = smin(d, sdCircle(p, {96, 70}, 34), 12);
        d = smin(d, sdTaper(p, {104, 80}, {146, 84}, 20, 6), 8);
        d = smin(d, sdPolygon(p, {{74, 52}, {76, 10}, {100, 40}}) - 4, 4);
        d = smin(d, sdPolygon(p, {{104, 40}, {124, 12}, {126, 54}}) - 4, 4);
        return d;
    };
    tintedPart(L.back, body, 14);

    Canvas& f = L.front;
    Sdf inner = grown(body, -kOutline);
    // White muzzle and chest.
    Sdf muzzle = clipped([](V2 p) {
        return smin(sdEllipse(p, {116, 94}, 30, 12, -0.1f), sdEllipse(p, {96, 118}, 16, 22), 10);
    }, inner);
    fill(f, muzzle, solid(hex(0xFFFFFF)));
    // White tail tip.
    Sdf tip = clipped([](V2 p) { return sdCircle(p, {10, 34}, 32); }, grown(tail, -kOutline));
    fill(f, tip, solid(hex(0xFFFFFF)));
    fill(f, [](V2 p) { return sdPolygon(p, {{82, 44}, {82, 22}, {94, 38}}) - 2; }, solid(withAlpha(kInk, 0.55f)));
    fill(f, [](V2 p) { return sdPolygon(p, {{110, 38}, {120, 24}, {120, 48}}) - 2; }, solid(withAlpha(kInk, 0.55f)));
    fill(f, [](V2 p) { return sdEllipse(p, {146, 83}, 7, 6); }, solid(kInk));
    fill(f, [](V2 p) { return sdCircle(p, {144, 81}, 2); }, solid(hex(0xFFFFFF)));
    eye(f, {108, 64}, 13, {1, 0.1f});
    blush(f, {100, 84}, 7, 5);
    mark(f, {{124, 96}, {132, 98}, {140, 94}}, 3, 0.45f);
    return L;
}

Layers frog() {
    Layers L;
    Sdf body = [](V2 p) {
        float d = sdEllipse(p, {80, 102}, 62, 42);
        d = smin(d, sdCircle(p, {70, 58}, 22), 10);
        d = smin(d, sdCircle(p, {112, 56}, 22), 10);
        return d;
    };
    tintedPart(L.back, body, 14);
    Sdf leg = [](V2 p) { return sdEllipse(p, {40, 126}, 24, 14, 0.2f); };
    tintedPart(L.back, leg, 5);

    Canvas& f = L.front;
    eye(f, {72, 58}, 16, {0.9f, 0.2f});
    eye(f, {112, 56}, 16, {0.9f, 0.2f});
    markArc(f, {100, 72}, 36, 0.25f * kPi, 0.62f * kPi, 5, 0.75f);
    blush(f, {66, 96}, 9, 6);
    blush(f, {130, 92}, 8, 5.5f);
    fill(f, [](V2 p) { return std::min(sdCircle(p, {124, 80}, 2.5f), sdCircle(p, {134, 78}, 2.5f)); },
         solid(withAlpha(kInk, 0.6f)));
    // Spots.
    for (auto [c, r] : {std::pair{V2{44, 92}, 7.f}, std::pair{V2{56, 112}, 5.f}, std::pair{V2{88, 126}, 6.f}}) {
        fill(f, [=](V2 p) { return sdCircle(p, c, r); }, solid(withAlpha(kInk, 0.16f)));
    }
    return L;
}

Layers bat() {
    Layers L;
    auto wingShape = [](bool right) {
        return Sdf([right](V2 q) {
            V2 p = right ? V2{160 - q.x, q.y} : q;
            static const std::vector<V2> w = {{66, 70}, {40, 52}, {6, 36}, {12, 62}, {6, 96}, {66, 104}};
            float d = sdPolygon(p, w) - 3;
            // Scalloped trailing edge between the finger tips.
            for (V2 c : {V2{22, 106}, V2{44, 112}}) d = std::max(d, -sdCircle(p, c, 13));
            return d;
        });
    };
    Sdf wl = wingShape(false), wr = wingShape(true);
    tintedPart(L.back, wl, 8);
    tintedPart(L.back, wr, 8);
    Sdf body = [](V2 p) {
        float d = sdCircle(p, {82, 86}, 38);
        d = smin(d, sdPolygon(p, {{56, 62}, {58, 22}, {80, 50}}) - 4, 5);
        d = smin(d, sdPolygon(p, {{88, 50}, {108, 22}, {110, 62}}) - 4, 5);
        return d;
    };
    tintedPart(L.back, body, 12);

    Canvas& f = L.front;
    for (bool right : {false, true}) {
        auto m = [right](V2 p) { return right ? V2{160 - p.x, p.y} : p; };
        mark(f, {m({58, 76}), m({14, 46})}, 3, 0.35f);
        mark(f, {m({58, 82}), m({14, 84})}, 3, 0.35f);
        mark(f, {m({58, 88}), m({33, 98})}, 3, 0.35f);
    }
    fill(f, [](V2 p) { return sdPolygon(p, {{64, 54}, {64, 34}, {76, 48}}) - 2; }, solid(withAlpha(kInk, 0.5f)));
    fill(f, [](V2 p) { return sdPolygon(p, {{94, 48}, {104, 34}, {104, 56}}) - 2; }, solid(withAlpha(kInk, 0.5f)));
    eye(f, {90, 80}, 13, {1, 0.1f});
    eye(f, {114, 80}, 12, {1, 0.1f});
    markArc(f, {104, 92}, 12, 0.25f * kPi, 0.75f * kPi, 4, 0.8f);
    for (float x : {98.f, 110.f}) {
        inkedPart(f, [x](V2 p) { return sdPolygon(p, {{x - 4, 100}, {x + 4, 100}, {x, 110}}) - 1; },
                  hex(0xFFFFFF), 2);
    }
    blush(f, {82, 100}, 7, 4.5f);
    return L;
}

Layers robot() {
    Layers L;
    Sdf antenna = [](V2 p) { return sdSegment(p, {84, 34}, {84, 12}) - 5; };
    tintedPart(L.back, antenna, 2, 4);
    Sdf arm = [](V2 p) { return sdTaper(p, {40, 104}, {22, 124}, 12, 9); };
    tintedPart(L.back, arm, 5);
    Sdf body = [](V2 p) {
        float d = sdBox(p, {84, 62}, {48, 32}, 16);
        d = std::min(d, sdBox(p, {80, 112}, {38, 26}, 14));
        d = std::min(d, sdBox(p, {82, 90}, {20, 10}, 3));
        return d;
    };
    tintedPart(L.back, body, 12);

    Canvas& f = L.front;
    inkedPart(f, [](V2 p) { return sdCircle(p, {84, 12}, 9); }, hex(0xFF6B5B), 4);
    fill(f, [](V2 p) { return sdCircle(p, {81, 9}, 2.5f); }, solid(hex(0xFFFFFF)));
    // Visor with two glowing eyes looking right.
    fill(f, [](V2 p) { return sdBox(p, {94, 62}, {32, 18}, 12); }, solid(kInk));
    for (float x : {88.f, 112.f}) {
        fill(f, [x](V2 p) { return sdBox(p, {x, 62}, {6, 8}, 5); }, solid(hex(0x8FF5E4, 0.45f)), 6);
        fill(f, [x](V2 p) { return sdBox(p, {x, 62}, {4.5f, 7}, 4); }, solid(hex(0xCFFFF6)));
    }
    // Chest lights and bolts.
    inkedPart(f, [](V2 p) { return sdBox(p, {82, 114}, {22, 12}, 6); }, hex(0xE8ECF4), 4);
    fill(f, [](V2 p) { return sdCircle(p, {72, 114}, 4.5f); }, solid(hex(0xFF6B5B)));
    fill(f, [](V2 p) { return sdCircle(p, {84, 114}, 4.5f); }, solid(hex(0xFFC53D)));
    fill(f, [](V2 p) { return sdCircle(p, {96, 114}, 4.5f); }, solid(hex(0x6BD6FF)));
    for (V2 c : {V2{46, 44}, V2{46, 80}, V2{50, 132}, V2{110, 132}}) {
        fill(f, [c](V2 p) { return sdCircle(p, c, 3.5f); }, solid(withAlpha(kInk, 0.4f)));
    }
    // Wheels.
    for (float x : {60.f, 100.f}) {
        inkedPart(f, [x](V2 p) { return sdCircle(p, {x, 142}, 13); }, hex(0x5A5F7A), 4);
        fill(f, [x](V2 p) { return sdCircle(p, {x, 142}, 4); }, solid(hex(0xC3C8D8)));
    }
    return L;
}

Layers ghost() {
    Layers L;
    Sdf body = [](V2 p) {
        float d = sdCircle(p, {84, 70}, 50);
        // Skirt with a scalloped hem: shallow round lobes below a straight edge.
        d = std::min(d, sdBox(p, {84, 95}, {50, 26}, 0));
        for (float x : {54.f, 84.f, 114.f}) d = smin(d, std::max(sdCircle(p, {x, 110}, 20), std::abs(p.x - 84) - 50), 4);
        d = smin(d, sdTaper(p, {44, 112}, {10, 136}, 14, 6), 8);
        d = smin(d, sdTaper(p, {128, 98}, {146, 104}, 9, 6), 5);
        return d;
    };
    tintedPart(L.back, body, 14);

    Canvas& f = L.front;
    for (V2 c : {V2{96, 68}, V2{122, 68}}) {
        fill(f, [c](V2 p) { return sdEllipse(p, c, 8, 11); }, solid(kInk));
        fill(f, [c](V2 p) { return sdCircle(p, c + V2{-2.5f, -4}, 3); }, solid(hex(0xFFFFFF)));
    }
    fill(f, [](V2 p) { return sdEllipse(p, {112, 92}, 6, 7.5f); }, solid(kInk));
    blush(f, {86, 86}, 8, 5);
    blush(f, {132, 86}, 6, 4.5f);
    return L;
}

// ---------------------------------------------------------------------------------------------
// Icons and UI (white on transparent; the UI tints them).

Canvas drawLock() {
    Canvas cv(160, 160);
    const Col body = withAlpha(kSlate, 0.88f), rim = hex(0xFFFFFF, 0.55f);
    Sdf shackle = [](V2 p) {
        float d = sdArc(p, {80, 62}, 28, kPi, 2 * kPi);
        d = std::min(d, sdSegment(p, {52, 62}, {52, 84}));
        d = std::min(d, sdSegment(p, {108, 62}, {108, 84}));
        return d - 9;
    };
    Sdf box = [](V2 p) { return sdBox(p, {80, 108}, {50, 38}, 16); };
    Sdf hole = [](V2 p) {
        return std::min(sdCircle(p, {80, 102}, 10), sdPolygon(p, {{74, 104}, {86, 104}, {89, 126}, {71, 126}}) - 2);
    };
    fill(cv, grown(joined(shackle, box), 4), solid(rim));
    fill(cv, shackle, solid(body));
    fill(cv, cutOut(box, hole), solid(body));
    fill(cv, clipped([](V2 p) { return sdBox(p, {80, 80}, {38, 5}, 5); }, box), solid(hex(0xFFFFFF, 0.18f)));
    return cv;
}

Canvas iconCanvas(const Sdf& s) {
    Canvas cv(160, 160);
    fill(cv, s, solid(hex(0xFFFFFF)));
    return cv;
}

Sdf speaker() {
    return [](V2 p) {
        return std::min(sdBox(p, {38, 80}, {14, 20}, 5),
                        sdPolygon(p, {{44, 62}, {78, 34}, {78, 126}, {44, 98}}) - 5);
    };
}

Canvas iconSoundOn() {
    Sdf s = speaker();
    return iconCanvas([s](V2 p) {
        float d = s(p);
        d = std::min(d, sdArc(p, {80, 80}, 28, -0.3f * kPi, 0.3f * kPi) - 7);
        d = std::min(d, sdArc(p, {80, 80}, 54, -0.28f * kPi, 0.28f * kPi) - 7);
        return d;
    });
}

Canvas iconSoundOff() {
    Sdf s = speaker();
    return iconCanvas([s](V2 p) {
        float d = s(p);
        d = std::min(d, sdSegment(p, {100, 58}, {142, 102}) - 8);
        d = std::min(d, sdSegment(p, {142, 58}, {100, 102}) - 8);
        return d;
    });
}

Canvas iconRank() {
    return iconCanvas([](V2 p) {
        // Cup: a bowl whose top is cut flat.
        float bowl = std::max(sdEllipse(p, {80, 44}, 40, 56), 24 - p.y);
        float d = bowl;
        d = std::min(d, sdArc(p, {40, 54}, 16, 0.5f * kPi, 1.6f * kPi) - 6);
        d = std::min(d, sdArc(p, {120, 54}, 16, -0.6f * kPi, 0.5f * kPi) - 6);
        d = std::min(d, sdBox(p, {80, 108}, {9, 14}, 2));
        d = std::min(d, sdBox(p, {80, 130}, {38, 10}, 6));
        d = std::min(d, sdBox(p, {80, 24}, {44, 7}, 5));
        // A star pressed into the bowl.
        static const std::vector<V2> star = starPoints({80, 62}, 20, 9, 5, -kPi / 2);
        d = std::max(d, -(sdPolygon(p, star) - 1));
        return d;
    });
}

Canvas iconProfile() {
    return iconCanvas([](V2 p) {
        float head = sdCircle(p, {74, 88}, 50);
        head = smin(head, sdTaper(p, {70, 44}, {62, 20}, 9, 6), 6);
        head = smin(head, sdTaper(p, {82, 44}, {86, 24}, 8, 5), 6);
        head = std::min(head, sdPolygon(p, {{118, 74}, {148, 88}, {118, 104}}) - 4);
        // Eye: a ring cut into the face with its pupil left in.
        float ring = std::abs(sdCircle(p, {96, 76}, 13)) - 4;
        float d = std::max(head, -ring);
        return d;
    });
}

Canvas iconPlay() {
    return iconCanvas([](V2 p) { return sdPolygon(p, {{58, 42}, {58, 118}, {122, 80}}) - 12; });
}

Canvas iconRetry() {
    return iconCanvas([](V2 p) {
        const V2 c{80, 84};
        const float r = 44, a1 = 1.5f * kPi;
        // Open at the top right; the arrowhead at the top end points clockwise into the gap.
        float d = sdArc(p, c, r, -0.2f * kPi, a1) - 10;
        V2 n{std::cos(a1), std::sin(a1)};
        V2 e = c + n * r;
        V2 along{-n.y, n.x};
        std::vector<V2> head = {e + n * 24, e - n * 24, e + along * 28};
        d = std::min(d, sdPolygon(p, head) - 4);
        return d;
    });
}

Canvas iconShare() {
    return iconCanvas([](V2 p) {
        V2 a{114, 40}, b{46, 80}, c{114, 120};
        float d = std::min({sdCircle(p, a, 20), sdCircle(p, b, 20), sdCircle(p, c, 20)});
        d = std::min(d, sdSegment(p, a, b) - 7);
        d = std::min(d, sdSegment(p, b, c) - 7);
        return d;
    });
}

Canvas iconRate() {
    static const std::vector<V2> star = starPoints({80, 84}, 70, 30, 5, -kPi / 2);
    return iconCanvas([](V2 p) { return sdPolygon(p, star) - 5; });
}

Canvas iconBack() {
    return iconCanvas([](V2 p) {
        float d = sdSegment(p, {40, 80}, {128, 80});
        d = std::min(d, sdSegment(p, {38, 80}, {78, 40}));
        d = std::min(d, sdSegment(p, {38, 80}, {78, 120}));
        return d - 11;
    });
}

// A pressable shape: a darker lip under a lighter face, so it reads as raised.
Canvas raised(int w, int h, const Sdf& full, float lip) {
    Canvas cv(w, h);
    fill(cv, full, solid(grey(0.80f)));
    Sdf face = clipped(shifted(full, {0, -lip}), full);
    fill(cv, face, vgrad(0, grey(1.0f), float(h), grey(0.93f)));
    return cv;
}

Canvas drawButton() {
    return raised(480, 160, [](V2 p) { return sdBox(p, {240, 80}, {238, 78}, 70); }, 12);
}

Canvas drawButtonRound() {
    return raised(200, 200, [](V2 p) { return sdCircle(p, {100, 100}, 98); }, 10);
}

Canvas drawPanel() {
    Canvas cv(960, 1280);
    fill(cv, [](V2 p) { return sdBox(p, {480, 640}, {479, 639}, 60); }, solid(hex(0xFFFFFF)));
    return cv;
}

Canvas iconClose() {
    return iconCanvas([](V2 p) {
        return std::min(sdSegment(p, {46, 46}, {114, 114}), sdSegment(p, {114, 46}, {46, 114})) - 12;
    });
}

// ---------------------------------------------------------------------------------------------
// Test ads: what the desktop stand-in of the ad network shows. Placeholder pictures on a
// striped test card, so nobody mistakes them for a real ad; the stand-in writes "Test Ad" on
// them. Not tinted.

const Col kAdPaper = hex(0xEEF1F8);
const Col kAdStripe = hex(0xDDE3F0);
const Col kAdAccent = hex(0x4C6FD6);

// Light diagonal stripes 24 px apart over the whole card.
void adStripes(Canvas& cv, const Sdf& card) {
    fill(cv, card, solid(kAdPaper));
    fill(cv, clipped([](V2 p) { return std::abs(std::fmod(p.x + p.y, 48.f) - 24.f) - 8.f; }, card),
         solid(kAdStripe));
}

// A picture placeholder: a sun over two hills inside a rounded frame.
void adPicture(Canvas& cv, V2 c, V2 half) {
    Sdf frame = [=](V2 p) { return sdBox(p, c, half, 24); };
    fill(cv, frame, solid(hex(0xC9D4EE)));
    fill(cv, clipped([=](V2 p) { return sdCircle(p, c + V2{half.x * 0.45f, -half.y * 0.4f}, half.y * 0.22f); }, frame),
         solid(hex(0xFFD166)));
    fill(cv, clipped([=](V2 p) { return sdCircle(p, c + V2{-half.x * 0.35f, half.y * 1.35f}, half.y * 1.0f); }, frame),
         solid(hex(0x8FA6DE)));
    fill(cv, clipped([=](V2 p) { return sdCircle(p, c + V2{half.x * 0.45f, half.y * 1.6f}, half.y * 1.05f); }, frame),
         solid(kAdAccent));
}

Canvas drawAdBanner() {
    Canvas cv(960, 150);
    Sdf card = [](V2 p) { return sdBox(p, {480, 75}, {480, 75}, 0); };
    adStripes(cv, card);
    fill(cv, [](V2 p) { return std::abs(sdBox(p, {480, 75}, {477, 72}, 0)) - 3; }, solid(kAdAccent));
    adPicture(cv, {800, 75}, {52, 52});
    fill(cv, [](V2 p) { return sdCircle(p, {902, 75}, 30); }, solid(kAdAccent));
    fill(cv, [](V2 p) { return sdPolyline(p, {{894, 58}, {912, 75}, {894, 92}}, 8); }, solid(hex(0xFFFFFF)));
    return cv;
}

Canvas drawAdInterstitial() {
    Canvas cv(960, 1600);
    Sdf card = [](V2 p) { return sdBox(p, {480, 800}, {479, 799}, 40); };
    adStripes(cv, card);
    adPicture(cv, {480, 640}, {400, 460});
    for (int i = 0; i < 2; ++i) {
        const float y = 1190.f + 44.f * i, hw = i == 0 ? 340.f : 240.f;
        fill(cv, [=](V2 p) { return sdBox(p, {480, y}, {hw, 10}, 10); }, solid(hex(0xC9D4EE)));
    }
    return cv;
}

// ---------------------------------------------------------------------------------------------
// Colour-assist marks: one shape per road colour, drawn over tiles, pickups and the bird so a
// player who cannot tell two road colours apart still tells their shapes apart. White with a
// thick ink rim: the white reads on every road colour, the rim on the lightest (orange) and
// on the sky. Never tinted. The four shapes differ in outline, not only in turn: the pairs
// that come closest in colour (vermillion and orange, blue and green) get the most different
// shapes, and the square and the diamond go to blue and orange, which nobody confuses.

constexpr int kMarkPx = 96;
constexpr float kMarkRim = 9;

Sdf markCircle() {
    return [](V2 p) { return sdCircle(p, {48, 48}, 31); };
}
Sdf markSquare() {
    return [](V2 p) { return sdBox(p, {48, 48}, {27, 27}, 3); };
}
Sdf markTriangle() {
    // Equilateral, point up, centred on its area rather than its box so it sits level.
    static const std::vector<V2> tri = {{48, 14}, {83, 75}, {13, 75}};
    return [](V2 p) { return sdPolygon(p, tri) - 2; };
}
Sdf markDiamond() {
    static const std::vector<V2> dia = {{48, 10}, {80, 48}, {48, 86}, {16, 48}};
    return [](V2 p) { return sdPolygon(p, dia) - 1.5f; };
}

Canvas drawMark(const Sdf& shape) {
    Canvas cv(kMarkPx, kMarkPx);
    // A faint shadow under the rim keeps the edge crisp on the light sky behind pickups.
    fill(cv, shifted(grown(shape, kMarkRim + 1), {0, 2}), solid(withAlpha(kInk, 0.35f)), 4);
    fill(cv, grown(shape, kMarkRim), solid(kInk));
    fill(cv, shape, solid(hex(0xFFFFFF)));
    return cv;
}

// The title switch: the four marks in a square, white for the UI to tint like every icon;
// "off" crosses them out the way the sound icon crosses out its waves.
Sdf assistShapes() {
    auto at = [](const Sdf& s, V2 c, float k) {
        return Sdf([s, c, k](V2 p) { return s((p - c) * (1 / k) + V2{48, 48}) * k; });
    };
    const float k = 0.62f;
    Sdf a = at(markSquare(), {48, 48}, k), b = at(markCircle(), {112, 48}, k);
    Sdf c = at(markTriangle(), {48, 112}, k), d = at(markDiamond(), {112, 112}, k);
    return [=](V2 p) { return std::min({a(p), b(p), c(p), d(p)}); };
}

Canvas iconAssistOn() { return iconCanvas(assistShapes()); }

Canvas iconAssistOff() {
    Sdf shapes = assistShapes();
    return iconCanvas([shapes](V2 p) {
        const V2 a{24, 24}, b{136, 136};
        // The shapes are cut back around the bar so it stays legible at button size.
        float d = std::max(shapes(p), -(sdSegment(p, a, b) - 16));
        return std::min(d, sdSegment(p, a, b) - 8);
    });
}

// ---------------------------------------------------------------------------------------------
// Title

Canvas composeAvatar(const Layers& l, Col tint) {
    Canvas cv(160, 160);
    blit(cv, l.back, {80, 80}, 1, tint);
    blit(cv, l.front, {80, 80}, 1);
    return cv;
}

Canvas drawTitle(const Layers& theBird) {
    Canvas cv(900, 300);
    // Letter strokes as round-capped polylines in a letter-local box (x from 0, y top..bottom).
    const float top = 110, bot = 222, mid = (top + bot) / 2, sw = 34;
    struct Glyph {
        float width;
        std::vector<std::vector<V2>> strokes;
        bool bowl = false;  // R's bowl is an arc added separately
    };
    const std::vector<Glyph> glyphs = {
        {90, {{{0, top}, {45, bot}, {90, top}}}},
        {96, {{{0, bot}, {48, top}, {96, bot}}, {{26, mid + 22}, {70, mid + 22}}}},
        {72, {{{0, bot}, {0, top}, {72, bot}, {72, top}}}},
        {80, {{{0, top}, {80, top}}, {{40, top}, {40, bot}}}},
        {70, {{{0, bot}, {0, top}, {36, top}}, {{36, mid + 2}, {0, mid + 2}}, {{30, mid + 2}, {70, bot}}}, true},
        {60, {{{60, top}, {0, top}, {0, bot}, {60, bot}}, {{0, mid}, {48, mid}}}},
        {58, {{{0, top}, {0, bot}, {58, bot}}}},
    };
    const float gap = 16;
    float total = -gap;
    for (const auto& g : glyphs) total += g.width + sw + gap;
    float x = (900 - total) / 2 + sw / 2;
    struct Placed {
        std::vector<V2> pts;
    };
    std::vector<Placed> strokes;
    struct Bowl {
        V2 c;
        float r;
    };
    std::vector<Bowl> bowls;
    float tX = 0;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        // A gentle bounce along the word.
        float dy = (i % 2 == 0) ? 0.f : -8.f;
        for (const auto& s : glyphs[i].strokes) {
            Placed pl;
            for (V2 q : s) pl.pts.push_back({q.x + x, q.y + dy});
            strokes.push_back(pl);
        }
        if (glyphs[i].bowl) bowls.push_back({{x + 36, (top + mid + 2) / 2 + dy}, (mid + 2 - top) / 2});
        if (i == 3) tX = x + 40;  // the T
        x += glyphs[i].width + sw + gap;
    }
    Sdf word = [strokes, bowls, sw](V2 p) {
        float d = 1e9f;
        for (const auto& s : strokes) d = std::min(d, sdPolyline(p, s.pts, sw));
        for (const auto& b : bowls) d = std::min(d, sdArc(p, b.c, b.r, -kPi / 2, kPi / 2) - sw / 2);
        return d;
    };
    const Col navy = hex(0x1D2547), light = kCream;
    fill(cv, shifted(grown(word, 10), {0, 10}), solid(withAlpha(navy, 0.28f)), 12);
    fill(cv, grown(word, 10), solid(light));
    fill(cv, word, solid(navy));
    // A lighter band along the top of each stroke, as if lit from above.
    Sdf inner = grown(word, -6);
    fill(cv, cutOut(inner, shifted(inner, {0, 9})), solid(hex(0x3A4677)), 2);
    // The bird perches on the T, in the game's blue, looking right.
    Canvas b = composeAvatar(theBird, hex(0x0072B2));
    // Give it a light outline so it separates from the navy letter under its feet.
    Canvas halo(160, 160);
    for (int y = 0; y < 160; ++y) {
        for (int x2 = 0; x2 < 160; ++x2) {
            float a = 0;
            for (int dy = -6; dy <= 6; dy += 2) {
                for (int dx = -6; dx <= 6; dx += 2) {
                    if (dx * dx + dy * dy <= 36) a = std::max(a, b.at(x2 + dx, y + dy).a);
                }
            }
            halo.over(size_t(y) * 160 + x2, light, a);
        }
    }
    const float s = 0.62f;
    V2 at{tX + 8, top - 18 - 80 * s + 12};
    blit(cv, halo, at, s);
    blit(cv, b, at, s);
    return cv;
}

// ---------------------------------------------------------------------------------------------
// Backdrop: 550 x 2000 at 50 px per unit. The design repeats every 500 px and is cropped to 550,
// so the 50 px strips at both ends are identical and panels overlap by one unit without a seam.

Canvas drawBackdrop() {
    constexpr float period = 500;
    Canvas cv(550, 2000);
    auto wrapX = [](V2 p) { return V2{std::fmod(p.x, period), p.y}; };
    auto wave = [](float x, int n, float phase) { return std::cos(2 * kPi * n * x / period + phase); };

    // Sky: pale blue-grey overhead to lavender to a warm cream at the horizon.
    fill(cv, [](V2) { return -1e9f; }, [](V2 p) {
        const Col c0 = hex(0xC9D4E4), c1 = hex(0xDCD6EA), c2 = hex(0xF1E3DE), c3 = hex(0xF7ECDD);
        float y = p.y;
        if (y < 700) return mix(c0, c1, smooth(0, 700, y));
        if (y < 1250) return mix(c1, c2, smooth(700, 1250, y));
        return mix(c2, c3, smooth(1250, 1500, y));
    });

    // A height field's distance is close enough to (y - h(x)) / sqrt(1 + h'^2) for soft edges.
    auto ridge = [&](std::function<float(float)> h) {
        return Sdf([h, wrapX](V2 q) {
            V2 p = wrapX(q);
            float y = h(p.x), dy = (h(p.x + 0.5f) - h(p.x - 0.5f));
            return (y - p.y) / std::sqrt(1 + dy * dy);
        });
    };
    // Far mountains, lavender grey; only the tallest peaks carry snow.
    // Each peak is a bell around its centre, measured by wrapped distance so the range repeats.
    auto far = [&](float x) {
        struct Peak {
            float x, height, width;
        };
        static const Peak peaks[] = {{60, 150, 62}, {185, 95, 48}, {330, 175, 70}, {445, 85, 42}};
        float h = 1450;
        for (const Peak& pk : peaks) {
            float t = std::fmod(x - pk.x + 1.5f * period, period) - period / 2;
            h -= pk.height * std::exp(-(t / pk.width) * (t / pk.width));
        }
        return h - 10 * wave(x, 4, 0.9f);
    };
    Sdf farS = ridge(far);
    fill(cv, farS, vgrad(1250, hex(0xD4CDE2), 1600, hex(0xE3DAE6)), 3);
    fill(cv, clipped(farS, [&](V2 q) {
             V2 p = wrapX(q);
             float h = far(p.x);
             return p.y - h - std::max(0.f, 1345 - h) * 0.55f - 5 * wave(p.x, 11, 0.7f);
         }),
         solid(hex(0xECE8F2)), 3);

    // Rolling mid hills, blue-grey.
    auto midH = [&](float x) { return 1560 - 50 * wave(x, 2, 2.4f) - 20 * wave(x, 4, 0.2f); };
    fill(cv, ridge(midH), vgrad(1480, hex(0xCBCDDF), 1850, hex(0xDAD9E5)), 3);

    // Near hills, warmer and a touch deeper, still far lighter than any road colour.
    auto nearH = [&](float x) { return 1750 - 40 * wave(x, 1, 1.0f) - 24 * wave(x, 3, 2.9f) - 8 * wave(x, 6, 0.5f); };
    fill(cv, ridge(nearH), vgrad(1680, hex(0xC4C4D8), 2000, hex(0xD0CDDD)), 3);
    // Little round trees on the near ridge.
    for (float tx : {60.f, 90.f, 300.f, 330.f, 350.f}) {
        float ty = nearH(tx);
        Sdf tree = [=](V2 q) {
            V2 p = wrapX(q);
            float best = 1e9f;
            for (float sh : {-period, 0.f, period}) {
                V2 c{tx + sh, ty - 26};
                best = std::min(best, std::min(sdEllipse(p, c + V2{0, 4}, 13, 22), sdBox(p, c + V2{0, 30}, {3, 10}, 2)));
            }
            return best;
        };
        fill(cv, tree, solid(hex(0xB9BACF)), 2);
    }

    // Soft clouds: flat-bottomed puffs, repeated across the wrap.
    struct Cloud {
        float x, y, s;
    };
    const Cloud clouds[] = {{90, 260, 1.0f}, {340, 560, 1.3f}, {170, 900, 0.9f}, {430, 1140, 0.7f}, {270, 120, 0.6f}};
    for (const Cloud& c : clouds) {
        Sdf shape = [c, wrapX](V2 q) {
            V2 p = wrapX(q);
            float best = 1e9f;
            for (float sh : {-period, 0.f, period}) {
                V2 o{c.x + sh, c.y};
                V2 l = (p - o) * (1 / c.s);
                float d = sdCircle(l, {0, 0}, 38);
                d = smin(d, sdCircle(l, {-44, 16}, 26), 10);
                d = smin(d, sdCircle(l, {46, 14}, 30), 10);
                d = smin(d, sdCircle(l, {18, -16}, 28), 10);
                d = std::max(d, l.y - 34);
                best = std::min(best, d * c.s);
            }
            return best;
        };
        fill(cv, shifted(shape, {0, 10}), solid(hex(0xC8C3DA, 0.35f)), 14);
        fill(cv, shape, vgrad(c.y - 60 * c.s, hex(0xFFFFFF, 0.92f), c.y + 34 * c.s, hex(0xF4F1F8, 0.92f)), 3);
    }
    return cv;
}

// ---------------------------------------------------------------------------------------------
// Preview: a 1080 x 1920 portrait screen at about 48 px per world unit.

void writePreview(const std::map<std::string, Canvas>& art, const std::vector<Layers>& avatars,
                  const std::string& path) {
    const float ppu = 48;
    Canvas screen(1080, 1920);
    const Canvas& bg = art.at("bg_panel");
    const float bgScale = ppu / 50;
    for (int i = -1; i < 3; ++i) blit(screen, bg, {i * 500 * bgScale + 540, 960}, bgScale);

    const Col road[4] = {hex(0x0072B2), hex(0x009E73), hex(0xD55E00), hex(0xE69F00)};
    const float s = ppu / 100;
    // Four short roads, one per colour, each with the bird standing on it.
    for (int r = 0; r < 4; ++r) {
        float y = 560 + r * 300;
        for (int t = 0; t < 5; ++t) blit(screen, art.at("tile"), {100 + t * 2 * ppu + 20, y}, s, road[r]);
        blit(screen, art.at("tile"), {100 + 5 * 2 * ppu + 20, y}, s, road[(r + 1) % 4]);
        blit(screen, art.at("tile"), {100 + 6 * 2 * ppu + 20, y}, s, hex(0x202020));
        blit(screen, art.at("spike"), {100 + 3 * 2 * ppu + 20, y - 0.6f * ppu - 0.5f * ppu}, s);
        Canvas b = composeAvatar(avatars[0], road[r]);
        blit(screen, b, {100 + 1 * 2 * ppu, y - 0.6f * ppu - 0.8f * ppu}, s);
        V2 pk{100 + 5 * 2 * ppu + 20, y - 2.4f * ppu};
        blit(screen, art.at("pickup_glow"), pk, s * 1.4f, withAlpha(road[(r + 1) % 4], 0.7f));
        blit(screen, art.at("pickup"), pk, s, road[(r + 1) % 4]);
        for (int k = 0; k < 5; ++k) {
            blit(screen, art.at("particle"), pk + V2{-40.f - k * 14, 10.f + (k % 2) * 12}, s * (1 - k * 0.15f),
                 withAlpha(road[r], 0.8f));
        }
    }
    // The other characters along the bottom, each in a road colour.
    for (size_t i = 1; i < avatars.size(); ++i) {
        Canvas a = composeAvatar(avatars[i], road[(i - 1) % 4]);
        blit(screen, a, {60.f + (i - 1) * 118, 1800}, 0.7f);
    }
    // A bit of UI at the top: title, a tinted button with a play icon, a round button.
    blit(screen, art.at("title"), {540, 170}, 0.9f);
    blit(screen, art.at("button"), {540, 380}, 0.8f, hex(0x0072B2));
    blit(screen, art.at("icon_play"), {540, 380}, 0.6f);
    blit(screen, art.at("button_round"), {880, 380}, 0.6f, hex(0xE69F00));
    blit(screen, art.at("icon_rank"), {880, 376}, 0.55f);
    blit(screen, art.at("button_round"), {200, 380}, 0.6f, hex(0xFFFFFF));
    blit(screen, art.at("avatar_4_back"), {200, 376}, 0.6f, hex(0xD55E00));
    blit(screen, art.at("avatar_4_front"), {200, 376}, 0.6f);
    blit(screen, art.at("lock"), {200, 376}, 0.6f);
    savePng(screen, path);
}

// Contact sheet: every avatar untinted and tinted, then the small sprites, all at 1:1 on a
// mid-grey checker so white-on-transparent art is visible.
void writeSheet(const std::map<std::string, Canvas>& art, const std::vector<Layers>& avatars,
                const std::string& path) {
    const Col road[4] = {hex(0x0072B2), hex(0x009E73), hex(0xD55E00), hex(0xE69F00)};
    Canvas sheet(1100, 1470);
    for (int y = 0; y < sheet.h; ++y) {
        for (int x = 0; x < sheet.w; ++x) {
            bool odd = ((x / 20) + (y / 20)) % 2;
            sheet.px[size_t(y) * sheet.w + x] = odd ? Col{0.55f, 0.57f, 0.62f, 1} : Col{0.6f, 0.62f, 0.67f, 1};
        }
    }
    for (size_t i = 0; i < avatars.size(); ++i) {
        float x = 90.f + (i % 2) * 540, y = 85.f + (i / 2) * 165;
        blit(sheet, avatars[i].back, {x, y}, 1);
        blit(sheet, avatars[i].front, {x + 165, y}, 1);
        Canvas a = composeAvatar(avatars[i], road[i % 4]);
        blit(sheet, a, {x + 330, y}, 1);
    }
    const char* small[] = {"icon_sound_on", "icon_sound_off", "icon_rank", "icon_profile", "icon_play",
                           "icon_retry", "icon_share", "icon_rate", "icon_back", "lock",
                           "icon_assist_on", "icon_assist_off"};
    for (int i = 0; i < 12; ++i) blit(sheet, art.at(small[i]), {90.f + (i % 5) * 170, 920.f + (i / 5) * 170}, 1);
    blit(sheet, art.at("tile"), {990, 880}, 1, road[0]);
    blit(sheet, art.at("spike"), {990, 1000}, 1);
    blit(sheet, art.at("pickup"), {930, 1120}, 1, road[2]);
    blit(sheet, art.at("pickup_glow"), {1030, 1120}, 0.7f);
    blit(sheet, art.at("particle"), {1030, 1230}, 1);
    blit(sheet, art.at("button_round"), {930, 1230}, 0.5f, road[3]);
    savePng(sheet, path);

    // A 2x close-up of the road pieces and a few characters over the sky colour.
    Canvas detail(1400, 1300);
    fill(detail, [](V2) { return -1e9f; }, solid(hex(0xE4DDEA)));
    blit(detail, art.at("tile"), {220, 140}, 2, road[1]);
    blit(detail, art.at("spike"), {660, 120}, 2);
    blit(detail, art.at("pickup"), {1000, 120}, 2, road[3]);
    blit(detail, art.at("pickup"), {1220, 120}, 2, road[0]);
    for (size_t i = 0; i < 4; ++i) {
        size_t which = std::array<size_t, 4>{0, 9, 7, 5}[i];
        Canvas a = composeAvatar(avatars[which], road[(i + 2) % 4]);
        blit(detail, a, {180.f + i * 340, 420}, 2);
    }
    for (size_t i = 0; i < 4; ++i) {
        size_t which = std::array<size_t, 4>{1, 2, 4, 8}[i];
        Canvas a = composeAvatar(avatars[which], road[i % 4]);
        blit(detail, a, {180.f + i * 340, 780}, 2);
    }
    // Each road colour's tile and pickup carrying that colour's assist mark.
    const char* marks[4] = {"mark_square", "mark_circle", "mark_triangle", "mark_diamond"};
    for (int i = 0; i < 4; ++i) {
        const V2 at{180.f + i * 340, 1200};
        blit(detail, art.at("tile"), at, 1.4f, road[i]);
        blit(detail, art.at(marks[i]), at, 1.0f);
        blit(detail, art.at("pickup"), at + V2{0, -170}, 1.4f, road[i]);
        blit(detail, art.at(marks[i]), at + V2{0, -170}, 0.7f);
    }
    savePng(detail, path + ".detail.png");
}

// The server's house ad (600 x 300): the title and the bird over the sky, a strip of road in
// the four colours and a play button, so the popup says what it opens at a glance.
Canvas drawHouseAd(const std::map<std::string, Canvas>& art) {
    Canvas cv(600, 300);
    const Sdf card = [](V2 p) { return sdBox(p, {300, 150}, {296, 146}, 28); };
    fill(cv, card, vgrad(0, hex(0xC9D4E4), 300, hex(0xF7ECDD)));
    const Col road[] = {hex(0x0072B2), hex(0x009E73), hex(0xD55E00), hex(0xE69F00)};
    Canvas strip(600, 300);
    for (int i = 0; i < 7; ++i) blit(strip, art.at("tile"), {50.f + i * 100, 262}, 0.5f, road[i % 4]);
    // The road stays inside the card's rounded corners.
    for (size_t i = 0; i < cv.px.size(); ++i) {
        V2 p{float(i % 600) + 0.5f, float(i / 600) + 0.5f};
        if (card(p) < 0 && strip.px[i].a > 0) {
            const Col& c = strip.px[i];
            cv.over(i, {c.r / c.a, c.g / c.a, c.b / c.a, 1}, c.a);
        }
    }
    blit(cv, art.at("title"), {240, 122}, 0.48f);
    blit(cv, art.at("button_round"), {522, 122}, 0.42f, road[2]);
    blit(cv, art.at("icon_play"), {524, 122}, 0.4f);
    fill(cv, cutOut(card, grown(card, -6)), solid(hex(0x1D2547)));
    return cv;
}

}  // namespace

int main(int argc, char** argv) {
    std::string outDir = std::string(VANTREL_ASSET_DIR) + "/sprites";
    std::string preview, sheet, houseAd;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--house-ad" && i + 1 < argc) {
            houseAd = argv[++i];
        } else if (a == "--preview" && i + 1 < argc) {
            preview = argv[++i];
        } else if (a == "--sheet" && i + 1 < argc) {
            sheet = argv[++i];
        } else if (a == "--help" || a == "-h") {
            std::printf("usage: artgen [OUT_DIR] [--preview FILE] [--sheet FILE] [--house-ad FILE]\n");
            return 0;
        } else if (!a.empty() && a[0] != '-') {
            outDir = a;
        } else {
            std::fprintf(stderr, "artgen: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    IMG_Init(IMG_INIT_PNG);

    std::map<std::string, Canvas> art;
    art.emplace("tile", drawTile());
    art.emplace("spike", drawSpike());
    art.emplace("pickup", drawPickup());
    art.emplace("pickup_glow", radial(128, 6, 2.2f));
    art.emplace("particle", radial(64, 8, 1.4f));
    art.emplace("lock", drawLock());
    art.emplace("icon_sound_on", iconSoundOn());
    art.emplace("icon_sound_off", iconSoundOff());
    art.emplace("icon_rank", iconRank());
    art.emplace("icon_profile", iconProfile());
    art.emplace("icon_play", iconPlay());
    art.emplace("icon_retry", iconRetry());
    art.emplace("icon_share", iconShare());
    art.emplace("icon_rate", iconRate());
    art.emplace("icon_back", iconBack());
    art.emplace("icon_assist_on", iconAssistOn());
    art.emplace("icon_assist_off", iconAssistOff());
    art.emplace("mark_square", drawMark(markSquare()));
    art.emplace("mark_circle", drawMark(markCircle()));
    art.emplace("mark_triangle", drawMark(markTriangle()));
    art.emplace("mark_diamond", drawMark(markDiamond()));
    art.emplace("icon_close", iconClose());
    art.emplace("ad_banner", drawAdBanner());
    art.emplace("ad_interstitial", drawAdInterstitial());
    art.emplace("button", drawButton());
    art.emplace("button_round", drawButtonRound());
    art.emplace("panel", drawPanel());
    art.emplace("bg_panel", drawBackdrop());

    const std::vector<Layers> avatars = {bird(), chick(), owl(), penguin(), cat(),
                                         fox(), frog(), bat(), robot(), ghost()};
    for (size_t i = 0; i < avatars.size(); ++i) {
        art.emplace("avatar_" + std::to_string(i) + "_back", avatars[i].back);
        art.emplace("avatar_" + std::to_string(i) + "_front", avatars[i].front);
    }
    art.emplace("title", drawTitle(avatars[0]));

    bool ok = true;
    for (const auto& [name, cv] : art) {
        std::string path = outDir + "/" + name + ".png";
        if (savePng(cv, path)) {
            std::printf("%-22s %4d x %-4d\n", (name + ".png").c_str(), cv.w, cv.h);
        } else {
            ok = false;
        }
    }
    if (!preview.empty()) writePreview(art, avatars, preview);
    if (!sheet.empty()) writeSheet(art, avatars, sheet);
    if (!houseAd.empty()) ok = savePng(drawHouseAd(art), houseAd) && ok;
    IMG_Quit();
    return ok ? 0 : 1;
}
