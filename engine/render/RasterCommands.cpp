#include "engine/render/RasterCommands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/render/BandWorkers.h"

namespace engine {

namespace {

using raster::mul255;
using raster::pack;

inline uint32_t clampByte(float v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<uint32_t>(v * 255.0f + 0.5f);
}

// Integer floor and ceiling without a library call; the argument is first held to a range
// that an int surely holds (positions far off screen are culled or clamped anyway).
inline int ifloor(float x) {
    x = std::clamp(x, -1e7f, 1e7f);
    const int i = static_cast<int>(x);
    return i - (x < static_cast<float>(i));
}
inline int iceil(float x) {
    x = std::clamp(x, -1e7f, 1e7f);
    const int i = static_cast<int>(x);
    return i + (x > static_cast<float>(i));
}
// Texel coordinates step in 32.32 fixed point: fine enough that a small texture stretched
// over the whole frame lands every texel boundary on the right pixel.
constexpr int kFrac = 32;
constexpr int64_t kOne = int64_t{1} << kFrac;
inline int64_t fixed(double x) {
    x = std::clamp(x * static_cast<double>(kOne) + 0.5, -9e18, 9e18);
    const auto i = static_cast<int64_t>(x);
    return i - (x < static_cast<double>(i));
}

// Premultiplied source over an opaque destination.
inline uint32_t over(uint32_t d, uint32_t s) {
    const uint32_t ia = 255 - (s >> 24);
    uint32_t rb = (d & 0x00FF00FFu) * ia + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((d >> 8) & 0x00FF00FFu) * ia + 0x00800080u;
    ag = ((ag + ((ag >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    return s + (rb | (ag << 8));
}

// Premultiplied texel times premultiplied tint.
inline uint32_t modulate(uint32_t s, uint32_t t) {
    return pack(mul255(s & 0xFF, t & 0xFF), mul255((s >> 8) & 0xFF, (t >> 8) & 0xFF),
                mul255((s >> 16) & 0xFF, (t >> 16) & 0xFF), mul255(s >> 24, t >> 24));
}

void fillWords(uint32_t* d, int n, uint32_t c) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32(static_cast<int>(c));
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), v);
#endif
    for (; i < n; ++i) d[i] = c;
}

void solidSpan(uint32_t* d, int n, uint32_t c) {
    const uint32_t a = c >> 24;
    if (a == 255) {
        fillWords(d, n, c);
        return;
    }
    if (a == 0) return;
    int i = 0;
#if defined(__SSE2__)
    // The same arithmetic as over(), four pixels at a time in 16-bit lanes.
    const __m128i zero = _mm_setzero_si128();
    const __m128i ia = _mm_set1_epi16(static_cast<short>(255 - a));
    const __m128i half = _mm_set1_epi16(128);
    const __m128i src = _mm_set1_epi32(static_cast<int>(c));
    for (; i + 4 <= n; i += 4) {
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dv, zero), ia), half);
        __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dv, zero), ia), half);
        lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
        hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_add_epi8(_mm_packus_epi16(lo, hi), src));
    }
#endif
    for (; i < n; ++i) d[i] = over(d[i], c);
}

struct Span {
    uint32_t* dst;
    int n;
    const uint32_t* tex;
    int texW;
    int64_t s, t, ds, dt;  // texel coordinates, 32.32
    int sx0, sx1, sy0, sy1;
    uint32_t tint;
};

inline void put(uint32_t& d, uint32_t s) {
    const uint32_t a = s >> 24;
    if (a == 255) d = s;
    else if (a != 0) d = over(d, s);
}

enum class Blend { Copy, Over, TintOver };

#if defined(__SSE2__)
// modulate() on four pixels; `tint16` holds the tint's channels twice in 16-bit lanes.
inline __m128i modulate4(__m128i src, __m128i tint16) {
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(src, zero), tint16), half);
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(src, zero), tint16), half);
    lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
    hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
    return _mm_packus_epi16(lo, hi);
}

// put() on four pixels, with the same arithmetic as over().
inline void put4(uint32_t* d, __m128i src) {
    const __m128i alpha = _mm_srli_epi32(src, 24);
    const int full = _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_set1_epi32(255)));
    if (full == 0xFFFF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), src);
        return;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_setzero_si128())) == 0xFFFF) return;
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
    const __m128i ia = _mm_sub_epi32(_mm_set1_epi32(255), alpha);
    const __m128i ia2 = _mm_or_si128(ia, _mm_slli_epi32(ia, 16));  // each pixel's ia in both halves
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi32(ia2, ia2)), half);
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi32(ia2, ia2)), half);
    lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
    hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_add_epi8(_mm_packus_epi16(lo, hi), src));
}
#endif

