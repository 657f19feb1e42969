#include "engine/render/TextureCache.h"

#include <algorithm>
#include <mutex>

namespace engine {

namespace {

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

void TextureCache::upload(const Texture& tex, PreparedImage& into) {
    ++uploads_;
    const std::shared_ptr<PreparedImage> ahead = std::move(tex.prepared_);
    if (ahead && ahead->view().w == tex.width() && ahead->view().h == tex.height()) {
        into = std::move(*ahead);
    } else {
        tex.pixels();  // decodes a texture still held as a PNG
        into = PreparedImage::make(tex.pixels_, tex.width(), tex.height(), tex.format());
    }
    // The premultiplied copy is all the renderer reads: a texture that can decode its pixels
    // again need not hold them beside it.
    if (!into.sharesPixels()) tex.releaseDecoded();
}

void TextureCache::textureGone(uint64_t id) {
    GoneTextures& g = goneTextures();
    std::lock_guard<std::mutex> lock(g.m);
    g.ids.push_back(id);
}

RasterImage TextureCache::get(const Texture& tex) {
    Entry& e = entries_[tex.id_];
    tex.cached_ = true;
    if (e.version != tex.version() || e.img.view().w != tex.width() || e.img.view().h != tex.height()) {
        // Drawn already this frame: that command must keep the old pixels until it has run.
        bytes_ -= e.img.bytes();
        if (e.lastUsed == frame_) retired_.push_back(std::move(e.img));
        upload(tex, e.img);
        // Prepared for a frame size other than this one.
        if (!halfSize_ && e.img.hasHalf()) e.img.dropHalf();
        bytes_ += e.img.bytes();
        e.version = tex.version();
    }
    if (halfSize_ && !e.img.hasHalf() && e.img.wantsHalf()) {
        bytes_ -= e.img.bytes();
        e.img.addHalf();
        bytes_ += e.img.bytes();
        ++uploads_;
    }
    e.lastUsed = frame_;
    return e.img.view();
}

bool TextureCache::holds(const Texture& tex) const {
    const auto it = entries_.find(tex.id_);
    return it != entries_.end() && it->second.version == tex.version() && it->second.img.view().w == tex.width() &&
           it->second.img.view().h == tex.height();
}

void TextureCache::setHalfSize(bool on) {
    if (halfSize_ == on) return;
    halfSize_ = on;
    if (on) return;
    for (auto& [id, e] : entries_) {
        bytes_ -= e.img.bytes();
        e.img.dropHalf();
        bytes_ += e.img.bytes();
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
