#pragma once
// Screen-space drawing into the frame target, in target pixels with the origin at the
// bottom-left. The UI draws through this after the world.
#include "engine/core/Math.h"
#include "engine/render/Texture.h"

namespace engine {

class Painter {
public:
    virtual ~Painter() = default;
    virtual void fillRect(Rect dst, Color color) = 0;
    // `src` in texture pixels from the top-left; the texture is multiplied by `tint`.
    virtual void drawTexture(const Texture& tex, Rect src, Rect dst, Color tint) = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
};

}  // namespace engine
