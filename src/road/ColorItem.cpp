/*
 * Gives a pickup a colour the player does not have and, when the player touches it, passes that
 * colour on, rebuilds the road's colours and hides the pickup.
 */
#include "src/road/ColorItem.h"

#include "engine/core/Random.h"
#include "src/core/TagDefine.h"
#include "src/game/ColorPlayer.h"
#include "src/game/GameContainer.h"

namespace vantrel {

// A draw equal to than is thrown away and repeated, so the remaining colours stay equally likely
// and the count of numbers taken from the shared source varies.
RoadType drawOtherColor(RoadType than) {
    RoadType c;
    do {
        c = static_cast<RoadType>(engine::Random::global().range(0, 4));
    } while (c == than);
    return c;
}

void ColorItem::GenerateItem() {
    changeColor = drawOtherColor(GameContainer::player->CurrentRoadColor());
    itemRender->color = checkedAt(GameContainer::Instance().roadColor, static_cast<long>(changeColor));
    if (ColorMark* m = mark.tryGet()) m->show(changeColor);
}

void ColorItem::onTriggerEnter2D(const engine::Collision2D& other) {
    if (other.gameObject->tag() != TagDefine::Player) return;
    GameContainer::player->CurrentRoadColor(changeColor);
    GameContainer::Instance().ReBuildRoadColor();
    // After the rebuild, which may have shown this pickup again: the taken one always ends hidden.
    gameObject().setActive(false);
}

}  // namespace vantrel
