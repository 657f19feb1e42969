#pragma once
// PNG and JPEG encoding and decoding of textures. Decoding never crashes on bad bytes: it gives
// an error text instead, and an image whose header claims more than the size limit of
// ImageHeader.h is refused before any pixel is decoded. A JPEG has no alpha; a round trip through it drops the alpha channel.
// Every function here may run on any thread, several at once (the engine's workers decode and
// encode off the frame); a texture being encoded must not change meanwhile.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "engine/render/Texture.h"

namespace engine::codec {

struct DecodeResult {
    TexturePtr texture;   // RGBA32 (PNG with or without alpha) or RGB24 (JPEG); null on failure
    std::string error;    // set when texture is null
    explicit operator bool() const { return static_cast<bool>(texture); }
};

DecodeResult decodeImage(const std::vector<uint8_t>& bytes);  // PNG or JPEG, by content
DecodeResult loadImageFile(const std::string& path);

// Empty result on failure (with the reason in `error` when given).
std::vector<uint8_t> encodePng(const Texture& tex, std::string* error = nullptr);
std::vector<uint8_t> encodeJpeg(const Texture& tex, int quality, std::string* error = nullptr);
// Creates or replaces the file whole: a reader sees the old file or the new one, never a part,
// also while other threads write the same path.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace engine::codec