template <Blend B>
inline void store(uint32_t& d, uint32_t c, uint32_t tint) {
    if constexpr (B == Blend::Copy) {
        d = c;
    } else {
        if constexpr (B == Blend::TintOver) c = modulate(c, tint);
        put(d, c);
    }
}

// Magnified and unturned (a backdrop stretched from a small texture): each texel covers a run
// of pixels, filled at once.
template <bool Clamp>
void copyRuns(const Span& sp, const uint32_t* row) {
    int64_t s = sp.s;
    const float perStep = 1.0f / static_cast<float>(sp.ds);
    for (int i = 0; i < sp.n;) {
        int tx = static_cast<int>(s >> kFrac);
        const int64_t next = (static_cast<int64_t>(tx) + 1) << kFrac;
        // Pixels until the next texel: an estimate, then made exact.
        int run = static_cast<int>(static_cast<float>(next - s) * perStep) + 1;
        while (run > 1 && s + sp.ds * (run - 1) >= next) --run;
        while (s + sp.ds * run < next) ++run;
        run = std::min(run, sp.n - i);
        if constexpr (Clamp) tx = std::clamp(tx, sp.sx0, sp.sx1);
        fillWords(sp.dst + i, run, row[tx]);
        i += run;
        s += sp.ds * run;
    }
}

// Samples the span (one texel row when `Row`, else walking both axes) and blends it.
template <Blend B, bool Clamp, bool Row>
void sampleSpan(const Span& sp, const uint32_t* row) {
    int64_t s = sp.s, t = sp.t;
    uint32_t* d = sp.dst;
    auto fetch = [&](int64_t fs, int64_t ft) -> uint32_t {
        int tx = static_cast<int>(fs >> kFrac);
        if constexpr (Clamp) tx = std::clamp(tx, sp.sx0, sp.sx1);
        if constexpr (Row) {
            (void)ft;
            return row[tx];
        } else {
            int ty = static_cast<int>(ft >> kFrac);
            if constexpr (Clamp) ty = std::clamp(ty, sp.sy0, sp.sy1);
            return sp.tex[static_cast<size_t>(ty) * sp.texW + tx];
        }
    };
    int i = 0;
#if defined(__SSE2__)
    if constexpr (B != Blend::Copy) {
        const __m128i tint16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(sp.tint)), _mm_setzero_si128());
        for (; i + 4 <= sp.n; i += 4) {
            const uint32_t t0 = fetch(s, t);
            const uint32_t t1 = fetch(s + sp.ds, t + sp.dt);
            const uint32_t t2 = fetch(s + 2 * sp.ds, t + 2 * sp.dt);
            const uint32_t t3 = fetch(s + 3 * sp.ds, t + 3 * sp.dt);
            s += 4 * sp.ds;
            t += 4 * sp.dt;
            __m128i src = _mm_set_epi32(static_cast<int>(t3), static_cast<int>(t2), static_cast<int>(t1),
                                        static_cast<int>(t0));
            if constexpr (B == Blend::TintOver) src = modulate4(src, tint16);
            put4(d + i, src);
        }
    }
#endif
    for (; i < sp.n; ++i, s += sp.ds, t += sp.dt) store<B>(d[i], fetch(s, t), sp.tint);
}

inline bool within(int64_t first, int64_t last, int lo, int hi) {
    const int64_t a = first >> kFrac, b = last >> kFrac;
    return std::min(a, b) >= lo && std::max(a, b) <= hi;
}

template <Blend B>
void texSpan(const Span& sp) {
    const int64_t lastS = sp.s + sp.ds * (sp.n - 1), lastT = sp.t + sp.dt * (sp.n - 1);
    // Rounding can put the first or last sample a hair outside the rectangle; only such spans
    // pay for clamping every texel.
    const bool inS = within(sp.s, lastS, sp.sx0, sp.sx1);
    if (sp.dt == 0) {
        const int ty = std::clamp(static_cast<int>(sp.t >> kFrac), sp.sy0, sp.sy1);
        const uint32_t* row = sp.tex + static_cast<size_t>(ty) * sp.texW;
        if constexpr (B == Blend::Copy) {
            // One texel a pixel: with a step within a hair of one texel, the texels run
            // consecutively exactly when the last is n-1 past the first.
            if (inS && std::abs(sp.ds - kOne) < kOne / 1024 && (lastS >> kFrac) - (sp.s >> kFrac) == sp.n - 1) {
                std::memcpy(sp.dst, row + (sp.s >> kFrac), static_cast<size_t>(sp.n) * 4);
                return;
            }
            if (sp.ds > 0 && sp.ds <= kOne / 2) {
                inS ? copyRuns<false>(sp, row) : copyRuns<true>(sp, row);
                return;
            }
        }
        inS ? sampleSpan<B, false, true>(sp, row) : sampleSpan<B, true, true>(sp, row);
        return;
    }
    (inS && within(sp.t, lastT, sp.sy0, sp.sy1)) ? sampleSpan<B, false, false>(sp, nullptr)
                                                 : sampleSpan<B, true, false>(sp, nullptr);
}

