#pragma once
#include "engine/scene/Component.h"

namespace engine {

// Root of a UI tree: its RectTransform covers the whole 1080x1920 frame. Canvases draw in
// sortingOrder, over the world.
class Canvas : public ComponentT<Canvas> {
public:
    int sortingOrder = 0;
    void awake() override;
};

}  // namespace engine
