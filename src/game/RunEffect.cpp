/*
 * Sets the draw layer once at start, then recolours on each update.
 */
#include "src/game/RunEffect.h"

#include "engine/core/Random.h"
#include "engine/scene/GameObject.h"
#include "src/core/GameTypes.h"

namespace vantrel {

void RunEffect::start() {
    auto* ps = gameObject().getComponent<engine::ParticleSystem>();
    if (!ps) throw engine::MissingComponentError("RunEffect needs a ParticleSystem on its object.");
    ps->renderer().sortingLayerName = "Foreground";
}

void RunEffect::update() {
    const int index = engine::Random::global().range(0, static_cast<int>(colors.size()));
    // Writes through the particle reference, which need not be the system that start() put on the
    // layer.
    particle->startColor = checkedAt(colors, index);
}

}  // namespace vantrel
