#include "engine/render/TextureCache.h"

#include <algorithm>
#include <mutex>

#include "engine/render/RasterPixel.h"

namespace engine {

namespace {

using raster::mul255;
using raster::pack;

// Textures that were drawn and have since been destroyed, waiting for the cache to let their
// copies go. Textures may die on any thread, so the list is locked.
struct GoneTextures {
    std::mutex m;
    std::vector<uint64_t> ids;
};
GoneTextures& goneTextures() {
    static GoneTextures* g = new GoneTextures;  // outlives every texture, even static ones
    return *g;
}
// Above this much cached pixel data, copies not drawn in the last frame are let go at once.
constexpr size_t kCacheBudget = size_t{128} << 20;

}  // namespace

void TextureCache::upload(const Texture& tex, Pixels& into) {
    ++uploads_;
    const int w = tex.width(), h = tex.height();
    const size_t n = static_cast<size_t>(w) * h;
    const uint8_t* s = tex.pixels().data();
    const int bpp = tex.bytesPerPixel();
    const bool complete = tex.pixels().size() >= n * bpp;
    bool opaque = complete && n > 0;
    if (opaque && bpp == 4)
        for (size_t i = 0; i < n && opaque; ++i) opaque = s[i * 4 + 3] == 255;
    into.shared.reset();
    const uint32_t* words = nullptr;
    if (opaque && bpp == 4) {
        into.shared = tex.pixels_;
        std::vector<uint32_t>().swap(into.px);
        words = reinterpret_cast<const uint32_t*>(into.shared->data());
    } else {
        into.px.resize(n);
        for (size_t i = 0; i < n; ++i) {
            uint32_t p = 0;
            if (complete) {
                const uint8_t* q = s + i * bpp;
                const uint32_t a = bpp == 4 ? q[3] : 255;
                p = a == 255 ? pack(q[0], q[1], q[2], 255)
                             : pack(mul255(q[0], a), mul255(q[1], a), mul255(q[2], a), a);
            }
            into.px[i] = p;
        }
        words = into.px.data();
        // The premultiplied copy is all the renderer reads: a texture that can decode its
        // pixels again need not hold them beside it.
        tex.releaseDecoded();
    }
    RasterImage& v = into.view;
    v.px = words;
    v.w = w;
    v.h = h;
    v.opaque = opaque;
    v.uniform = n > 0 && std::all_of(words, words + n, [&](uint32_t p) { return p == words[0]; });
    v.uniformColor = n > 0 ? words[0] : 0;
}

void TextureCache::textureGone(uint64_t id) {
    GoneTextures& g = goneTextures();
    std::lock_guard<std::mutex> lock(g.m);
    g.ids.push_back(id);
}

RasterImage TextureCache::get(const Texture& tex) {
    Entry& e = entries_[tex.id_];
    tex.cached_ = true;
    if (e.version != tex.version() || e.img.view.w != tex.width() || e.img.view.h != tex.height()) {
        // Drawn already this frame: that command must keep the old pixels until it has run.
        bytes_ -= e.img.bytes();
        if (e.lastUsed == frame_) retired_.push_back(std::move(e.img));
        e.img.half.clear();
        e.img.view.halfPx = nullptr;
        upload(tex, e.img);
        bytes_ += e.img.bytes();
        e.version = tex.version();
    }
    if (halfSize_ && !e.img.view.halfPx && !e.img.view.uniform && e.img.view.w > 1 && e.img.view.h > 1) {
        makeHalf(e.img);
        bytes_ += e.img.half.size() * 4;
        ++uploads_;
    }
    e.lastUsed = frame_;
    return e.img.view;
}

void TextureCache::makeHalf(Pixels& p) {
    RasterImage& v = p.view;
    const int hw = (v.w + 1) / 2, hh = (v.h + 1) / 2;
    p.half.resize(static_cast<size_t>(hw) * hh);
    for (int y = 0; y < hh; ++y) {
        const uint32_t* r0 = v.px + static_cast<size_t>(2 * y) * v.w;
        const uint32_t* r1 = v.px + static_cast<size_t>(std::min(2 * y + 1, v.h - 1)) * v.w;
        for (int x = 0; x < hw; ++x) {
            const int x0 = 2 * x, x1 = std::min(2 * x + 1, v.w - 1);
            const uint32_t a = r0[x0], b = r0[x1], c = r1[x0], d = r1[x1];
            uint32_t out = 0;
            for (int sh = 0; sh < 32; sh += 8) {
                const uint32_t sum = ((a >> sh) & 0xFF) + ((b >> sh) & 0xFF) + ((c >> sh) & 0xFF) + ((d >> sh) & 0xFF);
                out |= ((sum + 2) / 4) << sh;
            }
            p.half[static_cast<size_t>(y) * hw + x] = out;
        }
    }
    v.halfPx = p.half.data();
    v.halfW = hw;
    v.halfH = hh;
}

void TextureCache::setHalfSize(bool on) {
    if (halfSize_ == on) return;
    halfSize_ = on;
    if (on) return;
    for (auto& [id, e] : entries_) {
        bytes_ -= e.img.half.size() * 4;
        std::vector<uint32_t>().swap(e.img.half);
        e.img.view.halfPx = nullptr;
    }
}

void TextureCache::endFrame() {
    retired_.clear();
    {
        GoneTextures& g = goneTextures();
        std::lock_guard<std::mutex> lock(g.m);
        for (uint64_t id : g.ids)
            if (auto it = entries_.find(id); it != entries_.end()) {
                bytes_ -= it->second.img.bytes();
                entries_.erase(it);
            }
        g.ids.clear();
    }
    const uint64_t finished = frame_++;
    // Textures that stopped being drawn (a hidden sprite, an unloaded scene) are let go after a
    // while, or at once when the cache has grown large.
    constexpr uint64_t kKeepFrames = 300;
    const bool over = bytes_ > kCacheBudget;
    if (!over && frame_ % 60 != 0) return;
    for (auto it = entries_.begin(); it != entries_.end();) {
        const bool stale = over ? it->second.lastUsed < finished : it->second.lastUsed + kKeepFrames < frame_;
        if (stale) {
            bytes_ -= it->second.img.bytes();
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace engine
