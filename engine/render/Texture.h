#pragma once
// Textures live in CPU memory as 8-bit pixels, rows from the top; the renderer uploads them
// when their version changes. Formats: RGBA (4 bytes a pixel) and RGB (3 bytes, no alpha).
// A texture loaded from a PNG keeps the file's bytes and decodes them when its pixels are first
// read (most art is drawn late or never: an ad, a panel behind a button); until something writes
// to it, the decoded pixels may be let go again and decoded anew on the next read. So even a
// const read may change what the texture holds: use a texture from one thread at a time, and
// read its pixels again after drawing it rather than keep a reference across the draw.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

class PreparedImage;

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    bool contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
    Vec2 center() const { return {x + w / 2, y + h / 2}; }
    bool operator==(const Rect&) const = default;
};

struct RectInt {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const RectInt&) const = default;
};

class Texture {
public:
    enum class Format { RGBA32, RGB24 };

    Texture(int width, int height, Format format = Format::RGBA32);
    // An RGBA texture of a PNG file's bytes, sized from the PNG's header and decoded at the
    // first read of its pixels; nullptr when the bytes are no PNG the decoder would take (the
    // caller then decodes them at once, which says why not).
    static std::shared_ptr<Texture> fromPng(std::shared_ptr<const std::vector<uint8_t>> png);
    // A copy is a texture of its own: the renderer caches it separately from the original.
    Texture(const Texture& o);
    Texture& operator=(const Texture& o);
    ~Texture();

    int width() const { return width_; }
    int height() const { return height_; }
    Format format() const { return format_; }
    int bytesPerPixel() const { return format_ == Format::RGBA32 ? 4 : 3; }
    std::vector<uint8_t>& pixels() { return own(); }          // call touch() after writing
    const std::vector<uint8_t>& pixels() const { return decoded(); }
    // True while the pixels are held decoded (false for a PNG not read yet, or let go).
    bool holdsPixels() const { return pixels_ != nullptr; }

    // Pixel access with y counted from the bottom row, as screen reads are.
    Color getPixel(int x, int y) const;
    void setPixel(int x, int y, Color c);
    void fill(Color c);
    // Replaces size, format and contents.
    void reset(int width, int height, Format format, std::vector<uint8_t> pixels);

    void touch() {
        ++version_;
        prepared_.reset();  // made from the pixels as they were
    }
    uint64_t version() const { return version_; }

    std::string name;

private:
    friend class TextureCache;
    friend class RenderSystem;
    // The renderer may share an opaque texture's pixels instead of copying them; a write
    // through pixels() then gives this texture a copy of its own first, leaving the shared
    // pixels as they were drawn.
    std::vector<uint8_t>& own();
    const std::vector<uint8_t>& decoded() const;
    // Drops decoded pixels that can be decoded again and that nothing else holds.
    void releaseDecoded() const;
    int width_, height_;
    Format format_;
    mutable std::shared_ptr<std::vector<uint8_t>> pixels_;  // null until decoded from png_
    mutable std::shared_ptr<const std::vector<uint8_t>> png_;  // the file, while it is the truth
    uint64_t version_ = 1;
    uint64_t id_;  // unique per texture object for the process, so a freed address is never mistaken
    mutable bool cached_ = false;  // the renderer holds a copy, to be dropped when this goes
    // The renderer's form of these pixels, made ahead of the first draw off the frame
    // (RenderSystem::prepareAhead) and taken over by the renderer at that draw.
    mutable std::shared_ptr<PreparedImage> prepared_;
};

using TexturePtr = std::shared_ptr<Texture>;

// A name that copies share, so copying what carries it (a sprite in every copied particle
// system) never allocates. Reads as a std::string.
class SharedName {
public:
    SharedName() = default;
    SharedName(std::string s) : text_(s.empty() ? nullptr : std::make_shared<const std::string>(std::move(s))) {}
    SharedName(const char* s) : SharedName(std::string(s ? s : "")) {}
    const std::string& str() const { return text_ ? *text_ : none(); }
    operator const std::string&() const { return str(); }
    bool empty() const { return !text_; }
    bool operator==(const SharedName& o) const { return str() == o.str(); }

private:
    static const std::string& none() {
        static const std::string e;
        return e;
    }
    std::shared_ptr<const std::string> text_;
};

// A rectangle of a texture drawn in the world. `rect` is in texture pixels from the top-left;
// `pivot` is 0..1 of the rect from its bottom-left; 100 pixels make one world unit by default.
struct Sprite {
    TexturePtr texture;
    Rect rect;
    Vec2 pivot{0.5f, 0.5f};
    float pixelsPerUnit = 100;
    SharedName name;

    static Sprite whole(TexturePtr tex, float ppu = 100, Vec2 pivot = {0.5f, 0.5f});
    Vec2 worldSize() const { return {rect.w / pixelsPerUnit, rect.h / pixelsPerUnit}; }
    explicit operator bool() const { return static_cast<bool>(texture); }
};

// Loads a PNG (or JPEG) file into a texture; nullptr with one log line when it cannot.
TexturePtr loadTexture(const std::string& path);

}  // namespace engine
