#include "tools/art/Title.h"

#include <algorithm>
#include <vector>

#include "tools/art/Style.h"

namespace art {

Canvas drawTitle(const Layers& theBird) {
    Canvas cv(900, 300);
    // Letter strokes as round-capped polylines in a letter-local box (x from 0, y top..bottom).
    const float top = 110, bot = 222, mid = (top + bot) / 2, sw = 34;
    struct Glyph {
        float width;
        std::vector<std::vector<V2>> strokes;
        bool bowl = false;  // R's bowl is an arc added separately
    };
    const std::vector<Glyph> glyphs = {
        {90, {{{0, top}, {45, bot}, {90, top}}}},
        {96, {{{0, bot}, {48, top}, {96, bot}}, {{26, mid + 22}, {70, mid + 22}}}},
        {72, {{{0, bot}, {0, top}, {72, bot}, {72, top}}}},
        {80, {{{0, top}, {80, top}}, {{40, top}, {40, bot}}}},
        {70, {{{0, bot}, {0, top}, {36, top}}, {{36, mid + 2}, {0, mid + 2}}, {{30, mid + 2}, {70, bot}}}, true},
        {60, {{{60, top}, {0, top}, {0, bot}, {60, bot}}, {{0, mid}, {48, mid}}}},
        {58, {{{0, top}, {0, bot}, {58, bot}}}},
    };
    const float gap = 16;
    float total = -gap;
    for (const auto& g : glyphs) total += g.width + sw + gap;
    float x = (900 - total) / 2 + sw / 2;
    struct Placed {
        std::vector<V2> pts;
    };
    std::vector<Placed> strokes;
    struct Bowl {
        V2 c;
        float r;
    };
    std::vector<Bowl> bowls;
    float tX = 0;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        // A gentle bounce along the word.
        float dy = (i % 2 == 0) ? 0.f : -8.f;
        for (const auto& s : glyphs[i].strokes) {
            Placed pl;
            for (V2 q : s) pl.pts.push_back({q.x + x, q.y + dy});
            strokes.push_back(pl);
        }
        if (glyphs[i].bowl) bowls.push_back({{x + 36, (top + mid + 2) / 2 + dy}, (mid + 2 - top) / 2});
        if (i == 3) tX = x + 40;  // the T
        x += glyphs[i].width + sw + gap;
    }
    Sdf word = [strokes, bowls, sw](V2 p) {
        float d = 1e9f;
        for (const auto& s : strokes) d = std::min(d, sdPolyline(p, s.pts, sw));
        for (const auto& b : bowls) d = std::min(d, sdArc(p, b.c, b.r, -kPi / 2, kPi / 2) - sw / 2);
        return d;
    };
    const Col navy = hex(0x1D2547), light = kCream;
    fill(cv, shifted(grown(word, 10), {0, 10}), solid(withAlpha(navy, 0.28f)), 12);
    fill(cv, grown(word, 10), solid(light));
    fill(cv, word, solid(navy));
    // A lighter band along the top of each stroke, as if lit from above.
    Sdf inner = grown(word, -6);
    fill(cv, cutOut(inner, shifted(inner, {0, 9})), solid(hex(0x3A4677)), 2);
    // The bird perches on the T, in the game's blue, looking right.
    Canvas b = composeAvatar(theBird, hex(0x0072B2));
    // Give it a light outline so it separates from the navy letter under its feet.
    Canvas halo(160, 160);
    for (int y = 0; y < 160; ++y) {
        for (int x2 = 0; x2 < 160; ++x2) {
            float a = 0;
            for (int dy = -6; dy <= 6; dy += 2) {
                for (int dx = -6; dx <= 6; dx += 2) {
                    if (dx * dx + dy * dy <= 36) a = std::max(a, b.at(x2 + dx, y + dy).a);
                }
            }
            halo.over(size_t(y) * 160 + x2, light, a);
        }
    }
    const float s = 0.62f;
    V2 at{tX + 8, top - 18 - 80 * s + 12};
    blit(cv, halo, at, s);
    blit(cv, b, at, s);
    return cv;
}

}  // namespace art
