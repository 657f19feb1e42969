#include "tools/art/World.h"

#include <cmath>
#include <functional>
#include <vector>

#include "tools/art/Style.h"

namespace art {

Canvas drawTile() {
    Canvas cv(200, 120);
    const V2 c{100, 60};
    Sdf body = [=](V2 p) { return sdBox(p, c, {98, 58}, 16); };
    fill(cv, body, solid(grey(kLine)));
    Sdf inner = grown(body, -kOutline);
    // Bottom band: the tile's front face, a step darker.
    fill(cv, inner, solid(grey(0.74f)));
    Sdf top = [=](V2 p) { return sdBox(p, {100, 53}, {92, 45}, 12); };
    fill(cv, top, vgrad(10, grey(0.96f), 98, grey(0.86f)));
    // Soft top highlight strip.
    fill(cv, [=](V2 p) { return sdBox(p, {100, 21}, {80, 6}, 6); }, solid(grey(1.0f)), 6);
    return cv;
}

Canvas drawSpike() {
    Canvas cv(200, 100);
    const Col face = hex(0x2B2D42), lit = hex(0x4A4E69), edge = hex(0xC3C8D8);
    for (int i = 0; i < 3; ++i) {
        float x0 = i * 200.f / 3 + 2, x1 = (i + 1) * 200.f / 3 - 2, mx = (x0 + x1) / 2;
        std::vector<V2> tri = {{x0, 100}, {mx, 4}, {x1, 100}};
        Sdf s = [tri](V2 p) { return sdPolygon(p, tri) - 1.5f; };
        fill(cv, s, solid(face));
        // The left face catches the light, the right one stays dark: reads as a pyramid.
        std::vector<V2> left = {{x0, 100}, {mx, 4}, {mx, 100}};
        fill(cv, clipped([left](V2 p) { return sdPolygon(p, left); }, s), solid(lit));
        // Light edge along the lit side and the tip.
        V2 a{x0 + 4, 96}, b{mx, 8};
        fill(cv, clipped([=](V2 p) { return sdSegment(p, a, b) - 2.5f; }, s), solid(edge));
        // Dark foot so the row sits on whatever it stands on.
        fill(cv, clipped([=](V2 p) { return 92 - p.y; }, s), solid(hex(0x1E1F2E)));
    }
    return cv;
}

Canvas drawPickup() {
    Canvas cv(90, 90);
    const V2 c{45, 45};
    const float r = 41;
    Sdf orb = [=](V2 p) { return sdCircle(p, c, r); };
    fill(cv, orb, solid(grey(kLine)));
    // Radial shading lit from the top-left, with a lighter bounce at the bottom-right rim.
    // The tint multiplies, so gloss can only come from contrast: the highlight is pure white
    // over a body that is a step darker.
    const V2 light{34, 32};
    Sdf inner = grown(orb, -5);
    fill(cv, inner, [=](V2 p) {
        float t = clamp01(len(p - light) / 56);
        return grey(0.9f - 0.26f * std::pow(t, 1.3f));
    });
    fill(cv, cutOut(inner, shifted(inner, {-7, -7})), solid(grey(0.86f)), 4);
    // Faint inner ring.
    fill(cv, [=](V2 p) { return std::abs(sdCircle(p, c, 31)) - 1.5f; }, solid(grey(1.f, 0.5f)));
    // Highlight.
    fill(cv, [=](V2 p) { return sdEllipse(p, {33, 29}, 13, 8, -0.65f); }, solid(grey(1.f)), 1.5f);
    fill(cv, [=](V2 p) { return sdCircle(p, {53, 23}, 3.5f); }, solid(grey(1.f)), 1.5f);
    return cv;
}

Canvas radial(int size, float solidRadius, float exponent) {
    Canvas cv(size, size);
    const float c = size / 2.f, edge = size / 2.f - 1;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float d = len({x + 0.5f - c, y + 0.5f - c});
            float t = clamp01((d - solidRadius) / (edge - solidRadius));
            float a = std::pow(1 - t, exponent) * (1 - smooth(0.8f, 1.f, t));
            cv.over(size_t(y) * size + x, grey(1, 1), a);
        }
    }
    return cv;
}

