#include "tools/art/Marks.h"

#include <algorithm>
#include <vector>

#include "tools/art/Icons.h"
#include "tools/art/Style.h"

namespace art {

namespace {

constexpr int kMarkPx = 96;
constexpr float kMarkRim = 9;

Sdf assistShapes() {
    auto at = [](const Sdf& s, V2 c, float k) {
        return Sdf([s, c, k](V2 p) { return s((p - c) * (1 / k) + V2{48, 48}) * k; });
    };
    const float k = 0.62f;
    Sdf a = at(markSquare(), {48, 48}, k), b = at(markCircle(), {112, 48}, k);
    Sdf c = at(markTriangle(), {48, 112}, k), d = at(markDiamond(), {112, 112}, k);
    return [=](V2 p) { return std::min({a(p), b(p), c(p), d(p)}); };
}

}  // namespace

Sdf markCircle() {
    return [](V2 p) { return sdCircle(p, {48, 48}, 31); };
}
Sdf markSquare() {
    return [](V2 p) { return sdBox(p, {48, 48}, {27, 27}, 3); };
}
Sdf markTriangle() {
    // Equilateral, point up, centred on its area rather than its box so it sits level.
    static const std::vector<V2> tri = {{48, 14}, {83, 75}, {13, 75}};
    return [](V2 p) { return sdPolygon(p, tri) - 2; };
}
Sdf markDiamond() {
    static const std::vector<V2> dia = {{48, 10}, {80, 48}, {48, 86}, {16, 48}};
    return [](V2 p) { return sdPolygon(p, dia) - 1.5f; };
}

Canvas drawMark(const Sdf& shape) {
    Canvas cv(kMarkPx, kMarkPx);
    // A faint shadow under the rim keeps the edge crisp on the light sky behind pickups.
    fill(cv, shifted(grown(shape, kMarkRim + 1), {0, 2}), solid(withAlpha(kInk, 0.35f)), 4);
    fill(cv, grown(shape, kMarkRim), solid(kInk));
    fill(cv, shape, solid(hex(0xFFFFFF)));
    return cv;
}


Canvas iconAssistOn() { return iconCanvas(assistShapes()); }

Canvas iconAssistOff() {
    Sdf shapes = assistShapes();
    return iconCanvas([shapes](V2 p) {
        const V2 a{24, 24}, b{136, 136};
        // The shapes are cut back around the bar so it stays legible at button size.
        float d = std::max(shapes(p), -(sdSegment(p, a, b) - 16));
        return std::min(d, sdSegment(p, a, b) - 8);
    });
}

}  // namespace art
