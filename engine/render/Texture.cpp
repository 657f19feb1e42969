/*
 * Holds an image either as decoded 8-bit rows or as the PNG bytes they come from, and turns one
 * into the other on demand. Reads go through decoded(), which fills the pixel buffer at first
 * need; writes go through own(), which also lets go of the PNG and splits off a buffer someone
 * else shares. Changes made here end in touch(), whose version bump makes the renderer's cache
 * convert the pixels again. loadTexture() defers decoding for a PNG and decodes anything else at
 * once.
 */
#include "engine/render/Texture.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>

#include "engine/codec/Image.h"
#include "engine/codec/ImageHeader.h"
#include "engine/core/Log.h"
#include "engine/render/TextureCache.h"

namespace engine {

namespace {
// Relaxed order is enough: callers need distinct numbers, and no other memory is published through
// the counter.
uint64_t nextTextureId() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// Rounds to nearest: 0.5 gives 127.5 + 0.5 = 128. The range checks come first because casting an
// out-of-range float to a byte is undefined.
uint8_t toByte(float v) {
    if (!(v > 0)) return 0;  // also NaN
    if (v >= 1) return 255;
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}
}  // namespace

// Negative sizes become 0 and give an empty buffer. The buffer size reads the clamped members, so
// they must stay declared before pixels_.
Texture::Texture(int width, int height, Format format)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      format_(format),
      pixels_(std::make_shared<std::vector<uint8_t>>(
          static_cast<size_t>(width_) * static_cast<size_t>(height_) * (format == Format::RGBA32 ? 4u : 3u), 0)),
      id_(nextTextureId()) {}

std::shared_ptr<Texture> Texture::fromPng(std::shared_ptr<const std::vector<uint8_t>> png) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!png || png->size() < 8 || !std::equal(sig, sig + 8, png->data())) return nullptr;
    // What the decoder would refuse is left to it, so the refusal is reported at load.
    const auto size = codec::readImageSize(png->data(), png->size());
    if (!size || !codec::imageSizeFault(*size).empty() ||
        !codec::pngChunkFault(png->data(), png->size()).empty())
        return nullptr;
    // Built empty so no pixel buffer is allocated for the real size; pixels_ is then null, which
    // is what makes decoded() go to the PNG.
    auto t = std::make_shared<Texture>(0, 0);
    t->width_ = static_cast<int>(size->width);
    t->height_ = static_cast<int>(size->height);
    t->pixels_.reset();
    t->png_ = std::move(png);
    return t;
}

// While png_ is kept, the buffer is only a cache of it and releaseDecoded() may drop it.
const std::vector<uint8_t>& Texture::decoded() const {
    if (pixels_) return *pixels_;
    const size_t size = static_cast<size_t>(width_) * height_ * bytesPerPixel();
    std::string error;
    if (auto r = codec::decodeImage(*png_); !r) {
        error = r.error;
    } else if (r.texture->width() != width_ || r.texture->height() != height_ || r.texture->format() != format_) {
        error = "the decoded image differs from its header";
    } else {
        pixels_ = std::make_shared<std::vector<uint8_t>>(std::move(r.texture->pixels()));
        pixels_->resize(size, 0);
        return *pixels_;
    }
    // A file that cannot be decoded draws as transparent; it is not tried again.
    logError("Could not decode texture '" + name + "': " + error);
    // Without the PNG, releaseDecoded() leaves the blank buffer alone, so the failure is logged
    // once.
    png_.reset();
    pixels_ = std::make_shared<std::vector<uint8_t>>(size, 0);
    return *pixels_;
}

// A use count above 1 means the renderer draws from this very buffer, so dropping it here would
// free nothing.
void Texture::releaseDecoded() const {
    if (png_ && pixels_.use_count() == 1) pixels_.reset();
}

// Decoding has to come before png_ is dropped, or there would be nothing left to decode from.
std::vector<uint8_t>& Texture::own() {
    decoded();
    // Written pixels are the texture's truth from now on.
    png_.reset();
    if (pixels_.use_count() > 1) pixels_ = std::make_shared<std::vector<uint8_t>>(*pixels_);
    return *pixels_;
}

// A copy of a texture still held as a PNG shares the file's bytes and decodes on its own.
Texture::Texture(const Texture& o)
    : name(o.name),
      width_(o.width_),
      height_(o.height_),
      format_(o.format_),
      pixels_(o.png_ ? nullptr : std::make_shared<std::vector<uint8_t>>(*o.pixels_)),
      png_(o.png_),
      id_(nextTextureId()) {}

// Only the id is queued; the cache erases its entry at the end of a frame, so this can run on any
// thread.
Texture::~Texture() {
    if (cached_) TextureCache::textureGone(id_);
}

// id_ stays this texture's own, so the new version from touch() is what tells the cache its copy
// is out of date.
Texture& Texture::operator=(const Texture& o) {
    if (this != &o) {
        name = o.name;
        width_ = o.width_;
        height_ = o.height_;
        format_ = o.format_;
        if (o.png_) {
            pixels_.reset();
            png_ = o.png_;
        } else {
            own() = *o.pixels_;
        }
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
    // Rows are stored from the top, so y is flipped: in a 10x4 RGBA texture, (2, 0) is at (3 * 10
    // + 2) * 4 = 128.
    const size_t at = (static_cast<size_t>(height_ - 1 - y) * width_ + x) * bpp;
    const uint8_t* p = decoded().data() + at;
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, bpp == 4 ? p[3] / 255.0f : 1.0f};
}

// Writes outside the texture are ignored, whereas getPixel() clamps them to the edge.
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
    png_.reset();
    // The count is 0 for a PNG not yet decoded and above 1 for a shared buffer; both need a new
    // one. The resize below also cuts off surplus bytes.
    if (pixels_.use_count() == 1) *pixels_ = std::move(pixels);
    else pixels_ = std::make_shared<std::vector<uint8_t>>(std::move(pixels));
    // A short buffer would let a reader run off its end; pad with transparent black instead.
    pixels_->resize(static_cast<size_t>(width_) * height_ * bytesPerPixel(), 0);
    touch();
}

// A null texture gives a sprite with an empty rect that tests false. Size and name are read before
// `tex` is moved from.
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
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (in && !ec) {
        bytes->resize(size);
        in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(size));
    }
    // A read that comes up short sets the stream's fail state, so a truncated read is caught here
    // too.
    if (!in || ec) {
        logError("Could not load texture '" + path + "': cannot read the file");
        return nullptr;
    }
    TexturePtr tex = Texture::fromPng(bytes);
    if (!tex) {
        auto result = codec::decodeImage(*bytes);
        if (!result) {
            logError("Could not load texture '" + path + "': " + result.error);
            return nullptr;
        }
        tex = std::move(result.texture);
    }
    // The name is the file name without folder or extension: "art/coin.png" becomes "coin".
    tex->name = std::filesystem::path(path).stem().string();
    return tex;
}

}  // namespace engine
