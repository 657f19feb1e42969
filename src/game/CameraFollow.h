#pragma once
#include "engine/scene/Component.h"

namespace vantrel {

// Keeps the camera a fixed distance ahead of the player along x; stops when the player dies so
// the dead bird falls out of view.
class CameraFollow : public engine::ComponentT<CameraFollow> {
public:
    void update() override;
};

}  // namespace vantrel
