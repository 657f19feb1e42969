#pragma once
#include "engine/core/Math.h"
#include "engine/scene/Component.h"

namespace engine {

// An orthographic camera: its object's position is the centre of the view; orthographicSize is
// half the view height in world units. The first active camera draws the world.
class Camera : public ComponentT<Camera> {
public:
    float orthographicSize = 5;
    Color backgroundColor{0.1f, 0.1f, 0.15f, 1};
};

}  // namespace engine
