/*
 * Turns a texture's bytes into premultiplied 32-bit words, along with the opaque and uniform facts
 * that let the rasteriser take shorter paths. The words live either in the caller's buffer or in
 * px_, and addHalf reads them through view_, so it works the same for both. The view holds plain
 * pointers into those buffers, so it is good only while this object keeps them.
 */
#include "engine/render/PreparedImage.h"

#include <algorithm>

#include "engine/render/RasterPixel.h"

namespace engine {

using raster::mul255;
using raster::pack;

PreparedImage PreparedImage::make(std::shared_ptr<const std::vector<uint8_t>> pixels, int width, int height,
                                  Texture::Format format) {
    PreparedImage out;
    const int w = std::max(0, width), h = std::max(0, height);
    const size_t n = static_cast<size_t>(w) * h;
    const int bpp = format == Texture::Format::RGBA32 ? 4 : 3;
    const uint8_t* s = pixels ? pixels->data() : nullptr;
    const bool complete = pixels && pixels->size() >= n * bpp;
    bool opaque = complete && n > 0;
    // One texel with alpha below 255 settles it, so the scan stops there.
    if (opaque && bpp == 4)
        for (size_t i = 0; i < n && opaque; ++i) opaque = s[i * 4 + 3] == 255;
    const uint32_t* words = nullptr;
    // Three-byte texels have to be widened and translucent ones multiplied, so both go through the
    // copy below.
    if (opaque && bpp == 4) {
        out.shared_ = std::move(pixels);
        words = reinterpret_cast<const uint32_t*>(out.shared_->data());
    } else {
        out.px_.resize(n);
        for (size_t i = 0; i < n; ++i) {
            uint32_t p = 0;
            if (complete) {
                const uint8_t* q = s + i * bpp;
                const uint32_t a = bpp == 4 ? q[3] : 255;
                p = a == 255 ? pack(q[0], q[1], q[2], 255)
                             : pack(mul255(q[0], a), mul255(q[1], a), mul255(q[2], a), a);
            }
            out.px_[i] = p;
        }
        words = out.px_.data();
    }
    RasterImage& v = out.view_;
    v.px = words;
    v.w = w;
    v.h = h;
    v.opaque = opaque;
    v.uniform = n > 0 && std::all_of(words, words + n, [&](uint32_t p) { return p == words[0]; });
    v.uniformColor = n > 0 ? words[0] : 0;
    return out;
}

void PreparedImage::addHalf() {
    RasterImage& v = view_;
    if (hasHalf() || !wantsHalf()) return;
    // Odd sizes round up, so the last column and row are kept: 5 texels become 3.
    const int hw = (v.w + 1) / 2, hh = (v.h + 1) / 2;
    half_.resize(static_cast<size_t>(hw) * hh);
    for (int y = 0; y < hh; ++y) {
        const uint32_t* r0 = v.px + static_cast<size_t>(2 * y) * v.w;
        // With an odd height the last row has no partner and is averaged with itself.
        const uint32_t* r1 = v.px + static_cast<size_t>(std::min(2 * y + 1, v.h - 1)) * v.w;
        for (int x = 0; x < hw; ++x) {
            const int x0 = 2 * x, x1 = std::min(2 * x + 1, v.w - 1);
            const uint32_t a = r0[x0], b = r0[x1], c = r1[x0], d = r1[x1];
            uint32_t out = 0;
            for (int sh = 0; sh < 32; sh += 8) {
                const uint32_t sum = ((a >> sh) & 0xFF) + ((b >> sh) & 0xFF) + ((c >> sh) & 0xFF) + ((d >> sh) & 0xFF);
                // Adding 2 rounds to nearest; four 255s give 1022 / 4 = 255, so no channel spills
                // into the next.
                out |= ((sum + 2) / 4) << sh;
            }
            half_[static_cast<size_t>(y) * hw + x] = out;
        }
    }
    v.halfPx = half_.data();
    v.halfW = hw;
    v.halfH = hh;
}

void PreparedImage::dropHalf() {
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<uint32_t>().swap(half_);
    view_.halfPx = nullptr;
    view_.halfW = view_.halfH = 0;
}

}  // namespace engine
