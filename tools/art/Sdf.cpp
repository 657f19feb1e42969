/*
 * Computes signed distances in pixels: negative inside a shape, zero on its boundary, positive
 * outside. The sd functions measure basic shapes, smin() blends two distances, and the last group
 * wraps whole fields into new ones that hold their own copies of the originals.
 */
#include "tools/art/Sdf.h"

#include <algorithm>
#include <cmath>

namespace art {

float sdCircle(V2 p, V2 c, float r) { return len(p - c) - r; }

// An estimate, exact on the outline itself, that scales the normalised distance by its slope. At
// the centre both k values vanish, so the smaller radius is returned to avoid dividing by zero.
float sdEllipse(V2 p, V2 c, float rx, float ry, float ang) {
    V2 q = rot(p - c, -ang);
    float k0 = len({q.x / rx, q.y / ry});
    float k1 = len({q.x / (rx * rx), q.y / (ry * ry)});
    if (k1 < 1e-6f) return -std::min(rx, ry);
    return k0 * (k0 - 1) / k1;
}

float sdBox(V2 p, V2 c, V2 half, float r) {
    V2 q = {std::abs(p.x - c.x) - half.x + r, std::abs(p.y - c.y) - half.y + r};
    V2 m = {std::max(q.x, 0.f), std::max(q.y, 0.f)};
    return len(m) + std::min(std::max(q.x, q.y), 0.f) - r;
}

float sdSegment(V2 p, V2 a, V2 b) {
    V2 pa = p - a, ba = b - a;
    float h = clamp01(dot(pa, ba) / dot(ba, ba));
    return len(pa - ba * h);
}

float sdPolyline(V2 p, const std::vector<V2>& pts, float width) {
    float d = 1e9f;
    for (size_t i = 0; i + 1 < pts.size(); ++i) d = std::min(d, sdSegment(p, pts[i], pts[i + 1]));
    return d - width / 2;
}

// Finds the nearest edge in squared distance and flips the sign at each edge crossing, so either
// winding works. It needs at least one point and no repeated neighbours, which would divide by
// zero.
float sdPolygon(V2 p, const std::vector<V2>& v) {
    float d = dot(p - v[0], p - v[0]);
    float s = 1;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        V2 e = v[j] - v[i];
        V2 w = p - v[i];
        V2 b = w - e * clamp01(dot(w, e) / dot(e, e));
        d = std::min(d, dot(b, b));
        bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

// The point's angle is first brought into the turn starting at a0, so a1 must not be less than a0.
// Outside the sweep the nearer end point counts.
float sdArc(V2 p, V2 c, float r, float a0, float a1) {
    V2 q = p - c;
    float t = std::atan2(q.y, q.x);
    while (t < a0) t += 2 * kPi;
    while (t >= a0 + 2 * kPi) t -= 2 * kPi;
    if (t <= a1) return std::abs(len(q) - r);
    V2 e0 = c + V2{std::cos(a0), std::sin(a0)} * r;
    V2 e1 = c + V2{std::cos(a1), std::sin(a1)} * r;
    return std::min(len(p - e0), len(p - e1));
}

float sdTaper(V2 p, V2 a, V2 b, float ra, float rb) {
    V2 axis = b - a;
    float h = len(axis);
    axis = axis * (1 / h);
    V2 q = p - a;
    // Folds the point into distance from the axis and position along it; k then selects the cap at
    // a, the cap at b or the slanted side between. a and b must differ.
    V2 l = {std::abs(q.x * axis.y - q.y * axis.x), dot(q, axis)};
    float s = (ra - rb) / h;
    float c = std::sqrt(std::max(0.f, 1 - s * s));
    float k = dot(l, {-s, c});
    if (k < 0) return len(l) - ra;
    if (k > c * h) return len(l - V2{0, h}) - rb;
    return dot(l, {c, s}) - ra;
}

// Equal inputs give a - k / 4; once they differ by k or more this is a plain min.
float smin(float a, float b, float k) {
    float h = clamp01(0.5f + 0.5f * (b - a) / k);
    return lerp(b, a, h) - k * h * (1 - h);
}

std::vector<V2> starPoints(V2 c, float outer, float inner, int n, float ang0) {
    std::vector<V2> pts;
    for (int i = 0; i < 2 * n; ++i) {
        float a = ang0 + kPi * i / n;
        float r = (i % 2 == 0) ? outer : inner;
        pts.push_back(c + V2{std::cos(a), std::sin(a)} * r);
    }
    return pts;
}

Sdf shifted(const Sdf& s, V2 by) {
    return [s, by](V2 p) { return s(p - by); };
}
Sdf grown(const Sdf& s, float by) {
    return [s, by](V2 p) { return s(p) - by; };
}
Sdf clipped(const Sdf& s, const Sdf& clip) {
    return [s, clip](V2 p) { return std::max(s(p), clip(p)); };
}
Sdf cutOut(const Sdf& s, const Sdf& hole) {
    return [s, hole](V2 p) { return std::max(s(p), -hole(p)); };
}
Sdf joined(const Sdf& a, const Sdf& b) {
    return [a, b](V2 p) { return std::min(a(p), b(p)); };
}

}  // namespace art
