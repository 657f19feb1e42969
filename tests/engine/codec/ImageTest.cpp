// PNG and JPEG through SDL2_image: exact and lossy round trips, and refusal of bad input.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "engine/codec/Image.h"
#include "engine/core/Log.h"
#include "tests/support/ScratchDir.h"

using namespace engine;

namespace {

// Every pixel different, alpha included (0 and 255 among them), so a swapped channel, a flipped
// row order or premultiplied storage all show.
TexturePtr patterned(int w, int h) {
    auto t = std::make_shared<Texture>(w, h);
    auto& px = t->pixels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Four bytes a pixel, row after row with no padding. The cast makes the product size_t
            // before it can overflow an int.
            uint8_t* p = px.data() + (static_cast<size_t>(y) * w + x) * 4;
            p[0] = static_cast<uint8_t>(x * 7 + y);
            p[1] = static_cast<uint8_t>(y * 13);
            p[2] = static_cast<uint8_t>(255 - x * 3);
            // 37 is odd, so alpha takes all 256 values before it repeats: pixel 0 gets 0 and pixel
            // 83 gets 255 (83 * 37 = 3071, which is 255 modulo 256). Pixel 0 keeps blue at 255
            // under alpha 0, which premultiplied storage would lose.
            p[3] = static_cast<uint8_t>((x + y * w) * 37);
        }
    t->touch();
    return t;
}

std::vector<uint8_t> pngBytes() {
    auto bytes = codec::encodePng(*patterned(16, 12));
    EXPECT_FALSE(bytes.empty());
    return bytes;
}

}  // namespace

TEST(ImageCodec, PngRoundTripIsExactIncludingAlpha) {
    const TexturePtr src = patterned(33, 17);  // odd sizes catch row padding
    std::string err;
    const auto bytes = codec::encodePng(*src, &err);
    ASSERT_FALSE(bytes.empty()) << err;
    const auto back = codec::decodeImage(bytes);
    ASSERT_TRUE(back) << back.error;
    EXPECT_EQ(back.texture->format(), Texture::Format::RGBA32);
    EXPECT_EQ(back.texture->width(), 33);
    EXPECT_EQ(back.texture->height(), 17);
    EXPECT_EQ(back.texture->pixels(), src->pixels());
}

TEST(ImageCodec, RgbTextureDecodesAsOpaqueRgba) {
    // Different colours in opposite corners show a flip on either axis as well as swapped red and
    // blue. The untouched pixel (1, 0) must come back black.
    Texture rgb(3, 2, Texture::Format::RGB24);
    rgb.setPixel(0, 1, {1, 0, 0});  // top-left
    rgb.setPixel(2, 0, {0, 0, 1});  // bottom-right
    const auto back = codec::decodeImage(codec::encodePng(rgb));
    ASSERT_TRUE(back) << back.error;
    EXPECT_EQ(back.texture->getPixel(0, 1), Color(1, 0, 0, 1));
    EXPECT_EQ(back.texture->getPixel(2, 0), Color(0, 0, 1, 1));
    EXPECT_EQ(back.texture->getPixel(1, 0), Color(0, 0, 0, 1));
}

TEST(ImageCodec, JpegRoundTripIsCloseAndDropsAlpha) {
    // A smooth picture, as JPEG is meant for, with a transparent half that must come back opaque.
    Texture src(64, 48);
    // Red rises across and green rises upward, both from 0 to 1. The left half keeps its colours
    // under alpha 0, so an encoder that blended them with a background would miss the bounds
    // below.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) src.setPixel(x, y, {x / 63.0f, y / 47.0f, 0.5f, x < 32 ? 0.0f : 1.0f});
    std::string err;
    const auto bytes = codec::encodeJpeg(src, 75, &err);
    ASSERT_FALSE(bytes.empty()) << err;
    ASSERT_GE(bytes.size(), 3u);
    // FF D8 is the marker that starts a JPEG stream.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    const auto back = codec::decodeImage(bytes);
    ASSERT_TRUE(back) << back.error;
    ASSERT_EQ(back.texture->format(), Texture::Format::RGB24);
    ASSERT_EQ(back.texture->width(), 64);
    ASSERT_EQ(back.texture->height(), 48);
    // Two measures, as each misses something: the mean over 9216 channel values hides one bad
    // spot, and the worst value alone would allow a slight shift of the whole picture. The bounds
    // are about 5 and 31 steps of 255.
    double worst = 0, sum = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const Color a = src.getPixel(x, y), b = back.texture->getPixel(x, y);
            EXPECT_EQ(b.a, 1.0f);
            for (float d : {a.r - b.r, a.g - b.g, a.b - b.b}) {
                worst = std::max(worst, static_cast<double>(std::abs(d)));
                sum += std::abs(d);
            }
        }
    EXPECT_LT(sum / (64 * 48 * 3), 0.02);
    EXPECT_LT(worst, 0.12);
}

