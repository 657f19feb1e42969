#include "src/road/RoadElement.h"

#include "src/game/GameContainer.h"

namespace vantrel {

void RoadElement::SetRoadElementType(RoadType getRoadType) {
    elementType = getRoadType;
    if (getRoadType == RoadType::Black) {
        roadEleRenderer->color = engine::Color(0, 0, 0, 1);  // black never looks up the colour table
    } else {
        roadEleRenderer->color = checkedAt(GameContainer::Instance().roadColor, static_cast<long>(getRoadType));
    }
    // Only once the tint has taken: a colour the table lacks leaves tile and mark as they were.
    if (ColorMark* m = mark.tryGet()) m->show(getRoadType);
}

}  // namespace vantrel
