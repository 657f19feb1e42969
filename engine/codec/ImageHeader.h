#pragma once
// The dimensions an image's header claims, read without decoding, so that an image too large to
// hold in memory is refused before a decoder asks for the pixels.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace engine::codec {

// The largest image the decoders are given: 8192 pixels on a side and 16 megapixels in all
// (64 MB as RGBA). Art and downloaded pictures are far smaller.
inline constexpr uint32_t kMaxImageSide = 8192;
inline constexpr uint64_t kMaxImagePixels = 16u * 1024u * 1024u;

struct ImageSize {
    uint32_t width = 0, height = 0;
};

// From a PNG's IHDR or a JPEG's first frame header; nullopt when the header holds no size.
std::optional<ImageSize> readImageSize(const uint8_t* bytes, size_t size);

// Empty when an image of this size may be decoded, else why not (one line's worth).
std::string imageSizeFault(ImageSize s);

// For a PNG: empty when every chunk's length fits inside the data up to the end chunk, else why
// not. A chunk that claims more bytes than there are sends the decoder reading nothing for
// minutes, so such a file is refused up front. Other data gives empty.
std::string pngChunkFault(const uint8_t* bytes, size_t size);

}  // namespace engine::codec