Canvas drawBackdrop() {
    constexpr float period = 500;
    Canvas cv(550, 2000);
    auto wrapX = [](V2 p) { return V2{std::fmod(p.x, period), p.y}; };
    auto wave = [](float x, int n, float phase) { return std::cos(2 * kPi * n * x / period + phase); };

    // Sky: pale blue-grey overhead to lavender to a warm cream at the horizon.
    fill(cv, [](V2) { return -1e9f; }, [](V2 p) {
        const Col c0 = hex(0xC9D4E4), c1 = hex(0xDCD6EA), c2 = hex(0xF1E3DE), c3 = hex(0xF7ECDD);
        float y = p.y;
        if (y < 700) return mix(c0, c1, smooth(0, 700, y));
        if (y < 1250) return mix(c1, c2, smooth(700, 1250, y));
        return mix(c2, c3, smooth(1250, 1500, y));
    });

    // A height field's distance is close enough to (y - h(x)) / sqrt(1 + h'^2) for soft edges.
    auto ridge = [&](std::function<float(float)> h) {
        return Sdf([h, wrapX](V2 q) {
            V2 p = wrapX(q);
            float y = h(p.x), dy = (h(p.x + 0.5f) - h(p.x - 0.5f));
            return (y - p.y) / std::sqrt(1 + dy * dy);
        });
    };
    // Far mountains, lavender grey; only the tallest peaks carry snow.
    // Each peak is a bell around its centre, measured by wrapped distance so the range repeats.
    auto far = [&](float x) {
        struct Peak {
            float x, height, width;
        };
        static const Peak peaks[] = {{60, 150, 62}, {185, 95, 48}, {330, 175, 70}, {445, 85, 42}};
        float h = 1450;
        for (const Peak& pk : peaks) {
            float t = std::fmod(x - pk.x + 1.5f * period, period) - period / 2;
            h -= pk.height * std::exp(-(t / pk.width) * (t / pk.width));
        }
        return h - 10 * wave(x, 4, 0.9f);
    };
    Sdf farS = ridge(far);
    fill(cv, farS, vgrad(1250, hex(0xD4CDE2), 1600, hex(0xE3DAE6)), 3);
    fill(cv, clipped(farS, [&](V2 q) {
             V2 p = wrapX(q);
             float h = far(p.x);
             return p.y - h - std::max(0.f, 1345 - h) * 0.55f - 5 * wave(p.x, 11, 0.7f);
         }),
         solid(hex(0xECE8F2)), 3);

    // Rolling mid hills, blue-grey.
    auto midH = [&](float x) { return 1560 - 50 * wave(x, 2, 2.4f) - 20 * wave(x, 4, 0.2f); };
    fill(cv, ridge(midH), vgrad(1480, hex(0xCBCDDF), 1850, hex(0xDAD9E5)), 3);

    // Near hills, warmer and a touch deeper, still far lighter than any road colour.
    auto nearH = [&](float x) { return 1750 - 40 * wave(x, 1, 1.0f) - 24 * wave(x, 3, 2.9f) - 8 * wave(x, 6, 0.5f); };
    fill(cv, ridge(nearH), vgrad(1680, hex(0xC4C4D8), 2000, hex(0xD0CDDD)), 3);
    // Little round trees on the near ridge.
    for (float tx : {60.f, 90.f, 300.f, 330.f, 350.f}) {
        float ty = nearH(tx);
        Sdf tree = [=](V2 q) {
            V2 p = wrapX(q);
            float best = 1e9f;
            for (float sh : {-period, 0.f, period}) {
                V2 c{tx + sh, ty - 26};
                best = std::min(best, std::min(sdEllipse(p, c + V2{0, 4}, 13, 22), sdBox(p, c + V2{0, 30}, {3, 10}, 2)));
            }
            return best;
        };
        fill(cv, tree, solid(hex(0xB9BACF)), 2);
    }

    // Soft clouds: flat-bottomed puffs, repeated across the wrap.
    struct Cloud {
        float x, y, s;
    };
    const Cloud clouds[] = {{90, 260, 1.0f}, {340, 560, 1.3f}, {170, 900, 0.9f}, {430, 1140, 0.7f}, {270, 120, 0.6f}};
    for (const Cloud& c : clouds) {
        Sdf shape = [c, wrapX](V2 q) {
            V2 p = wrapX(q);
            float best = 1e9f;
            for (float sh : {-period, 0.f, period}) {
                V2 o{c.x + sh, c.y};
                V2 l = (p - o) * (1 / c.s);
                float d = sdCircle(l, {0, 0}, 38);
                d = smin(d, sdCircle(l, {-44, 16}, 26), 10);
                d = smin(d, sdCircle(l, {46, 14}, 30), 10);
                d = smin(d, sdCircle(l, {18, -16}, 28), 10);
                d = std::max(d, l.y - 34);
                best = std::min(best, d * c.s);
            }
            return best;
        };
        fill(cv, shifted(shape, {0, 10}), solid(hex(0xC8C3DA, 0.35f)), 14);
        fill(cv, shape, vgrad(c.y - 60 * c.s, hex(0xFFFFFF, 0.92f), c.y + 34 * c.s, hex(0xF4F1F8, 0.92f)), 3);
    }
    return cv;
}

}  // namespace art
