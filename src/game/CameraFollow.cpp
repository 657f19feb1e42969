/*
 * Computes the camera position afresh from the player's x on each update, so no error builds up.
 */
#include "src/game/CameraFollow.h"

#include "src/game/ColorPlayer.h"
#include "src/game/GameContainer.h"

namespace vantrel {

void CameraFollow::update() {
    ColorPlayer& p = *GameContainer::player;
    if (p.Status == PlayerStatus::Death) return;
    gameObject().setPosition(viewFor(p.gameObject().position().x));
}

}  // namespace vantrel
