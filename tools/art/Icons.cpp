/*
 * Draws the interface icons, the lock, the buttons and the panel from distance fields. An icon
 * joins its parts with min, cuts holes with max against a negated field, and subtracts a constant
 * to thicken lines or round corners; iconCanvas() then fills the combined field once, so
 * overlapping parts merge without seams. The lock and the raised buttons use several fills
 * instead, where later ones cover earlier ones.
 */
#include "tools/art/Icons.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/art/Style.h"

namespace art {

namespace {

// Returned as a field rather than a picture so both sound icons share exactly the same speaker and
// differ only in what they add to its right.
Sdf speaker() {
    return [](V2 p) {
        return std::min(sdBox(p, {38, 80}, {14, 20}, 5),
                        sdPolygon(p, {{44, 62}, {78, 34}, {78, 126}, {44, 98}}) - 5);
    };
}

// A pressable shape: a darker lip under a lighter face, so it reads as raised.
Canvas raised(int w, int h, const Sdf& full, float lip) {
    // The whole shape is painted dark, then the same shape moved up by `lip` and clipped to the
    // original is painted light. For the 160 pixel high button the shape spans y 2 to 158, so with
    // a lip of 12 the face ends at 146 and the last 12 pixels stay dark.
    Canvas cv(w, h);
    fill(cv, full, solid(grey(0.80f)));
    Sdf face = clipped(shifted(full, {0, -lip}), full);
    fill(cv, face, vgrad(0, grey(1.0f), float(h), grey(0.93f)));
    return cv;
}

}  // namespace

Canvas iconCanvas(const Sdf& s) {
    Canvas cv(160, 160);
    fill(cv, s, solid(hex(0xFFFFFF)));
    return cv;
}

Canvas drawLock() {
    Canvas cv(160, 160);
    const Col body = withAlpha(kSlate, 0.88f), rim = hex(0xFFFFFF, 0.55f);
    Sdf shackle = [](V2 p) {
        // With y pointing down, the angles from pi to 2 pi trace the upper half of the circle; the
        // two segments continue its ends downwards.
        float d = sdArc(p, {80, 62}, 28, kPi, 2 * kPi);
        d = std::min(d, sdSegment(p, {52, 62}, {52, 84}));
        d = std::min(d, sdSegment(p, {108, 62}, {108, 84}));
        return d - 9;
    };
    Sdf box = [](V2 p) { return sdBox(p, {80, 108}, {50, 38}, 16); };
    Sdf hole = [](V2 p) {
        return std::min(sdCircle(p, {80, 102}, 10), sdPolygon(p, {{74, 104}, {86, 104}, {89, 126}, {71, 126}}) - 2);
    };
    // The rim is the union of both parts grown by 4 pixels and goes down first. It also fills the
    // keyhole, so the hole cut from the box below shows the light rim colour.
    fill(cv, grown(joined(shackle, box), 4), solid(rim));
    fill(cv, shackle, solid(body));
    fill(cv, cutOut(box, hole), solid(body));
    fill(cv, clipped([](V2 p) { return sdBox(p, {80, 80}, {38, 5}, 5); }, box), solid(hex(0xFFFFFF, 0.18f)));
    return cv;
}

Canvas iconSoundOn() {
    Sdf s = speaker();
    return iconCanvas([s](V2 p) {
        float d = s(p);
        // Waves open to the right, centred on angle 0. Subtracting 7 makes each stroke 14 pixels
        // wide, so the inner one ends at x 115 and the outer one starts at x 127.
        d = std::min(d, sdArc(p, {80, 80}, 28, -0.3f * kPi, 0.3f * kPi) - 7);
        d = std::min(d, sdArc(p, {80, 80}, 54, -0.28f * kPi, 0.28f * kPi) - 7);
        return d;
    });
}

Canvas iconSoundOff() {
    Sdf s = speaker();
    return iconCanvas([s](V2 p) {
        float d = s(p);
        d = std::min(d, sdSegment(p, {100, 58}, {142, 102}) - 8);
        d = std::min(d, sdSegment(p, {142, 58}, {100, 102}) - 8);
        return d;
    });
}

Canvas iconRank() {
    return iconCanvas([](V2 p) {
        // Cup: a bowl whose top is cut flat.
        float bowl = std::max(sdEllipse(p, {80, 44}, 40, 56), 24 - p.y);
        float d = bowl;
        // The left handle sweeps from straight down, around the left side, to just past straight
        // up; the right handle mirrors it with negative angles, because sdArc() needs its start
        // angle below its end.
        d = std::min(d, sdArc(p, {40, 54}, 16, 0.5f * kPi, 1.6f * kPi) - 6);
        d = std::min(d, sdArc(p, {120, 54}, 16, -0.6f * kPi, 0.5f * kPi) - 6);
        d = std::min(d, sdBox(p, {80, 108}, {9, 14}, 2));
        d = std::min(d, sdBox(p, {80, 130}, {38, 10}, 6));
        d = std::min(d, sdBox(p, {80, 24}, {44, 7}, 5));
        // A star pressed into the bowl.
        static const std::vector<V2> star = starPoints({80, 62}, 20, 9, 5, -kPi / 2);
        // The cut comes after all the joins, so no later part can fill the star in again.
        d = std::max(d, -(sdPolygon(p, star) - 1));
        return d;
    });
}

Canvas iconProfile() {
    return iconCanvas([](V2 p) {
        float head = sdCircle(p, {74, 88}, 50);
        head = smin(head, sdTaper(p, {70, 44}, {62, 20}, 9, 6), 6);
        head = smin(head, sdTaper(p, {82, 44}, {86, 24}, 8, 5), 6);
        head = std::min(head, sdPolygon(p, {{118, 74}, {148, 88}, {118, 104}}) - 4);
        // Eye: a ring cut into the face with its pupil left in.
        float ring = std::abs(sdCircle(p, {96, 76}, 13)) - 4;
        // The ring is the band within 4 pixels of a radius 13 circle. Cutting it out removes radii
        // 9 to 17 and leaves a solid pupil of radius 9.
        float d = std::max(head, -ring);
        return d;
    });
}

Canvas iconPlay() {
    return iconCanvas([](V2 p) { return sdPolygon(p, {{58, 42}, {58, 118}, {122, 80}}) - 12; });
}

Canvas iconRetry() {
    return iconCanvas([](V2 p) {
        const V2 c{80, 84};
        const float r = 44, a1 = 1.5f * kPi;
        // Open at the top right; the arrowhead at the top end points clockwise into the gap.
        float d = sdArc(p, c, r, -0.2f * kPi, a1) - 10;
        // The angle 1.5 pi points straight up, so n is (0, -1) and the arc's end e is (80, 40).
        // Turning n by a quarter gives `along` = (1, 0), and the head's corners become (80, 16),
        // (80, 64) and the tip (108, 40).
        V2 n{std::cos(a1), std::sin(a1)};
        V2 e = c + n * r;
        V2 along{-n.y, n.x};
        std::vector<V2> head = {e + n * 24, e - n * 24, e + along * 28};
        d = std::min(d, sdPolygon(p, head) - 4);
        return d;
    });
}

Canvas iconShare() {
    return iconCanvas([](V2 p) {
        V2 a{114, 40}, b{46, 80}, c{114, 120};
        float d = std::min({sdCircle(p, a, 20), sdCircle(p, b, 20), sdCircle(p, c, 20)});
        d = std::min(d, sdSegment(p, a, b) - 7);
        d = std::min(d, sdSegment(p, b, c) - 7);
        return d;
    });
}

Canvas iconRate() {
    // Static, so the lambda can use the points without capturing them and they are computed only
    // once. Starting at -pi / 2 puts the first outer point at the top.
    static const std::vector<V2> star = starPoints({80, 84}, 70, 30, 5, -kPi / 2);
    return iconCanvas([](V2 p) { return sdPolygon(p, star) - 5; });
}

Canvas iconBack() {
    return iconCanvas([](V2 p) {
        float d = sdSegment(p, {40, 80}, {128, 80});
        d = std::min(d, sdSegment(p, {38, 80}, {78, 40}));
        d = std::min(d, sdSegment(p, {38, 80}, {78, 120}));
        // The thickness is taken off once, after the three lines are joined, so they all have the
        // same width and round ends.
        return d - 11;
    });
}

Canvas drawButton() {
    return raised(480, 160, [](V2 p) { return sdBox(p, {240, 80}, {238, 78}, 70); }, 12);
}

Canvas drawButtonRound() {
    return raised(200, 200, [](V2 p) { return sdCircle(p, {100, 100}, 98); }, 10);
}

Canvas drawPanel() {
    Canvas cv(960, 1280);
    // The box stops 1 pixel short of each side, leaving room for the anti-aliased edge.
    fill(cv, [](V2 p) { return sdBox(p, {480, 640}, {479, 639}, 60); }, solid(hex(0xFFFFFF)));
    return cv;
}

Canvas iconClose() {
    return iconCanvas([](V2 p) {
        return std::min(sdSegment(p, {46, 46}, {114, 114}), sdSegment(p, {114, 46}, {46, 114})) - 12;
    });
}

}  // namespace art
