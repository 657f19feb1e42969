/*
 * Sends a backdrop panel forward by one whole row when it meets the object named BGLooper.
 */
#include "src/game/BackGround.h"

#include "engine/core/Log.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/scene/GameObject.h"

namespace vantrel {

void BackGround::onTriggerEnter2D(const engine::Collision2D& other) {
    if (other.gameObject->name() != "BGLooper") return;
    engine::log("Move Background");
    auto* box = gameObject().getComponent<engine::BoxCollider2D>();
    if (!box) throw engine::MissingComponentError("A background panel needs a BoxCollider2D.");
    const float w = box->size().x;
    engine::Vec3 p = gameObject().position();
    // Example: width 20 and six panels give 19 * 6 = 114, so numBGPanels must match the panels
    // actually laid out.
    p.x += (w - kOverlap) * static_cast<float>(numBGPanels);
    gameObject().setPosition(p);
}

}  // namespace vantrel
