/*
 * Draws the ten playable characters, each as a tinted back layer and an untinted front layer. A
 * character function builds its silhouette as a distance field, blending simple shapes with
 * smin(), paints it into the back, and then paints details into the front at coordinates chosen to
 * match. Painting order is stacking order within a layer, and the whole front lies over the whole
 * back. Coordinates are pixels on the 160 x 160 canvas with y growing downwards, so larger y is
 * lower. drawCharacters() gathers the results in avatar order and composeAvatar() stacks one pair
 * into a single picture.
 */
#include "tools/art/Characters.h"

#include <cmath>
#include <utility>

#include "tools/art/Style.h"

namespace art {

namespace {

// Both feet point right: each is a taper from its heel to a toe 12 pixels further on, narrowing
// from radius 7 to 5. `b` is painted after `a`, so it lies in front if they overlap.
void feet(Canvas& f, V2 a, V2 b) {
    for (V2 p0 : {a, b}) {
        inkedPart(f, [=](V2 p) { return sdTaper(p, p0, p0 + V2{12, 2}, 7, 5); }, kBeak, 4);
    }
}

// Everything is blended into one body field first, so the tail and tuft share a single outline
// with the body; the wing is a separate part painted afterwards, so it gets its own edge on top.
Layers bird() {
    Layers L;
    const V2 bc{76, 86};
    Sdf body = [=](V2 p) {
        float d = sdCircle(p, bc, 54);
        // Two-feather tail swept up to the left.
        d = smin(d, sdTaper(p, {42, 88}, {8, 64}, 17, 9), 8);
        // A smaller blend than the upper feather's keeps the two feathers apart. smin() fills in
        // at most k / 4, so 4 adds 1 pixel in the notch where 8 would add 2.
        d = smin(d, sdTaper(p, {42, 98}, {8, 96}, 14, 8), 4);
        // Head tuft.
        d = smin(d, sdTaper(p, {74, 40}, {66, 18}, 9, 5), 6);
        // The two tuft feathers start close together at y 40 and spread as they rise, to x 66 and
        // x 86.
        d = smin(d, sdTaper(p, {84, 40}, {86, 22}, 8, 4), 6);
        return d;
    };
    tintedPart(L.back, body, 14);
    // The wing runs from its wide shoulder at (72, 100) back to a narrow tip at (34, 90), well
    // inside the 54 pixel body circle at the shoulder.
    Sdf wing = [=](V2 p) { return sdTaper(p, {72, 100}, {34, 90}, 24, 8); };
    tintedPart(L.back, wing, 8);

    Canvas& f = L.front;
    mark(f, {{50, 96}, {64, 100}, {78, 100}});
    mark(f, {{56, 108}, {70, 112}, {82, 110}});
    blush(f, {104, 104}, 10, 6.5f);
    eye(f, {104, 72}, 19, {0.9f, 0.1f});
    inkedPart(f, [](V2 p) { return sdPolygon(p, {{124, 78}, {154, 90}, {124, 102}}) - 3; }, kBeak);
    mark(f, {{130, 90}, {146, 90}}, 3, 0.4f);
    feet(f, {64, 142}, {86, 142});
    return L;
}

// Same construction as the bird with a slightly smaller body, but the front layer also carries the
// eggshell, which therefore covers the bottom of the body and keeps its cream colour whatever the
// tint.
Layers chick() {
    Layers L;
    const V2 bc{80, 90};
    Sdf body = [=](V2 p) {
        float d = sdCircle(p, bc, 52);
        d = smin(d, sdTaper(p, {78, 44}, {70, 22}, 8, 4), 5);
        d = smin(d, sdTaper(p, {84, 44}, {94, 26}, 7, 3.5f), 5);
        return d;
    };
    tintedPart(L.back, body, 14);
    Sdf wing = [=](V2 p) { return sdTaper(p, {66, 96}, {46, 82}, 16, 7); };
    tintedPart(L.back, wing, 6);

    Canvas& f = L.front;
    blush(f, {108, 98}, 9, 6);
    beadEye(f, {106, 78}, 9);
    inkedPart(f, [](V2 p) { return sdPolygon(p, {{124, 84}, {146, 92}, {124, 100}}) - 3; }, kBeak);
    // Half an eggshell still around its bottom, with a zigzag rim.
    std::vector<V2> shell = {{22, 112}, {38, 102}, {52, 116}, {66, 100}, {80, 114},
                             {94, 100}, {108, 116}, {122, 102}, {138, 112}, {138, 160}, {22, 160}};
    // The shell polygon only supplies the zigzag rim; its sides and bottom run out to square
    // corners at y 160. Intersecting it with this ellipse rounds them off, with the lowest point
    // at 112 + 40 = 152.
    Sdf cup = [=](V2 p) { return sdEllipse(p, {80, 112}, 60, 40); };
    Sdf egg = clipped([shell](V2 p) { return sdPolygon(p, shell) - 2; }, cup);
    inkedPart(f, egg, kCream);
    mark(f, {{40, 128}, {50, 134}}, 4, 0.25f);
    mark(f, {{106, 132}, {118, 126}}, 4, 0.25f);
    return L;
}

// The ear tufts are tapers blended into an elliptical body. The second one starts at x 108, closer
// to the right edge than the first is to the left, which helps turn the head to the right.
Layers owl() {
    Layers L;
    const V2 bc{78, 88};
    Sdf body = [=](V2 p) {
        float d = sdEllipse(p, bc, 54, 58);
        d = smin(d, sdTaper(p, {54, 44}, {40, 16}, 13, 5), 6);
        d = smin(d, sdTaper(p, {108, 42}, {118, 14}, 13, 5), 6);
        return d;
    };
    tintedPart(L.back, body, 16);
    Sdf wing = [=](V2 p) { return sdTaper(p, {44, 90}, {40, 130}, 18, 8); };
    tintedPart(L.back, wing, 6);

    Canvas& f = L.front;
    // Face disc, two eyes turned a little to the right.
    Sdf disc = clipped([](V2 p) { return smin(sdCircle(p, {80, 72}, 27), sdCircle(p, {116, 72}, 24), 16); },
                       grown(body, -kOutline));
    // The disc was clipped to the body shrunk by kOutline, so the pale patch stops short of the
    // silhouette's edge instead of painting over its outline. At 0.35 alpha the tinted body still
    // shows through.
    fill(f, disc, solid(hex(0xFFFFFF, 0.35f)));
    // Concentric discs painted from large to small: ink at radius r, amber 4 pixels inside it,
    // then a bead at half of r moved 3 pixels right. For r = 18 that gives 18, 14 and 9. Any other
    // order would hide the smaller discs.
    auto owlEye = [&](V2 c, float r) {
        fill(f, [=](V2 p) { return sdCircle(p, c, r); }, solid(kInk));
        fill(f, [=](V2 p) { return sdCircle(p, c, r - 4); }, solid(hex(0xFFC53D)));
        beadEye(f, c + V2{3, 0}, r * 0.5f);
    };
    owlEye({80, 70}, 18);
    owlEye({116, 70}, 16);
    inkedPart(f, [](V2 p) { return sdPolygon(p, {{92, 82}, {108, 82}, {100, 100}}) - 2.5f; }, kBeak, 4);
    // Each belly feather is a three-point stroke whose middle is 4 pixels lower than its ends, a
    // shallow V.
    for (V2 c : {V2{74, 118}, V2{96, 120}, V2{84, 132}, V2{106, 106}}) {
        mark(f, {c + V2{-7, -4}, c, c + V2{7, -4}}, 4, 0.3f);
    }
    feet(f, {66, 142}, {90, 142});
    return L;
}

// The flipper is painted after the body so it lies on top of it; the white belly goes into the
// front layer, where the tint cannot colour it.
Layers penguin() {
    Layers L;
    const V2 bc{78, 84};
    Sdf body = [=](V2 p) { return sdEllipse(p, bc, 48, 62, 0.08f); };
    tintedPart(L.back, body, 16);
    Sdf flipper = [=](V2 p) { return sdTaper(p, {56, 84}, {34, 124}, 14, 6); };
    tintedPart(L.back, flipper, 6);

    Canvas& f = L.front;
    // Shrinking the body by kOutline before clipping leaves the outline visible where the belly
    // ellipse would otherwise run past the right side.
    Sdf belly = clipped([](V2 p) { return sdEllipse(p, {98, 100}, 32, 46, 0.1f); }, grown(body, -kOutline));
    fill(f, belly, solid(hex(0xFFFFFF)));
    // The shading is clipped to the belly, not to the body, so the grey cannot spill beyond the
    // white it shades.
    fill(f, clipped(belly, [](V2 p) { return sdEllipse(p, {106, 120}, 22, 30); }), solid(hex(0xE8ECF4)));
    blush(f, {112, 74}, 8, 5);
    beadEye(f, {102, 52}, 8);
    inkedPart(f, [](V2 p) { return sdPolygon(p, {{116, 56}, {144, 64}, {118, 72}}) - 3; }, kBeak);
    for (V2 p0 : {V2{62, 142}, V2{88, 144}}) {
        inkedPart(f, [=](V2 p) { return sdEllipse(p, p0, 15, 7); }, kBeak, 4);
    }
    return L;
}

// The tail is painted before the body, so the body hides the place where it joins.
Layers cat() {
    Layers L;
    Sdf body = [](V2 p) {
        float d = sdCircle(p, {90, 70}, 40);
        d = smin(d, sdEllipse(p, {74, 114}, 44, 32), 10);
        d = smin(d, sdPolygon(p, {{60, 56}, {60, 20}, {88, 38}}) - 5, 4);
        d = smin(d, sdPolygon(p, {{98, 36}, {124, 20}, {124, 56}}) - 5, 4);
        return d;
    };
    // Angles grow clockwise on screen because y points down. The arc starts at the lower left near
    // (13, 105), passes over the top and ends near (63, 80), which is inside the head circle and
    // so covered. Subtracting 9 turns the line into an 18 pixel thick stroke with round ends.
    Sdf tail = [](V2 p) { return sdArc(p, {40, 96}, 28, 0.9f * kPi, 1.9f * kPi - 0.3f) - 9; };
    tintedPart(L.back, tail, 6);
    tintedPart(L.back, body, 14);

    Canvas& f = L.front;
    fill(f, [](V2 p) { return sdPolygon(p, {{68, 46}, {66, 32}, {80, 40}}) - 2; }, solid(hex(0xFF9FB2)));
    fill(f, [](V2 p) { return sdPolygon(p, {{106, 38}, {118, 30}, {118, 48}}) - 2; }, solid(hex(0xFF9FB2)));
    // Layers from large to small: ink surround, yellow iris 3.5 pixels inside it, tall slit pupil
    // moved 1.5 pixels right, and a white highlight last so the pupil cannot cover it.
    auto catEye = [&](V2 c) {
        fill(f, [=](V2 p) { return sdEllipse(p, c, 10, 12); }, solid(kInk));
        fill(f, [=](V2 p) { return sdEllipse(p, c, 6.5f, 8.5f); }, solid(hex(0xFFD45C)));
        fill(f, [=](V2 p) { return sdEllipse(p, c + V2{1.5f, 0}, 2.5f, 7); }, solid(kInk));
        fill(f, [=](V2 p) { return sdCircle(p, c + V2{-2, -4}, 2); }, solid(hex(0xFFFFFF)));
    };
    catEye({92, 68});
    catEye({116, 68});
    blush(f, {86, 88}, 7, 5);
    // The far cheek is smaller than the near one, which keeps the face turned to the right.
    blush(f, {124, 88}, 5, 4);
    inkedPart(f, [](V2 p) { return sdPolygon(p, {{116, 80}, {128, 80}, {122, 88}}) - 2; }, hex(0xFF9FB2), 3);
    mark(f, {{122, 88}, {122, 94}, {116, 98}}, 3, 0.5f);
    mark(f, {{122, 94}, {128, 98}}, 3, 0.5f);
    mark(f, {{132, 86}, {152, 82}}, 3, 0.6f);
    mark(f, {{132, 92}, {152, 94}}, 3, 0.6f);
    // Stripes on the back.
    mark(f, {{48, 100}, {58, 108}}, 5, 0.25f);
    mark(f, {{44, 114}, {56, 120}}, 5, 0.25f);
    return L;
}

// The tail goes down first so the body overlaps its root. The snout is a taper blended into the
// head circle, shrinking from radius 20 to 6 as it reaches x 146.
Layers fox() {
    Layers L;
    // A bushy tail leaning back and up.
    Sdf tail = [](V2 p) { return smin(sdEllipse(p, {34, 82}, 21, 42, -0.45f), sdCircle(p, {50, 114}, 10), 10); };
    tintedPart(L.back, tail, 8);
    Sdf body = [](V2 p) {
        float d = sdEllipse(p, {72, 112}, 40, 30);
        d = smin(d, sdCircle(p, {96, 70}, 34), 12);
        d = smin(d, sdTaper(p, {104, 80}, {146, 84}, 20, 6), 8);
        d = smin(d, sdPolygon(p, {{74, 52}, {76, 10}, {100, 40}}) - 4, 4);
        d = smin(d, sdPolygon(p, {{104, 40}, {124, 12}, {126, 54}}) - 4, 4);
        return d;
    };
    tintedPart(L.back, body, 14);

    Canvas& f = L.front;
    // The body without its outline band. White patches in the front layer are clipped to it, since
    // that layer is drawn over the back and would otherwise cover the outline.
    Sdf inner = grown(body, -kOutline);
    // White muzzle and chest.
    Sdf muzzle = clipped([](V2 p) {
        return smin(sdEllipse(p, {116, 94}, 30, 12, -0.1f), sdEllipse(p, {96, 118}, 16, 22), 10);
    }, inner);
    fill(f, muzzle, solid(hex(0xFFFFFF)));
    // White tail tip.
    Sdf tip = clipped([](V2 p) { return sdCircle(p, {10, 34}, 32); }, grown(tail, -kOutline));
    // Only the part of the circle overlapping the shrunken tail is painted. The circle reaches no
    // further than x 42 and y 66, which keeps it clear of the body; the front layer would draw it
    // over the body if it did not.
    fill(f, tip, solid(hex(0xFFFFFF)));
    fill(f, [](V2 p) { return sdPolygon(p, {{82, 44}, {82, 22}, {94, 38}}) - 2; }, solid(withAlpha(kInk, 0.55f)));
    fill(f, [](V2 p) { return sdPolygon(p, {{110, 38}, {120, 24}, {120, 48}}) - 2; }, solid(withAlpha(kInk, 0.55f)));
    fill(f, [](V2 p) { return sdEllipse(p, {146, 83}, 7, 6); }, solid(kInk));
    fill(f, [](V2 p) { return sdCircle(p, {144, 81}, 2); }, solid(hex(0xFFFFFF)));
    eye(f, {108, 64}, 13, {1, 0.1f});
    blush(f, {100, 84}, 7, 5);
    mark(f, {{124, 96}, {132, 98}, {140, 94}}, 3, 0.45f);
    return L;
}

// The eye bumps are circles blended into the wide body with k = 10, enough to lift the joins by up
// to 2.5 pixels. The leg is a separate part painted later, so it shows on top of the body.
Layers frog() {
    Layers L;
    Sdf body = [](V2 p) {
        float d = sdEllipse(p, {80, 102}, 62, 42);
        d = smin(d, sdCircle(p, {70, 58}, 22), 10);
        d = smin(d, sdCircle(p, {112, 56}, 22), 10);
        return d;
    };
    tintedPart(L.back, body, 14);
    Sdf leg = [](V2 p) { return sdEllipse(p, {40, 126}, 24, 14, 0.2f); };
    tintedPart(L.back, leg, 5);

    Canvas& f = L.front;
    eye(f, {72, 58}, 16, {0.9f, 0.2f});
    eye(f, {112, 56}, 16, {0.9f, 0.2f});
    markArc(f, {100, 72}, 36, 0.25f * kPi, 0.62f * kPi, 5, 0.75f);
    blush(f, {66, 96}, 9, 6);
    blush(f, {130, 92}, 8, 5.5f);
    fill(f, [](V2 p) { return std::min(sdCircle(p, {124, 80}, 2.5f), sdCircle(p, {134, 78}, 2.5f)); },
         solid(withAlpha(kInk, 0.6f)));
    // Spots.
    for (auto [c, r] : {std::pair{V2{44, 92}, 7.f}, std::pair{V2{56, 112}, 5.f}, std::pair{V2{88, 126}, 6.f}}) {
        // Thin ink rather than a fixed colour: the front layer is not tinted, so the spot darkens
        // whatever tint lies beneath it.
        fill(f, [=](V2 p) { return sdCircle(p, c, r); }, solid(withAlpha(kInk, 0.16f)));
    }
    return L;
}

// Both wings are painted before the body, which then covers their inner ends.
Layers bat() {
    Layers L;
    auto wingShape = [](bool right) {
        return Sdf([right](V2 q) {
            // Mirrors the sample point instead of the shape, so one set of points serves both
            // wings. A pixel at x 154 on the right is looked up at 160 - 154 = 6, the left wing's
            // outer tip. The point list is static because this runs for each sampled pixel.
            V2 p = right ? V2{160 - q.x, q.y} : q;
            static const std::vector<V2> w = {{66, 70}, {40, 52}, {6, 36}, {12, 62}, {6, 96}, {66, 104}};
            float d = sdPolygon(p, w) - 3;
            // Scalloped trailing edge between the finger tips.
            for (V2 c : {V2{22, 106}, V2{44, 112}}) d = std::max(d, -sdCircle(p, c, 13));
            return d;
        });
    };
    Sdf wl = wingShape(false), wr = wingShape(true);
    tintedPart(L.back, wl, 8);
    tintedPart(L.back, wr, 8);
    Sdf body = [](V2 p) {
        float d = sdCircle(p, {82, 86}, 38);
        d = smin(d, sdPolygon(p, {{56, 62}, {58, 22}, {80, 50}}) - 4, 5);
        d = smin(d, sdPolygon(p, {{88, 50}, {108, 22}, {110, 62}}) - 4, 5);
        return d;
    };
    tintedPart(L.back, body, 12);

    Canvas& f = L.front;
    for (bool right : {false, true}) {
        // The same reflection about x 80 applied to stroke points, so the finger lines follow the
        // mirrored wing: (14, 46) becomes (146, 46).
        auto m = [right](V2 p) { return right ? V2{160 - p.x, p.y} : p; };
        mark(f, {m({58, 76}), m({14, 46})}, 3, 0.35f);
        mark(f, {m({58, 82}), m({14, 84})}, 3, 0.35f);
        mark(f, {m({58, 88}), m({33, 98})}, 3, 0.35f);
    }
    fill(f, [](V2 p) { return sdPolygon(p, {{64, 54}, {64, 34}, {76, 48}}) - 2; }, solid(withAlpha(kInk, 0.5f)));
    fill(f, [](V2 p) { return sdPolygon(p, {{94, 48}, {104, 34}, {104, 56}}) - 2; }, solid(withAlpha(kInk, 0.5f)));
    eye(f, {90, 80}, 13, {1, 0.1f});
    eye(f, {114, 80}, 12, {1, 0.1f});
    markArc(f, {104, 92}, 12, 0.25f * kPi, 0.75f * kPi, 4, 0.8f);
    // Two small triangles pointing down, with their bases at y 100 and tips at y 110, painted
    // after the mouth so they sit over it.
    for (float x : {98.f, 110.f}) {
        inkedPart(f, [x](V2 p) { return sdPolygon(p, {{x - 4, 100}, {x + 4, 100}, {x, 110}}) - 1; },
                  hex(0xFFFFFF), 2);
    }
    blush(f, {82, 100}, 7, 4.5f);
    return L;
}

// The antenna and arm are painted before the body so their inner ends disappear behind it: the
// antenna's foot is at y 34, while the head's top edge is at 62 - 32 = 30.
Layers robot() {
    Layers L;
    Sdf antenna = [](V2 p) { return sdSegment(p, {84, 34}, {84, 12}) - 5; };
    tintedPart(L.back, antenna, 2, 4);
    Sdf arm = [](V2 p) { return sdTaper(p, {40, 104}, {22, 124}, 12, 9); };
    tintedPart(L.back, arm, 5);
    Sdf body = [](V2 p) {
        // Head, chest and neck are joined with plain min, not smin, so the corners between the
        // boxes stay sharp and look built rather than grown.
        float d = sdBox(p, {84, 62}, {48, 32}, 16);
        d = std::min(d, sdBox(p, {80, 112}, {38, 26}, 14));
        d = std::min(d, sdBox(p, {82, 90}, {20, 10}, 3));
        return d;
    };
    tintedPart(L.back, body, 12);

    Canvas& f = L.front;
    // The bulb belongs to the front layer so it stays red under any tint. Its radius of 9 covers
    // the antenna's 5 pixel round end at the same point.
    inkedPart(f, [](V2 p) { return sdCircle(p, {84, 12}, 9); }, hex(0xFF6B5B), 4);
    fill(f, [](V2 p) { return sdCircle(p, {81, 9}, 2.5f); }, solid(hex(0xFFFFFF)));
    // Visor with two glowing eyes looking right.
    fill(f, [](V2 p) { return sdBox(p, {94, 62}, {32, 18}, 12); }, solid(kInk));
    for (float x : {88.f, 112.f}) {
        // The first fill spreads its edge over 6 pixels to make a glow around the eye, and the
        // smaller crisp core is then painted over it.
        fill(f, [x](V2 p) { return sdBox(p, {x, 62}, {6, 8}, 5); }, solid(hex(0x8FF5E4, 0.45f)), 6);
        fill(f, [x](V2 p) { return sdBox(p, {x, 62}, {4.5f, 7}, 4); }, solid(hex(0xCFFFF6)));
    }
    // Chest lights and bolts.
    inkedPart(f, [](V2 p) { return sdBox(p, {82, 114}, {22, 12}, 6); }, hex(0xE8ECF4), 4);
    fill(f, [](V2 p) { return sdCircle(p, {72, 114}, 4.5f); }, solid(hex(0xFF6B5B)));
    fill(f, [](V2 p) { return sdCircle(p, {84, 114}, 4.5f); }, solid(hex(0xFFC53D)));
    fill(f, [](V2 p) { return sdCircle(p, {96, 114}, 4.5f); }, solid(hex(0x6BD6FF)));
    for (V2 c : {V2{46, 44}, V2{46, 80}, V2{50, 132}, V2{110, 132}}) {
        fill(f, [c](V2 p) { return sdCircle(p, c, 3.5f); }, solid(withAlpha(kInk, 0.4f)));
    }
    // Wheels.
    for (float x : {60.f, 100.f}) {
        // Painted last, over the bottom of the chest at y 138. With a radius of 13 around y 142
        // the wheels end at y 155, inside the canvas.
        inkedPart(f, [x](V2 p) { return sdCircle(p, {x, 142}, 13); }, hex(0x5A5F7A), 4);
        fill(f, [x](V2 p) { return sdCircle(p, {x, 142}, 4); }, solid(hex(0xC3C8D8)));
    }
    return L;
}

// The head circle and the skirt box meet in a plain min, because the box is as wide as the circle
// and the sides run straight on from it.
Layers ghost() {
    Layers L;
    Sdf body = [](V2 p) {
        float d = sdCircle(p, {84, 70}, 50);
        // Skirt with a scalloped hem: shallow round lobes below a straight edge.
        d = std::min(d, sdBox(p, {84, 95}, {50, 26}, 0));
        // The lobes have radius 20 around y 110, so they hang to y 130, 9 pixels below the box's
        // edge at 95 + 26 = 121. The max with the distance from x 84 keeps them within the skirt's
        // width, x 34 to 134.
        for (float x : {54.f, 84.f, 114.f}) d = smin(d, std::max(sdCircle(p, {x, 110}, 20), std::abs(p.x - 84) - 50), 4);
        d = smin(d, sdTaper(p, {44, 112}, {10, 136}, 14, 6), 8);
        d = smin(d, sdTaper(p, {128, 98}, {146, 104}, 9, 6), 5);
        return d;
    };
    tintedPart(L.back, body, 14);

    Canvas& f = L.front;
    for (V2 c : {V2{96, 68}, V2{122, 68}}) {
        fill(f, [c](V2 p) { return sdEllipse(p, c, 8, 11); }, solid(kInk));
        fill(f, [c](V2 p) { return sdCircle(p, c + V2{-2.5f, -4}, 3); }, solid(hex(0xFFFFFF)));
    }
    fill(f, [](V2 p) { return sdEllipse(p, {112, 92}, 6, 7.5f); }, solid(kInk));
    blush(f, {86, 86}, 8, 5);
    blush(f, {132, 86}, 6, 4.5f);
    return L;
}

}  // namespace

// The order here is the avatar number used in the sprite names, and the title is drawn with the
// first entry, so new characters belong at the end. The braced list copies each pair of canvases
// into the vector.
std::vector<Layers> drawCharacters() {
    return {bird(), chick(), owl(), penguin(), cat(), fox(), frog(), bat(), robot(), ghost()};
}

// Both layers are placed with their centre on the canvas centre at scale 1, so they line up pixel
// for pixel. The back must go first, and the front uses blit()'s default white tint, which leaves
// its colours unchanged.
Canvas composeAvatar(const Layers& l, Col tint) {
    Canvas cv(160, 160);
    blit(cv, l.back, {80, 80}, 1, tint);
    blit(cv, l.front, {80, 80}, 1);
    return cv;
}

}  // namespace art
