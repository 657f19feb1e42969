/*
 * Builds parts by painting filled distance fields one over another, so the order of the fills
 * decides what stays visible.
 */
#include "tools/art/Style.h"

namespace art {

void tintedPart(Canvas& cv, const Sdf& shape, float shadeDepth, float line) {
    fill(cv, shape, solid(grey(kLine)));
    Sdf inner = grown(shape, -line);
    fill(cv, inner, solid(grey(kBase)));
    // The copy moves up and left, by (-6, -10.8) at depth 12, so what it leaves uncovered is the
    // bottom-right crescent.
    fill(cv, cutOut(inner, shifted(inner, V2{-0.5f, -0.9f} * shadeDepth)), solid(grey(kShade)), 2);
    fill(cv, cutOut(inner, shifted(inner, V2{0.6f, 0.8f} * 5)), solid(grey(kLit)), 2);
}

void inkedPart(Canvas& cv, const Sdf& shape, Col c, float line) {
    fill(cv, shape, solid(kInk));
    // Shrinking the colour keeps the outline inside the silhouette, so a thicker line never
    // enlarges the part.
    fill(cv, grown(shape, -line), solid(c));
}

void eye(Canvas& cv, V2 c, float r, V2 look) {
    fill(cv, [=](V2 p) { return sdCircle(p, c, r); }, solid(kInk));
    fill(cv, [=](V2 p) { return sdCircle(p, c, r - 5); }, solid(hex(0xFFFFFF)));
    // The pupil reaches 0.8 r along a unit look, so it stays inside the white only from r = 25 up.
    V2 pc = c + look * (r * 0.3f);
    fill(cv, [=](V2 p) { return sdCircle(p, pc, r * 0.5f); }, solid(kInk));
    fill(cv, [=](V2 p) { return sdCircle(p, pc + V2{-r * 0.18f, -r * 0.2f}, r * 0.18f); },
         solid(hex(0xFFFFFF)));
}

void beadEye(Canvas& cv, V2 c, float r) {
    fill(cv, [=](V2 p) { return sdCircle(p, c, r); }, solid(kInk));
    fill(cv, [=](V2 p) { return sdCircle(p, c + V2{-r * 0.3f, -r * 0.35f}, r * 0.35f); },
         solid(hex(0xFFFFFF)));
}

void blush(Canvas& cv, V2 c, float rx, float ry) {
    fill(cv, [=](V2 p) { return sdEllipse(p, c, rx, ry); }, solid(kBlush), 3);
}

void mark(Canvas& cv, std::vector<V2> pts, float width, float alpha) {
    fill(cv, [pts, width](V2 p) { return sdPolyline(p, pts, width); }, solid(withAlpha(kInk, alpha)));
}

void markArc(Canvas& cv, V2 c, float r, float a0, float a1, float width, float alpha) {
    // sdArc is unsigned, so subtracting half the width turns the bare curve into a stroke.
    fill(cv, [=](V2 p) { return sdArc(p, c, r, a0, a1) - width / 2; }, solid(withAlpha(kInk, alpha)));
}

}  // namespace art
