/*
 * Hands out the element's RectTransform as a reference, adding one when it is absent; waking asks
 * for it once.
 */
#include "engine/ui/Graphic.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace engine {

RectTransform& Graphic::rectTransform() {
    if (auto* rt = gameObject().getComponent<RectTransform>()) return *rt;
    return gameObject().addComponent<RectTransform>();
}

void Graphic::awake() { rectTransform(); }

}  // namespace engine
