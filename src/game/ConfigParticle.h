#pragma once
#include "engine/scene/Component.h"

namespace vantrel {

// Puts a particle effect and its direct children on the "Foreground" layer, and can remove the
// effect after a delay (0: never).
class ConfigParticle : public engine::ComponentT<ConfigParticle> {
public:
    float destroyTime = 0;
    void start() override;
};

}  // namespace vantrel
