#pragma once
#include "engine/scene/Component.h"

namespace vantrel {

// A backdrop panel that jumps ahead past the last panel once the recycler has passed it.
// Panels lie side by side at a pitch of (collider width - kOverlap), so that neighbours overlap.
class BackGround : public engine::ComponentT<BackGround> {
public:
    static constexpr float kOverlap = 1.0f;  // world units
    int32_t numBGPanels = 6;
    void onTriggerEnter2D(const engine::Collision2D& other) override;
};

}  // namespace vantrel
