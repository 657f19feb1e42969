/*
 * Sorts an upload by its leading bytes and checks it from cheap to costly: file size, structure,
 * the header's dimensions, then a full decode. The dimension limits must run before the decode,
 * since the pixel buffers there are sized from the picture's width and height. A check that passes
 * gives an empty text, and the first one that fails puts its reason into the result's fault and
 * ends the work.
 */
#include "server/http/AdImage.h"

#include "protocol/Wire.h"

#include <png.h>
#include <turbojpeg.h>

#include <memory>
#include <optional>
#include <vector>

namespace vantrel::server {
namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// Puts the first byte highest: 00 00 01 2C gives 300. With n above 4 the leading bytes would be
// shifted out of the 32-bit result.
std::uint32_t bigEndian(const unsigned char* p, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

// Every chunk's length within the data, up to IEND: a chunk claiming more than there is would
// send a decoder waiting for bytes that never come.
std::string pngStructureFault(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t at = kPngSignature.size();
    bool first = true;
    // Around its data a chunk has 12 bytes: 4 of length, 4 of type and 4 of checksum. The first
    // chunk starts after the 8-byte signature.
    while (at + 12 <= bytes.size()) {
        const std::uint32_t length = bigEndian(p + at, 4);
        const std::string_view type = bytes.substr(at + 4, 4);
        if (first && (type != "IHDR" || length != 13)) return "the PNG does not start with its header chunk";
        first = false;
        // The loop condition has shown that at + 12 fits, so this subtraction cannot wrap, and a
        // chunk that ends exactly at the last byte passes.
        if (length > bytes.size() - at - 12) return "a PNG chunk is longer than the file";
        if (type == "IEND") return {};
        at += 12 + length;
    }
    return "the PNG ends before its end chunk";
}

// The size from the first frame header of a JPEG (any SOFn but the DHT, JPG and DAC markers).
std::optional<std::pair<std::uint32_t, std::uint32_t>> jpegSize(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // Skips the two-byte start marker, which checkAdImage has already matched.
    std::size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (p[at] != 0xFF) return std::nullopt;
        const unsigned char marker = p[at + 1];
        // A marker may be preceded by extra 0xFF fill bytes, so step one byte and look again.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const std::uint32_t length = bigEndian(p + at + 2, 2);
        // The length counts its own two bytes but not the marker, hence the minimum of 2 here and
        // the 2 + length step below: a segment at offset 2 with length 16 leads to offset 20.
        if (length < 2) return std::nullopt;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // After marker (2), length (2) and sample precision (1) come the height at +5 and the
            // width at +7, so 9 bytes must be present. The pair is returned width first.
            if (at + 9 > bytes.size()) return std::nullopt;
            return std::pair{bigEndian(p + at + 7, 2), bigEndian(p + at + 5, 2)};
        }
        if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // scan data before any frame
        at += 2 + length;
    }
    return std::nullopt;
}

std::string sizeFault(std::uint32_t w, std::uint32_t h) {
    if (w == 0 || h == 0) return "the picture has no pixels";
    if (w > protocol::kMaxImageSide || h > protocol::kMaxImageSide)
        return "the picture is " + std::to_string(w) + " x " + std::to_string(h) + ": more than " +
               std::to_string(protocol::kMaxImageSide) + " pixels on a side";
    // Multiplied in 64 bits, because the product of two 32-bit sides could wrap and slip under the
    // limit.
    if (static_cast<std::uint64_t>(w) * h > protocol::kMaxImagePixels)
        return "the picture is " + std::to_string(w) + " x " + std::to_string(h) + ": more pixels than the game decodes";
    return {};
}

std::string decodePng(std::string_view bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        std::string why = image.message;
        png_image_free(&image);
        return "the PNG does not decode: " + why;
    }
    // The format must be set before PNG_IMAGE_SIZE, which works out the buffer from it: 4 bytes
    // for each pixel, so 100 x 50 needs 20000.
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    std::string why = ok ? "" : std::string("the PNG does not decode: ") + image.message;
    png_image_free(&image);
    return why;
}

std::string decodeJpeg(std::string_view bytes, std::uint32_t width, std::uint32_t height) {
    const std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), tjDestroy);
    if (!tj) return "the JPEG decoder cannot start";
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto size = static_cast<unsigned long>(bytes.size());
    int w = 0, h = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(tj.get(), data, size, &w, &h, &subsampling, &colorspace) != 0)
        return std::string("the JPEG does not decode: ") + tjGetErrorStr2(tj.get());
    // The limits were checked on the size jpegSize found, while the buffer below uses the
    // library's. Requiring them to be equal makes that check hold for this allocation too.
    if (static_cast<std::uint32_t>(w) != width || static_cast<std::uint32_t>(h) != height)
        return "the JPEG's frames disagree on its size";
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    // A warning (a truncated or damaged scan) counts: the picture would show broken.
    if (tjDecompress2(tj.get(), data, size, pixels.data(), w, 0, h, TJPF_RGB, TJFLAG_STOPONWARNING) != 0)
        return std::string("the JPEG does not decode: ") + tjGetErrorStr2(tj.get());
    return {};
}

}  // namespace

AdImage checkAdImage(std::string_view bytes, std::size_t maxBytes) {
    AdImage out;
    if (bytes.empty()) {
        out.fault = "no picture was sent";
        return out;
    }
    if (bytes.size() > maxBytes) {
        out.fault = "the picture is larger than " + std::to_string(maxBytes / 1024) + " KiB";
        return out;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.starts_with(kPngSignature)) {
        out.extension = ".png";
        // 33 is the 8-byte signature plus the header chunk (12 + 13), so the reads at offsets 16
        // to 23 below stay inside the data.
        if (bytes.size() < 33) {
            out.fault = "the PNG ends inside its header";
            return out;
        }
        out.fault = pngStructureFault(bytes);
        if (!out.fault.empty()) return out;
        // Offset 16 is past the signature (8), the chunk length (4) and its type (4).
        // pngStructureFault has made sure that this chunk is IHDR.
        out.width = bigEndian(p + 16, 4);
        out.height = bigEndian(p + 20, 4);
        out.fault = sizeFault(out.width, out.height);
        if (out.fault.empty()) out.fault = decodePng(bytes);
        return out;
    }
    // The third byte is the 0xFF that opens the next marker after the two-byte start marker.
    if (bytes.size() >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) {
        out.extension = ".jpg";
        const auto size = jpegSize(bytes);
        if (!size) {
            out.fault = "the JPEG has no frame header";
            return out;
        }
        out.width = size->first;
        out.height = size->second;
        out.fault = sizeFault(out.width, out.height);
        if (out.fault.empty()) out.fault = decodeJpeg(bytes, out.width, out.height);
        return out;
    }
    out.fault = "the picture is neither a PNG nor a JPEG";
    return out;
}

}  // namespace vantrel::server
