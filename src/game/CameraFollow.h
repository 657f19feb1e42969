#pragma once
#include "engine/core/Math.h"
#include "engine/scene/Component.h"

namespace vantrel {

// Keeps the camera a fixed distance ahead of the player along x; stops when the player dies so
// the dead bird falls out of view.
class CameraFollow : public engine::ComponentT<CameraFollow> {
public:
    void update() override;

    // Where the camera sits for a player at `playerX`; y and z are fixed, so jumps and falls
    // never move the view. The scene starts the camera there.
    static engine::Vec3 viewFor(float playerX) { return {playerX + 10.0f, -0.5f, -10.0f}; }
};

}  // namespace vantrel
