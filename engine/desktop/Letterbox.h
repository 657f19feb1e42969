#pragma once
// Where the 9:16 frame sits inside a window of any shape: as large as fits, centred, with
// black bars on the other axis. Kept free of SDL so the mapping can be checked on its own.
#include <algorithm>

#include "engine/core/Math.h"
#include "engine/render/Texture.h"

namespace engine {

struct Letterbox {
    float x = 0, y = 0, w = 0, h = 0;  // the frame's area in window units, origin top-left
    float scale = 1;                   // window units per target pixel

    static Letterbox fit(int windowW, int windowH, int targetW, int targetH) {
        Letterbox b;
        if (windowW <= 0 || windowH <= 0 || targetW <= 0 || targetH <= 0) {
            b.scale = 0;  // nothing shown: points map to the origin
            return b;
        }
        b.scale = std::min(static_cast<float>(windowW) / targetW, static_cast<float>(windowH) / targetH);
        b.w = targetW * b.scale;
        b.h = targetH * b.scale;
        b.x = (windowW - b.w) * 0.5f;
        b.y = (windowH - b.h) * 0.5f;
        return b;
    }

    // A window point (origin top-left) in target pixels with the origin at the bottom-left.
    // Points on the bars map outside 0..target size, and are left there.
    Vec2 toTarget(Vec2 window, int targetH) const {
        if (scale <= 0) return {};
        return {(window.x - x) / scale, targetH - (window.y - y) / scale};
    }

    RectInt pixels() const {
        const int ix = static_cast<int>(x + 0.5f), iy = static_cast<int>(y + 0.5f);
        return {ix, iy, static_cast<int>(x + w + 0.5f) - ix, static_cast<int>(y + h + 0.5f) - iy};
    }
};

}  // namespace engine
