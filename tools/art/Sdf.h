#pragma once
// Signed distance functions: the distance in pixels from a point to a shape's edge, negative
// inside. Exact distances keep outlines (grow or shrink by a width) and the one-pixel
// anti-aliasing of Canvas::fill true; the few estimates below say how far they can be trusted.
#include <functional>
#include <vector>

#include "tools/art/V2.h"

namespace art {

using Sdf = std::function<float(V2)>;

float sdCircle(V2 p, V2 c, float r);
// Ellipse, rotated by `ang`. The first-order estimate is exact on the boundary and good to a
// few pixels around it, which is all outlines and anti-aliasing look at.
float sdEllipse(V2 p, V2 c, float rx, float ry, float ang = 0);
// Box of half-size `half` with corners rounded by `r`.
float sdBox(V2 p, V2 c, V2 half, float r);
// Unsigned: distance to the segment.
float sdSegment(V2 p, V2 a, V2 b);
// A round-capped stroke of `width` through the points.
float sdPolyline(V2 p, const std::vector<V2>& pts, float width);
// Any simple polygon, either winding.
float sdPolygon(V2 p, const std::vector<V2>& v);
// Unsigned: distance to a circular arc from angle a0 to a1 (a1 > a0).
float sdArc(V2 p, V2 c, float r, float a0, float a1);
// Two circles joined by their outer tangents: teardrops, feathers, tails, ears.
float sdTaper(V2 p, V2 a, V2 b, float ra, float rb);

// Union with a rounded seam `k` pixels wide, so parts grow into each other.
float smin(float a, float b, float k);
// Corners of an n-pointed star, alternating outer and inner radius, the first at `ang0`.
std::vector<V2> starPoints(V2 c, float outer, float inner, int n, float ang0);

Sdf shifted(const Sdf& s, V2 by);
Sdf grown(const Sdf& s, float by);  // negative: shrunk
Sdf clipped(const Sdf& s, const Sdf& clip);
Sdf cutOut(const Sdf& s, const Sdf& hole);
Sdf joined(const Sdf& a, const Sdf& b);

}  // namespace art
