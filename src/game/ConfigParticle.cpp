/*
 * On start, passes the effect's object and then its direct children through toForeground, and only
 * afterwards schedules the optional removal.
 */
#include "src/game/ConfigParticle.h"

#include "engine/render/ParticleSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

namespace vantrel {

namespace {
void toForeground(engine::GameObject& obj) {
    auto* ps = obj.getComponent<engine::ParticleSystem>();
    if (!ps) throw engine::MissingComponentError("\"" + obj.name() + "\" has no ParticleSystem.");
    ps->renderer().sortingLayerName = "Foreground";
}
}  // namespace

void ConfigParticle::start() {
    engine::GameObject& self = gameObject();
    toForeground(self);
    // A child without a ParticleSystem throws here, before the removal is scheduled.
    for (size_t i = 0; i < self.childCount(); ++i) toForeground(*self.child(i));
    if (destroyTime != 0) self.scene().destroy(self, destroyTime);
}

}  // namespace vantrel
