#include "engine/codec/ImageHeader.h"

#include <cstring>

namespace engine::codec {

namespace {
uint32_t be16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }
uint32_t be32(const uint8_t* p) { return (be16(p) << 16) | be16(p + 2); }

const uint8_t kPngSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::optional<ImageSize> pngSize(const uint8_t* b, size_t n) {
    // Signature, then the first chunk, which must be IHDR: length, type, width, height.
    if (n < 24 || std::memcmp(b, kPngSig, 8) != 0 || std::memcmp(b + 12, "IHDR", 4) != 0) return std::nullopt;
    return ImageSize{be32(b + 16), be32(b + 20)};
}

std::optional<ImageSize> jpegSize(const uint8_t* b, size_t n) {
    if (n < 4 || b[0] != 0xff || b[1] != 0xd8) return std::nullopt;
    size_t i = 2;
    while (i + 1 < n) {
        if (b[i] != 0xff) return std::nullopt;  // markers follow one another up to the frame header
        const uint8_t m = b[i + 1];
        if (m == 0xff) {  // fill byte
            ++i;
            continue;
        }
        i += 2;
        if (m == 0x01 || (m >= 0xd0 && m <= 0xd7)) continue;  // markers without a length
        if (m == 0xd9 || m == 0xda) return std::nullopt;      // end of image or scan before any frame
        if (i + 2 > n) return std::nullopt;
        const uint32_t len = be16(b + i);
        if (len < 2) return std::nullopt;
        // Start-of-frame markers C0..CF, except C4 (Huffman tables), C8 (reserved), CC (arithmetic).
        if (m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc) {
            if (len < 7 || i + 7 > n) return std::nullopt;
            return ImageSize{be16(b + i + 5), be16(b + i + 3)};
        }
        i += len;
    }
    return std::nullopt;
}
}  // namespace

std::optional<ImageSize> readImageSize(const uint8_t* bytes, size_t size) {
    if (!bytes) return std::nullopt;
    if (auto s = pngSize(bytes, size)) return s;
    return jpegSize(bytes, size);
}

std::string pngChunkFault(const uint8_t* b, size_t n) {
    if (!b || n < 8 || std::memcmp(b, kPngSig, 8) != 0) return {};
    size_t at = 8;
    for (;;) {
        if (n - at < 12) return "the PNG image ends before its end chunk";
        const uint32_t len = be32(b + at);
        // Lengths are at most 2^31 - 1; each chunk is length, type, data and a checksum.
        if (len > 0x7fffffffu || n - at - 12 < len) return "a chunk of the PNG image claims more bytes than the image has";
        const bool end = std::memcmp(b + at + 4, "IEND", 4) == 0;
        at += 12 + size_t{len};
        if (end) return {};
    }
}

std::string imageSizeFault(ImageSize s) {
    if (s.width == 0 || s.height == 0) return "the image header gives no size";
    if (s.width > kMaxImageSide || s.height > kMaxImageSide ||
        uint64_t{s.width} * s.height > kMaxImagePixels)
        return "the image claims " + std::to_string(s.width) + " x " + std::to_string(s.height) +
               " pixels, over the limit of " + std::to_string(kMaxImageSide) + " on a side and " +
               std::to_string(kMaxImagePixels / (1024 * 1024)) + " megapixels in all";
    return {};
}

}  // namespace engine::codec
