#pragma once
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace engine {

// Draws a sprite at its object's transform, multiplied by `color` (alpha included).
class SpriteRenderer : public Renderer {
public:
    Sprite sprite;
    Color color = Color::white();
    bool flipX = false;

    Component* cloneRaw() const override { return new SpriteRenderer(*this); }
    bool hasUpdate() const override { return updatesAs<SpriteRenderer>(*this); }
};

}  // namespace engine
