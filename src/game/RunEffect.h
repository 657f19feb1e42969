#pragma once
#include <vector>

#include "engine/render/ParticleSystem.h"

namespace vantrel {

// Gives a particle effect a random colour from its list every frame.
class RunEffect : public engine::ComponentT<RunEffect> {
public:
    std::vector<engine::Color> colors;  // at least one
    engine::Ref<engine::ParticleSystem> particle;

    void start() override;
    void update() override;
    void remapRefs(const engine::CloneMap& map) override { map.remap(particle); }
};

}  // namespace vantrel
