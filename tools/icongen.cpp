// icongen: the desktop icon, drawn from the game's own bird sprites.
//
//   icongen ASSETS_DIR OUT_DIR SIZE...
//
// Writes OUT_DIR/SIZExSIZE/vantrel.png for every SIZE: the default bird (its body tinted the first
// road colour, its face on top) on a rounded tile of the sky's colours. The same inputs give the
// same bytes, so the icon can be made at build time instead of being committed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/codec/Image.h"

namespace fs = std::filesystem;
using engine::Color;
using engine::Texture;

namespace {

constexpr Color kBody{0.0f, 0x72 / 255.0f, 0xB2 / 255.0f, 1};  // the first road colour, #0072B2
constexpr Color kSkyTop{0xC9 / 255.0f, 0xD4 / 255.0f, 0xE6 / 255.0f, 1};
constexpr Color kSkyLow{0xF2 / 255.0f, 0xE4 / 255.0f, 0xE4 / 255.0f, 1};
constexpr float kCorner = 0.18f;  // corner radius, share of the side
constexpr float kBird = 0.86f;    // the bird's sprite box, share of the side

// Straight-alpha "over".
Color over(Color dst, Color src) {
    const float a = src.a + dst.a * (1 - src.a);
    if (a <= 0) return {0, 0, 0, 0};
    auto mix = [&](float s, float d) { return (s * src.a + d * dst.a * (1 - src.a)) / a; };
    return {mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b), a};
}

// Bilinear read at texture coordinates (pixels, y from the top); transparent outside.
Color sample(const Texture& t, float x, float y) {
    auto at = [&](int px, int py) {
        if (px < 0 || py < 0 || px >= t.width() || py >= t.height()) return Color(0, 0, 0, 0);
        return t.getPixel(px, t.height() - 1 - py);
    };
    const float fx = x - 0.5f, fy = y - 0.5f;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const float tx = fx - x0, ty = fy - y0;
    // Weight colours by alpha so transparent neighbours do not darken the edge.
    Color sum{0, 0, 0, 0};
    const int dx[4] = {0, 1, 0, 1}, dy[4] = {0, 0, 1, 1};
    const float w[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
    for (int i = 0; i < 4; ++i) {
        const Color c = at(x0 + dx[i], y0 + dy[i]);
        sum.r += c.r * c.a * w[i];
        sum.g += c.g * c.a * w[i];
        sum.b += c.b * c.a * w[i];
        sum.a += c.a * w[i];
    }
    if (sum.a <= 0) return {0, 0, 0, 0};
    return {sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, sum.a};
}

// Coverage of the rounded tile at pixel centre (x, y), antialiased over one pixel.
float tileCoverage(float x, float y, float side) {
    const float r = kCorner * side;
    const float cx = std::clamp(x, r, side - r), cy = std::clamp(y, r, side - r);
    const float d = std::hypot(x - cx, y - cy) - r;
    return std::clamp(0.5f - d, 0.0f, 1.0f);
}

Texture drawIcon(int size, const Texture& back, const Texture& front) {
    Texture out(size, size);
    const float side = static_cast<float>(size);
    const float box = kBird * side, origin = (side - box) / 2;
    const float scale = static_cast<float>(back.width()) / box;
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            const float x = px + 0.5f, y = py + 0.5f;
            Color c = Color::lerp(kSkyTop, kSkyLow, y / side);
            c.a = tileCoverage(x, y, side);
            const float sx = (x - origin) * scale, sy = (y - origin) * scale;
            const Color body = sample(back, sx, sy) * kBody;
            const Color face = sample(front, sx, sy);
            // The bird is clipped to the tile, like everything else on it.
            Color bird = over(body, face);
            bird.a *= c.a;
            c = over(c, bird);
            out.setPixel(px, size - 1 - py, c);
        }
    }
    return out;
}

engine::TexturePtr load(const fs::path& path) {
    engine::codec::DecodeResult r = engine::codec::loadImageFile(path.string());
    if (!r) std::fprintf(stderr, "icongen: %s: %s\n", path.c_str(), r.error.c_str());
    return r.texture;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: icongen ASSETS_DIR OUT_DIR SIZE...\n");
        return 2;
    }
    const fs::path assets = argv[1], outDir = argv[2];
    const auto back = load(assets / "sprites/avatar_0_back.png");
    const auto front = load(assets / "sprites/avatar_0_front.png");
    if (!back || !front) return 1;
    if (back->width() != front->width() || back->height() != front->height()) {
        std::fprintf(stderr, "icongen: the bird's two sprites differ in size\n");
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 16 || size > 1024) {
            std::fprintf(stderr, "icongen: size %s is not between 16 and 1024\n", argv[i]);
            return 2;
        }
        const fs::path dir = outDir / (std::to_string(size) + "x" + std::to_string(size));
        std::error_code ec;
        fs::create_directories(dir, ec);
        std::string error;
        const std::vector<uint8_t> png = engine::codec::encodePng(drawIcon(size, *back, *front), &error);
        if (png.empty() || !engine::codec::writeFile((dir / "vantrel.png").string(), png)) {
            std::fprintf(stderr, "icongen: cannot write %s: %s\n", (dir / "vantrel.png").c_str(), error.c_str());
            return 1;
        }
    }
    return 0;
}