// Narrows [lo, hi) of pixel-centre x so that 0 <= k*x + c < 1.
inline void limit(float k, float c, float& lo, float& hi) {
    if (std::fabs(k) < 1e-9f) {
        if (c < 0 || c >= 1) hi = lo - 1;
        return;
    }
    float a = -c / k, b = (1 - c) / k;
    if (a > b) std::swap(a, b);
    lo = std::max(lo, a);
    hi = std::min(hi, b);
}


// Copies rows [rowBegin, rowEnd) of `band` into `frame`, bypassing the cache where it can (the
// frame is not read again this frame; the band is).
void rasterStoreBand(const RasterTarget& band, const RasterTarget& frame, int rowBegin, int rowEnd) {
    for (int y = rowBegin; y < rowEnd; ++y) {
        const uint32_t* s = band.row(y);
        uint32_t* d = frame.row(y);
        const size_t n = static_cast<size_t>(frame.w);
#if defined(__SSE2__)
        if ((reinterpret_cast<uintptr_t>(d) & 15) == 0 && n % 4 == 0) {
            for (size_t i = 0; i < n; i += 4)
                _mm_stream_si128(reinterpret_cast<__m128i*>(d + i),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
            continue;
        }
#endif
        std::memcpy(d, s, n * 4);
    }
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

}  // namespace

uint32_t packPremultiplied(Color c) {
    const float a = std::clamp(c.a, 0.0f, 1.0f);
    return pack(clampByte(c.r * a), clampByte(c.g * a), clampByte(c.b * a), clampByte(a));
}

RasterCommands::RasterCommands(int width, int height) : w_(width), h_(height) { cmds_.reserve(1024); }

void RasterCommands::setOutput(float scale, int width, int height) {
    scale_ = scale;
    w_ = width;
    h_ = height;
}

// Every byte zeroed, padding included, so two lists compare with memcmp.
RasterCommands::Cmd RasterCommands::blank() {
    Cmd c;
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    return c;
}

bool RasterCommands::sameAs(const RasterCommands& o) const {
    return cmds_.size() == o.cmds_.size() &&
           (cmds_.empty() || std::memcmp(cmds_.data(), o.cmds_.data(), cmds_.size() * sizeof(Cmd)) == 0);
}

void RasterCommands::clear(Color c) {
    c.a = 1;
    Cmd cmd = blank();
    cmd.kind = Kind::Fill;
    cmd.y0 = 0;
    cmd.y1 = h_;
    cmd.x0 = 0;
    cmd.x1 = w_;
    cmd.color = packPremultiplied(c);
    cmd.cover = true;
    cmd.coverY0 = cmd.y0;
    cmd.coverY1 = cmd.y1;
    cmds_.push_back(cmd);
}

void RasterCommands::fillRect(Rect dst, Color c) {
    const uint32_t v = packPremultiplied(c);
    if ((v >> 24) == 0 || !(dst.w > 0) || !(dst.h > 0)) return;
    if (scale_ != 1) dst = {dst.x * scale_, dst.y * scale_, dst.w * scale_, dst.h * scale_};
    Cmd cmd = blank();
    cmd.kind = Kind::Fill;
    cmd.x0 = std::max(0, iceil(dst.x - 0.5f));
    cmd.x1 = std::min(w_, iceil(dst.x + dst.w - 0.5f));
    cmd.y0 = std::max(0, iceil(dst.y - 0.5f));
    cmd.y1 = std::min(h_, iceil(dst.y + dst.h - 0.5f));
    cmd.color = v;
    if ((v >> 24) == 255 && cmd.x0 == 0 && cmd.x1 == w_) {
        cmd.cover = true;
        cmd.coverY0 = cmd.y0;
        cmd.coverY1 = cmd.y1;
    }
    if (cmd.x0 < cmd.x1 && cmd.y0 < cmd.y1) cmds_.push_back(cmd);
}

void RasterCommands::quad(const RasterImage& full, Rect src, Vec2 o, Vec2 ex, Vec2 ey, Color tint, bool flipX) {
    if (full.w <= 0 || full.h <= 0 || !full.px || !(src.w > 0) || !(src.h > 0)) return;
    RasterImage img = full;
    if (scale_ != 1) {
        o = o * scale_;
        ex = ex * scale_;
        ey = ey * scale_;
        // Shrunk to about half or less on both axes: the half-size copy, which averages the
        // texels that sampling the full one would skip.
        const float lx = std::hypot(ex.x, ex.y), ly = std::hypot(ey.x, ey.y);
        if (full.halfPx && lx > 0 && ly > 0 && src.w >= 1.5f * lx && src.h >= 1.5f * ly) {
            img = {full.halfPx, full.halfW, full.halfH, full.opaque, full.uniform, full.uniformColor, nullptr, 0, 0};
            src = {src.x * 0.5f, src.y * 0.5f, src.w * 0.5f, src.h * 0.5f};
        }
    }
    const uint32_t tp = packPremultiplied(tint);
    if ((tp >> 24) == 0) return;
    const float det = ex.x * ey.y - ex.y * ey.x;
    if (!(std::fabs(det) > 1e-6f)) return;
    const float inv = 1.0f / det;

    const float xs[4] = {o.x, o.x + ex.x, o.x + ey.x, o.x + ex.x + ey.x};
    const float ys[4] = {o.y, o.y + ex.y, o.y + ey.y, o.y + ex.y + ey.y};
    const float minX = *std::min_element(xs, xs + 4), maxX = *std::max_element(xs, xs + 4);
    const float minY = *std::min_element(ys, ys + 4), maxY = *std::max_element(ys, ys + 4);
    if (!(maxX > 0) || !(maxY > 0) || !(minX < w_) || !(minY < h_)) return;

    Cmd c = blank();
    c.kind = Kind::Quad;
    c.y0 = std::max(0, iceil(minY - 0.5f));
    c.y1 = std::min(h_, iceil(maxY - 0.5f));
    c.x0 = std::max(0, iceil(minX - 0.5f));
    c.x1 = std::min(w_, iceil(maxX - 0.5f));
    if (c.y0 >= c.y1 || c.x0 >= c.x1) return;
    c.ox = o.x;
    c.oy = o.y;
    // alpha(x, y) = aX * x + ayK * (y - oy) - aX * ox, and likewise beta.
    c.aX = ey.y * inv;
    c.bX = -ex.y * inv;
    c.ayK = -ey.x * inv;
    c.byK = ex.x * inv;
    float sL = src.x, sR = src.x + src.w;
    if (flipX) std::swap(sL, sR);
    c.sL = sL;
    c.sW = sR - sL;
    c.tB = src.y + src.h;  // texel row of the bottom edge (rows count from the top)
    c.sH = src.h;
    c.sx0 = std::clamp(ifloor(src.x), 0, img.w - 1);
    c.sx1 = std::clamp(iceil(src.x + src.w) - 1, c.sx0, img.w - 1);
    c.sy0 = std::clamp(ifloor(src.y), 0, img.h - 1);
    c.sy1 = std::clamp(iceil(src.y + src.h) - 1, c.sy0, img.h - 1);
    // An opaque unturned quad wider than the frame hides whatever was drawn before it in the
    // rows it fully covers. A quarter pixel of margin keeps rounding of the span ends out.
    if (ex.y == 0 && ey.x == 0 && (tp >> 24) == 255 && img.opaque && minX <= 0.25f && maxX >= w_ - 0.25f) {
        c.cover = true;
        c.coverY0 = iceil(minY - 0.25f);
        c.coverY1 = iceil(maxY - 0.75f);
    }
    c.whiteTint = tp == 0xFFFFFFFFu;
    c.color = tp;
    c.img = img;
    if (img.uniform) c.img.uniformColor = c.whiteTint ? img.uniformColor : modulate(img.uniformColor, tp);
    if (img.uniform && (c.img.uniformColor >> 24) == 0) return;
    cmds_.push_back(c);
}

void RasterCommands::execute(const RasterTarget& t, int rowBegin, int rowEnd) const {
    // Start at the last command that paints over the whole band: nothing before it shows.
    size_t first = 0;
    for (size_t i = cmds_.size(); i-- > 0;)
        if (cmds_[i].cover && cmds_[i].coverY0 <= rowBegin && cmds_[i].coverY1 >= rowEnd) {
            first = i;
            break;
        }
    for (size_t i = first; i < cmds_.size(); ++i) {
        const Cmd& c = cmds_[i];
        const int y0 = std::max(c.y0, rowBegin), y1 = std::min(c.y1, rowEnd);
        if (y0 >= y1) continue;
        if (c.kind == Kind::Fill) {
            for (int y = y0; y < y1; ++y) solidSpan(t.row(y) + c.x0, c.x1 - c.x0, c.color);
            continue;
        }
        const int64_t ds = fixed(static_cast<double>(c.aX) * c.sW);
        const int64_t dt = fixed(-static_cast<double>(c.bX) * c.sH);
        const bool copy = c.whiteTint && c.img.opaque && !c.img.uniform;
        // An unturned opaque copy whose row samples the same texels as the row below it
        // (a texture stretched upwards) repeats that row.
        const uint32_t* prev = nullptr;
        int prevX0 = 0, prevX1 = 0, prevTy = 0;
        int64_t prevS = 0;
        for (int py = y0; py < y1; ++py) {
            const float cy = py + 0.5f - c.oy;
            const float aC = c.ayK * cy - c.aX * c.ox;
            const float bC = c.byK * cy - c.bX * c.ox;
            float lo = static_cast<float>(c.x0), hi = static_cast<float>(c.x1);
            limit(c.aX, aC, lo, hi);  // on pixel centres: centre x = px + 0.5
            limit(c.bX, bC, lo, hi);
            if (!(lo < hi)) continue;
            const int x0 = std::max(c.x0, iceil(lo - 0.5f));
            const int x1 = std::min(c.x1, iceil(hi - 0.5f));
            if (x0 >= x1) continue;
            uint32_t* dst = t.row(py) + x0;
            if (c.img.uniform) {
                solidSpan(dst, x1 - x0, c.img.uniformColor);
                continue;
            }
            const float cx = x0 + 0.5f;
            const float a0 = c.aX * cx + aC, b0 = c.bX * cx + bC;
            Span sp;
            sp.dst = dst;
            sp.n = x1 - x0;
            sp.tex = c.img.px;
            sp.texW = c.img.w;
            sp.s = fixed(c.sL + a0 * c.sW);
            sp.t = fixed(c.tB - b0 * c.sH);
            sp.ds = ds;
            sp.dt = dt;
            sp.sx0 = c.sx0;
            sp.sx1 = c.sx1;
            sp.sy0 = c.sy0;
            sp.sy1 = c.sy1;
            sp.tint = c.color;
            if (copy && dt == 0) {
                const int ty = std::clamp(static_cast<int>(sp.t >> kFrac), c.sy0, c.sy1);
                if (prev && x0 == prevX0 && x1 == prevX1 && sp.s == prevS && ty == prevTy) {
                    std::memcpy(dst, prev, static_cast<size_t>(sp.n) * 4);
                } else {
                    texSpan<Blend::Copy>(sp);
                    prevX0 = x0;
                    prevX1 = x1;
                    prevS = sp.s;
                    prevTy = ty;
                }
                prev = dst;
                continue;
            }
            if (!c.whiteTint) texSpan<Blend::TintOver>(sp);
            else if (c.img.opaque) texSpan<Blend::Copy>(sp);
            else texSpan<Blend::Over>(sp);
        }
    }
}

void RasterCommands::executeInBands(const RasterTarget& frame, int bandRows, BandWorkers* workers) const {
    struct Job {
        const RasterCommands* cmds;
        RasterTarget frame;
        int rows;
    } job{this, frame, bandRows};
    // One captured reference: std::function keeps that without allocating.
    const std::function<void(int)> band = [&job](int b) {
        const int w = job.frame.w, h = job.frame.h;
        thread_local std::vector<uint8_t> scratch;
        scratch.resize(static_cast<size_t>(w) * job.rows * 4);
        const int y0 = b * job.rows, y1 = std::min(h, (b + 1) * job.rows);
        const RasterTarget local{scratch.data(), w, h, h - y1};
        job.cmds->execute(local, y0, y1);
        rasterStoreBand(local, job.frame, y0, y1);
    };
    const int bands = (frame.h + bandRows - 1) / bandRows;
    if (!workers) {
        for (int b = 0; b < bands; ++b) band(b);
        return;
    }
    workers->run(bands, band);
}

}  // namespace engine
