#include "engine/render/Texture.h"

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "engine/codec/Image.h"
#include "engine/core/Log.h"
#include "engine/render/Raster.h"

namespace engine {

namespace {
uint64_t nextTextureId() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

uint8_t toByte(float v) {
    if (!(v > 0)) return 0;  // also NaN
    if (v >= 1) return 255;
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}
}  // namespace

Texture::Texture(int width, int height, Format format)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      format_(format),
      pixels_(std::make_shared<std::vector<uint8_t>>(
          static_cast<size_t>(width_) * static_cast<size_t>(height_) * (format == Format::RGBA32 ? 4u : 3u), 0)),
      id_(nextTextureId()) {}

std::vector<uint8_t>& Texture::own() {
    if (pixels_.use_count() > 1) pixels_ = std::make_shared<std::vector<uint8_t>>(*pixels_);
    return *pixels_;
}

Texture::Texture(const Texture& o)
    : name(o.name),
      width_(o.width_),
      height_(o.height_),
      format_(o.format_),
      pixels_(std::make_shared<std::vector<uint8_t>>(*o.pixels_)),
      id_(nextTextureId()) {}

Texture::~Texture() {
    if (cached_) TextureCache::textureGone(id_);
}

Texture& Texture::operator=(const Texture& o) {
    if (this != &o) {
        name = o.name;
        width_ = o.width_;
        height_ = o.height_;
        format_ = o.format_;
        own() = *o.pixels_;
        touch();
    }
    return *this;
}

Color Texture::getPixel(int x, int y) const {
    if (width_ == 0 || height_ == 0) return {0, 0, 0, 0};
    // Out-of-range reads clamp to the edge, like a clamped sampler.
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    const int bpp = bytesPerPixel();
    const size_t at = (static_cast<size_t>(height_ - 1 - y) * width_ + x) * bpp;
    const uint8_t* p = pixels_->data() + at;
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, bpp == 4 ? p[3] / 255.0f : 1.0f};
}

void Texture::setPixel(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const int bpp = bytesPerPixel();
    uint8_t* p = own().data() + (static_cast<size_t>(height_ - 1 - y) * width_ + x) * bpp;
    p[0] = toByte(c.r);
    p[1] = toByte(c.g);
    p[2] = toByte(c.b);
    if (bpp == 4) p[3] = toByte(c.a);
    touch();
}

void Texture::fill(Color c) {
    const uint8_t v[4] = {toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)};
    const int bpp = bytesPerPixel();
    std::vector<uint8_t>& px = own();
    for (size_t i = 0; i < px.size(); i += bpp)
        for (int k = 0; k < bpp; ++k) px[i + k] = v[k];
    touch();
}

void Texture::reset(int width, int height, Format format, std::vector<uint8_t> pixels) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    format_ = format;
    if (pixels_.use_count() == 1) *pixels_ = std::move(pixels);
    else pixels_ = std::make_shared<std::vector<uint8_t>>(std::move(pixels));
    // A short buffer would let a reader run off its end; pad with transparent black instead.
    pixels_->resize(static_cast<size_t>(width_) * height_ * bytesPerPixel(), 0);
    touch();
}

Sprite Sprite::whole(TexturePtr tex, float ppu, Vec2 pivot) {
    Sprite s;
    if (tex) {
        s.rect = {0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height())};
        s.name = tex->name;
    }
    s.texture = std::move(tex);
    s.pixelsPerUnit = ppu;
    s.pivot = pivot;
    return s;
}

TexturePtr loadTexture(const std::string& path) {
    auto result = codec::loadImageFile(path);
    if (!result) {
        logError("Could not load texture '" + path + "': " + result.error);
        return nullptr;
    }
    result.texture->name = std::filesystem::path(path).stem().string();
    return result.texture;
}

}  // namespace engine
