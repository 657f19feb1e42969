#pragma once
// Internal to the renderer: a texture as the rasteriser reads it (RasterImage.h), with the
// memory behind the view. The TextureCache makes one at a texture's first draw; one made ahead
// on a worker (RenderSystem::prepareAhead) from the same pixels is the same to the bit, and the
// cache takes it over as it is. Moving one keeps its view valid; copying is not allowed, since
// the view points into the original.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/RasterImage.h"
#include "engine/render/Texture.h"

namespace engine {

class PreparedImage {
public:
    PreparedImage() = default;
    PreparedImage(PreparedImage&&) noexcept = default;
    PreparedImage& operator=(PreparedImage&&) noexcept = default;
    PreparedImage(const PreparedImage&) = delete;
    PreparedImage& operator=(const PreparedImage&) = delete;

    // The premultiplied form of `pixels`, width x height texels of `format`, rows from the top
    // (a buffer shorter than that reads as transparent). An opaque RGBA image's bytes already
    // are its premultiplied words: they are shared, not copied, so they must not change while
    // this lives (a Texture copies its pixels before writing to shared ones). Any thread.
    static PreparedImage make(std::shared_ptr<const std::vector<uint8_t>> pixels, int width, int height,
                              Texture::Format format);

    // The half-size copy (each texel the mean of four) for frames drawn smaller than the
    // reference; none for a uniform image or one a texel wide or high. Any thread.
    void addHalf();
    void dropHalf();
    bool hasHalf() const { return view_.halfPx != nullptr; }
    // Whether `make` would add a half-size copy to this image.
    bool wantsHalf() const { return !view_.uniform && view_.w > 1 && view_.h > 1; }

    const RasterImage& view() const { return view_; }
    // True when the words are the texture's own bytes rather than a copy.
    bool sharesPixels() const { return shared_ != nullptr; }
    size_t bytes() const { return (static_cast<size_t>(view_.w) * view_.h + half_.size()) * 4; }

private:
    std::vector<uint32_t> px_;
    std::shared_ptr<const std::vector<uint8_t>> shared_;
    std::vector<uint32_t> half_;
    RasterImage view_;
};

}  // namespace engine
