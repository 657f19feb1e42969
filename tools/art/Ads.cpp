/*
 * Draws the three advertising pictures in code, each onto a new canvas that is returned by value.
 * The two test ads are built from shapes alone and share the striped card and the placeholder
 * picture, while the house ad mostly places finished sprites from the catalogue. Painting order
 * matters, as later shapes cover earlier ones.
 */
#include "tools/art/Ads.h"

#include <cmath>

#include "tools/art/Style.h"

namespace art {

namespace {

constexpr Col kAdPaper = hex(0xEEF1F8);
constexpr Col kAdStripe = hex(0xDDE3F0);
constexpr Col kAdAccent = hex(0x4C6FD6);

// Light diagonal stripes 24 px apart over the whole card.
void adStripes(Canvas& cv, const Sdf& card) {
    fill(cv, card, solid(kAdPaper));
    fill(cv, clipped([](V2 p) { return std::abs(std::fmod(p.x + p.y, 48.f) - 24.f) - 8.f; }, card),
         solid(kAdStripe));
}

// A picture placeholder: a sun over two hills inside a rounded frame.
void adPicture(Canvas& cv, V2 c, V2 half) {
    Sdf frame = [=](V2 p) { return sdBox(p, c, half, 24); };
    fill(cv, frame, solid(hex(0xC9D4EE)));
    fill(cv, clipped([=](V2 p) { return sdCircle(p, c + V2{half.x * 0.45f, -half.y * 0.4f}, half.y * 0.22f); }, frame),
         solid(hex(0xFFD166)));
    // Only the tops of the two hill circles show, as the frame cuts off the rest: with half.y 52
    // this centre lies 70.2 below the middle and the radius is 52, so the hill rises to 18.2 below
    // it.
    fill(cv, clipped([=](V2 p) { return sdCircle(p, c + V2{-half.x * 0.35f, half.y * 1.35f}, half.y * 1.0f); }, frame),
         solid(hex(0x8FA6DE)));
    fill(cv, clipped([=](V2 p) { return sdCircle(p, c + V2{half.x * 0.45f, half.y * 1.6f}, half.y * 1.05f); }, frame),
         solid(kAdAccent));
}

}  // namespace

Canvas drawAdBanner() {
    Canvas cv(960, 150);
    Sdf card = [](V2 p) { return sdBox(p, {480, 75}, {480, 75}, 0); };
    adStripes(cv, card);
    // The absolute distance to a box inset by 3, less 3, gives a 6 px border flush with the canvas
    // edge.
    fill(cv, [](V2 p) { return std::abs(sdBox(p, {480, 75}, {477, 72}, 0)) - 3; }, solid(kAdAccent));
    adPicture(cv, {800, 75}, {52, 52});
    fill(cv, [](V2 p) { return sdCircle(p, {902, 75}, 30); }, solid(kAdAccent));
    fill(cv, [](V2 p) { return sdPolyline(p, {{894, 58}, {912, 75}, {894, 92}}, 8); }, solid(hex(0xFFFFFF)));
    return cv;
}

Canvas drawAdInterstitial() {
    Canvas cv(960, 1600);
    Sdf card = [](V2 p) { return sdBox(p, {480, 800}, {479, 799}, 40); };
    adStripes(cv, card);
    adPicture(cv, {480, 640}, {400, 460});
    for (int i = 0; i < 2; ++i) {
        const float y = 1190.f + 44.f * i, hw = i == 0 ? 340.f : 240.f;
        fill(cv, [=](V2 p) { return sdBox(p, {480, y}, {hw, 10}, 10); }, solid(hex(0xC9D4EE)));
    }
    return cv;
}

Canvas drawHouseAd(const Catalogue& art) {
    Canvas cv(600, 300);
    const Sdf card = [](V2 p) { return sdBox(p, {300, 150}, {296, 146}, 28); };
    fill(cv, card, vgrad(0, hex(0xC9D4E4), 300, hex(0xF7ECDD)));
    const auto& road = kRoad;
    Canvas strip(600, 300);
    // blit cannot clip to a shape, so the tiles go to a canvas of their own first; the seven take
    // colours 0 1 2 3 0 1 2.
    for (int i = 0; i < 7; ++i) blit(strip, art.at("tile"), {50.f + i * 100, 262}, 0.5f, road[i % 4]);
    // The road stays inside the card's rounded corners.
    for (size_t i = 0; i < cv.px.size(); ++i) {
        V2 p{float(i % 600) + 0.5f, float(i / 600) + 0.5f};
        if (card(p) < 0 && strip.px[i].a > 0) {
            const Col& c = strip.px[i];
            // over takes a straight colour and its coverage apart, so the premultiplied colour is
            // divided by its alpha, which the test above keeps from being zero.
            cv.over(i, {c.r / c.a, c.g / c.a, c.b / c.a, 1}, c.a);
        }
    }
    blit(cv, art.at("title"), {240, 122}, 0.48f);
    blit(cv, art.at("button_round"), {522, 122}, 0.42f, road[2]);
    blit(cv, art.at("icon_play"), {524, 122}, 0.4f);
    fill(cv, cutOut(card, grown(card, -6)), solid(hex(0x1D2547)));
    return cv;
}

}  // namespace art
