#pragma once
// Internal to the renderer: uploaded copies of textures, keyed by the texture's identity and
// checked against its version, so a steady frame neither converts nor allocates. A texture
// changed after it was drawn this frame gets a second copy, so commands recorded earlier keep
// what they saw. Entries unused for a while are dropped. Used from the render thread only,
// except textureGone().
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/render/PreparedImage.h"
#include "engine/render/RasterImage.h"
#include "engine/render/Texture.h"

namespace engine {

class TextureCache {
public:
    // The texture's pixels as the rasteriser reads them; the view stays valid until endFrame().
    // What was prepared ahead for the texture (RenderSystem::prepareAhead) is taken over as it
    // is, without converting or copying anything.
    RasterImage get(const Texture& tex);
    // Whether drawing `tex` now would use what the cache holds already.
    bool holds(const Texture& tex) const;
    void endFrame();  // after the frame's commands have been carried out
    // Keep half-size copies too (for frames drawn smaller than the reference); off drops them.
    void setHalfSize(bool on);
    bool halfSize() const { return halfSize_; }
    uint64_t uploads() const { return uploads_; }
    size_t bytes() const { return bytes_; }

    // Called by a texture that had been drawn as it is destroyed (from any thread).
    static void textureGone(uint64_t id);

private:
    struct Entry {
        uint64_t version = 0;
        uint64_t lastUsed = ~0ull;
        PreparedImage img;
    };
    void upload(const Texture& tex, PreparedImage& into);
    std::unordered_map<uint64_t, Entry> entries_;
    std::vector<PreparedImage> retired_;  // replaced copies still referenced by this frame's commands
    uint64_t frame_ = 0;
    uint64_t uploads_ = 0;
    bool halfSize_ = false;
    size_t bytes_ = 0;
};

}  // namespace engine