TEST(ImageCodec, BadBytesGiveAnErrorNotACrash) {
    const auto png = pngBytes();
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 gen(7);
    std::vector<uint8_t> noise(4096);
    for (auto& b : noise) b = static_cast<uint8_t>(gen());
    const auto jpeg = codec::encodeJpeg(*patterned(32, 32), 75);
    ASSERT_FALSE(jpeg.empty());

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The cuts fall at different depths: 8 bytes are just the PNG signature, and dropping the last
    // 20 removes the 12-byte end chunk and 8 bytes of the chunk before it.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"noise", noise},
        {"png signature only", std::vector<uint8_t>(png.begin(), png.begin() + 8)},
        {"truncated png", std::vector<uint8_t>(png.begin(), png.begin() + static_cast<long>(png.size() / 2))},
        {"png missing its last bytes", std::vector<uint8_t>(png.begin(), png.end() - 20)},
        {"jpeg header only", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 20)},
    };
    for (const auto& c : cases) {
        const auto r = codec::decodeImage(c.bytes);
        EXPECT_FALSE(r) << c.name;
        EXPECT_FALSE(r.error.empty()) << c.name;
    }
}

TEST(ImageCodec, EmptyTextureIsRefusedByBothEncoders) {
    const Texture empty(0, 0);
    // A width of 5 with no rows, so a check of the width alone would not be enough.
    const Texture flat(5, 0);
    for (const Texture* t : {&empty, &flat}) {
        std::string pngErr, jpgErr;
        EXPECT_TRUE(codec::encodePng(*t, &pngErr).empty());
        EXPECT_TRUE(codec::encodeJpeg(*t, 75, &jpgErr).empty());
        EXPECT_FALSE(pngErr.empty());
        EXPECT_FALSE(jpgErr.empty());
    }
}

TEST(ImageCodec, FilesRoundTripAndMissingFilesLogOnce) {
    const testsupport::ScratchDir dir("codec");
    const std::string path = (dir / "pattern.png").string();
    const TexturePtr src = patterned(9, 4);
    ASSERT_TRUE(codec::writeFile(path, codec::encodePng(*src)));
    const TexturePtr loaded = loadTexture(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->name, "pattern");
    EXPECT_EQ(loaded->pixels(), src->pixels());

    // Starts after the good load, so the single line can only come from the missing file.
    LogCapture logs;
    EXPECT_EQ(loadTexture((dir / "missing.png").string()), nullptr);
    EXPECT_EQ(logs.lines().size(), 1u);
    // A folder that does not exist makes the write return false.
    EXPECT_FALSE(codec::writeFile((dir / "no-such-dir" / "x.png").string(), {1, 2, 3}));
}

TEST(ImageCodec, DecodersAndEncodersGiveTheSameOnSeveralThreadsAtOnce) {
    const std::vector<uint8_t> png = codec::encodePng(*patterned(300, 200));
    // Decoded and encoded before any thread starts, as the reference that the threads' results
    // must equal byte for byte.
    const auto alone = codec::decodeImage(png);
    ASSERT_TRUE(alone);
    const std::vector<uint8_t> jpeg = codec::encodeJpeg(*alone.texture, 75);
    ASSERT_FALSE(jpeg.empty());

    // Sized before the threads start and not resized while they run. Each thread writes only its
    // own slot, so no lock is needed.
    std::vector<std::vector<uint8_t>> pixels(6), jpegs(6);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it while the threads run.
    for (size_t i = 0; i < pixels.size(); ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 5; ++round) {
                const auto r = codec::decodeImage(png);
                if (!r) return;
                pixels[i] = r.texture->pixels();
                jpegs[i] = codec::encodeJpeg(*r.texture, 75);
            }
        });
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < pixels.size(); ++i) {
        EXPECT_EQ(pixels[i], alone.texture->pixels()) << i;
        EXPECT_EQ(jpegs[i], jpeg) << i;
    }
}

TEST(ImageCodec, WritesOfOneFileAtOnceLeaveOneWholeFileAndNothingBeside) {
    const testsupport::ScratchDir dir("codec-writes");
    const std::string path = (dir / "same.png").string();
    std::vector<std::vector<uint8_t>> contents;
    // Each content has its own length and its own fill byte: the first is 1 MiB of 1s, the second
    // 4096 bytes longer and all 2s. A mix of two writers therefore equals none of them.
    for (int i = 0; i < 6; ++i) contents.emplace_back((size_t{1} << 20) + i * 4096, static_cast<uint8_t>(i + 1));
    // Atomic because the writer threads all add to it.
    std::atomic<int> failed{0};
    for (int round = 0; round < 4; ++round) {
        std::vector<std::thread> writers;
        for (const auto& c : contents)
            writers.emplace_back([&path, &c, &failed] {
                if (!codec::writeFile(path, c)) ++failed;
            });
        for (auto& t : writers) t.join();
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Which writer comes last is left open; the file only has to equal one of the contents in
        // full.
        EXPECT_NE(std::find(contents.begin(), contents.end(), got), contents.end())
            << "round " << round << ": " << got.size() << " bytes that no writer wrote whole";
    }
    EXPECT_EQ(failed, 0) << "every write of the file succeeded";
    // Lists the folder after all four rounds, so a helper file left behind by any write would show
    // up as an extra name.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"same.png"});
}
