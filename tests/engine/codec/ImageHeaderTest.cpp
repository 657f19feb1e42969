// Image sizes read from the header alone, and the limit that keeps a forged header from asking
// the decoder for gigabytes.
#include <vector>

#include <gtest/gtest.h>

#include "engine/codec/Image.h"
#include "engine/codec/ImageHeader.h"

using namespace engine;

namespace {

struct Case {
    // Printed when a case fails, but also searched for "0 wide" by the limit test, so a new name
    // can change what is checked: "8200 wide" would lose its check of the error text.
    const char* name;
    std::vector<uint8_t> bytes;
    bool decodes;
};

// Overwrites bytes in place, highest first, and never grows the vector, so at + bytes must lie
// within it. 5000 in 4 bytes becomes 00 00 13 88.
void putBe(std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - i)));
}

// A real encoded image with its header's dimensions rewritten: everything else stays valid.
std::vector<uint8_t> pngClaiming(uint32_t w, uint32_t h) {
    auto b = codec::encodePng(Texture(4, 3));
    // The width sits after the 8-byte signature and the 4-byte length and 4-byte type of IHDR, at
    // 16; the height follows at 20.
    putBe(b, 16, w, 4);
    putBe(b, 20, h, 4);
    return b;
}

std::vector<uint8_t> jpegClaiming(uint16_t w, uint16_t h) {
    auto b = codec::encodeJpeg(Texture(4, 3), 80);
    // Looks for the first baseline or progressive frame marker. After its two bytes come a 2-byte
    // length and a 1-byte precision, so height is at i + 5 and width, stored second, at i + 7.
    for (size_t i = 2; i + 9 < b.size(); ++i)
        if (b[i] == 0xff && (b[i + 1] == 0xc0 || b[i + 1] == 0xc2)) {
            putBe(b, i + 5, h, 2);
            putBe(b, i + 7, w, 2);
            break;
        }
    return b;
}

// A real PNG whose first data chunk claims `len` bytes.
std::vector<uint8_t> pngWithDataLength(uint32_t len) {
    auto b = codec::encodePng(Texture(160, 160));
    for (size_t i = 12; i + 4 <= b.size(); ++i)
        if (b[i] == 'I' && b[i + 1] == 'D' && b[i + 2] == 'A' && b[i + 3] == 'T') {
            // A chunk's length stands in the 4 bytes before its type. The first type is at 12, so
            // i - 4 cannot reach into the signature.
            putBe(b, i - 4, len, 4);
            break;
        }
    return b;
}

}  // namespace

// Both lengths go far past the buffer. The second would also wrap if added to an offset in 32
// bits: 0xfffffff0 + 33 is 17, which looks harmless.
TEST(ImageHeader, APngWhoseChunksDoNotFitIsRefusedBeforeDecoding) {
    // Found by fuzzing: the decoder spent minutes reading past the end of such a file.
    const Case cases[] = {
        {"data chunk longer than the file", pngWithDataLength(0x7ffffff0u), false},
        {"length past 2^31", pngWithDataLength(0xfffffff0u), false},
    };
    for (const auto& c : cases) {
        const auto r = codec::decodeImage(c.bytes);
        EXPECT_FALSE(r) << c.name;
        EXPECT_EQ(r.error, "a chunk of the PNG image claims more bytes than the image has") << c.name;
    }
    auto cut = codec::encodePng(Texture(4, 3));
    // The end chunk has no data: 4 bytes of length, 4 of type and 4 of checksum make 12, so the
    // chunks before it stay whole.
    cut.resize(cut.size() - 12);  // without its end chunk
    EXPECT_EQ(codec::pngChunkFault(cut.data(), cut.size()), "the PNG image ends before its end chunk");
    const auto whole = codec::encodePng(Texture(4, 3));
    EXPECT_EQ(codec::pngChunkFault(whole.data(), whole.size()), "");
}

TEST(ImageHeader, SizesOfRealImagesAreRead) {
    const Texture tex(37, 21);
    for (const auto& bytes : {codec::encodePng(tex), codec::encodeJpeg(tex, 70)}) {
        const auto s = codec::readImageSize(bytes.data(), bytes.size());
        ASSERT_TRUE(s);
        EXPECT_EQ(s->width, 37u);
        EXPECT_EQ(s->height, 21u);
    }
    const auto png = codec::encodePng(tex);
    // 20 bytes hold the width but end just before the height.
    EXPECT_FALSE(codec::readImageSize(png.data(), 20)) << "cut inside IHDR";
    // Only the start and end markers, with no frame header to read a size from.
    const std::vector<uint8_t> soiOnly{0xff, 0xd8, 0xff, 0xd9};
    EXPECT_FALSE(codec::readImageSize(soiOnly.data(), soiOnly.size()));
    EXPECT_FALSE(codec::readImageSize(nullptr, 0));
}

TEST(ImageHeader, ImagesOverTheLimitAreRefusedBeforeDecoding) {
    // Each limit is passed on its own: 8193 x 1 has few pixels but too long a side, while 5000 x
    // 5000 has allowed sides but too many pixels. The last two rewrite the true size, which shows
    // that the patching itself does not spoil a file.
    const Case cases[] = {
        {"png 100000 x 100000", pngClaiming(100000, 100000), false},
        {"png 4 x 4294967295", pngClaiming(4, 0xffffffffu), false},
        {"png 8193 wide", pngClaiming(8193, 1), false},
        {"png 5000 x 5000 (25 megapixels)", pngClaiming(5000, 5000), false},
        {"png 0 wide", pngClaiming(0, 3), false},
        {"jpeg 60000 x 60000", jpegClaiming(60000, 60000), false},
        {"png as encoded", pngClaiming(4, 3), true},
        {"jpeg as encoded", jpegClaiming(4, 3), true},
    };
    for (const auto& c : cases) {
        const auto r = codec::decodeImage(c.bytes);
        EXPECT_EQ(static_cast<bool>(r), c.decodes) << c.name << ": " << r.error;
        // A zero width is not over the limit, so for that case only the refusal is checked and not
        // the wording.
        if (!c.decodes && std::string(c.name).find("0 wide") == std::string::npos) {
            EXPECT_NE(r.error.find("over the limit of 8192 on a side and 16 megapixels"), std::string::npos)
                << c.name << ": " << r.error;
        }
    }
}
