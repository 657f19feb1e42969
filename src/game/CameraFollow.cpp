#include "src/game/CameraFollow.h"

#include "src/game/ColorPlayer.h"
#include "src/game/GameContainer.h"

namespace vantrel {

void CameraFollow::update() {
    ColorPlayer& p = *GameContainer::player;
    if (p.Status == PlayerStatus::Death) return;
    gameObject().setPosition({p.gameObject().position().x + 10.0f, -0.5f, -10.0f});
}

}  // namespace vantrel
