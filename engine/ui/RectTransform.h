#pragma once
// Layout of a UI element in reference pixels (the 1080x1920 frame, origin bottom-left).
// The element's rect is placed inside its parent's rect (the canvas for top-level elements):
// anchors are 0..1 of the parent rect; anchoredPosition moves the pivot from the anchor point;
// sizeDelta is the size when both anchors coincide (added to the anchor span otherwise).
#include "engine/core/Math.h"
#include "engine/render/Texture.h"
#include "engine/scene/Component.h"

namespace engine {

class RectTransform : public ComponentT<RectTransform> {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 anchoredPosition{};
    Vec2 sizeDelta{100, 100};
    Vec2 pivot{0.5f, 0.5f};

    // The element's rect in target pixels, origin bottom-left, after the parents' layout.
    Rect worldRect() const;
    Vec2 worldCenter() const { return worldRect().center(); }
    // This element's rect if its parent's rect were `parentRect` (the UI walks top-down with it).
    Rect rectIn(Rect parentRect) const;

    // Convenience: anchor at one point of the parent, at `pos` from it, of `size`.
    void place(Vec2 anchor, Vec2 pos, Vec2 size, Vec2 pivotAt = {0.5f, 0.5f});
    // Stretch over the whole parent rect.
    void stretch();
};

}  // namespace engine
