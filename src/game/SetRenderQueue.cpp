/*
 * Chooses a renderer at start and gives it its own material copy.
 */
#include "src/game/SetRenderQueue.h"

#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"

namespace vantrel {

void SetRenderQueue::start() {
    engine::Renderer* r = gameObject().getComponent<engine::Renderer>();
    // A particle system's renderer is the fallback; with neither, mMat stays null.
    if (!r)
        if (auto* ps = gameObject().getComponent<engine::ParticleSystem>()) r = &ps->renderer();
    if (!r) return;
    const engine::MaterialPtr& shared = r->sharedMaterial();
    // Without a shared material the copy starts from a default one.
    mMat = std::make_shared<engine::Material>(shared ? *shared : engine::Material{});
    mMat->renderQueue = renderQueue;
    r->setMaterial(mMat);
}

}  // namespace vantrel
