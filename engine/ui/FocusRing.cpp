/*
 * Draws a rounded outline around a rect from a cached picture. outer() grows the area and snaps it
 * to whole pixels, and draw() uses that rect both as the picture's size and as its destination, so
 * the two match pixel for pixel.
 */
#include "engine/ui/FocusRing.h"

#include <algorithm>
#include <cmath>

namespace engine {

Rect FocusRing::outer(Rect area) const {
    const float grow = style_.gap + style_.width;
    // Both ends round outwards: with a grow of 14, an area from 10.5 to 50.5 becomes -4 to 65, 69
    // wide.
    const float x0 = std::floor(area.x - grow), y0 = std::floor(area.y - grow);
    const float x1 = std::ceil(area.x + area.w + grow), y1 = std::ceil(area.y + area.h + grow);
    return {x0, y0, x1 - x0, y1 - y0};
}

void FocusRing::draw(Painter& painter, Rect area) {
    const Rect r = outer(area);
    const int w = static_cast<int>(r.w), h = static_cast<int>(r.h);
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return;
    if (!picture_ || picture_->width() != w || picture_->height() != h || !(madeWith_ == style_)) {
        // White with the stroke's coverage as alpha, tinted when drawn. The distance to a
        // rounded box gives smooth edges at any size.
        picture_ = std::make_shared<Texture>(w, h);
        auto& px = picture_->pixels();
        const float hx = r.w / 2, hy = r.h / 2, radius = std::min(hx, hy);
        const float stroke = style_.width;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Measured from the corner circle's centre: along a straight side one of the two
                // is negative, and the other alone gives the distance.
                const float qx = std::abs(static_cast<float>(x) + 0.5f - hx) - (hx - radius);
                const float qy = std::abs(static_cast<float>(y) + 0.5f - hy) - (hy - radius);
                const float out = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f);
                const float d = out - radius;  // negative inside the outer edge
                // Two ramps, each one pixel wide, meet the stroke's edges: for a stroke of 8, d =
                // -4 gives 1, d = 0 and d = -8 give 0.5, and d = -8.5 gives 0.
                const float cover = std::clamp(0.5f - d, 0.0f, 1.0f) * std::clamp(d + stroke + 0.5f, 0.0f, 1.0f);
                uint8_t* p = &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
                p[0] = p[1] = p[2] = 255;
                p[3] = static_cast<uint8_t>(std::lround(cover * 255));
            }
        picture_->touch();
        madeWith_ = style_;
    }
    painter.drawTexture(*picture_, {0, 0, r.w, r.h}, r, style_.color);
}

}  // namespace engine
