#include "engine/ui/RectTransform.h"

#include "engine/render/RenderSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"

namespace engine {

namespace {
constexpr Rect kFrame{0, 0, static_cast<float>(RenderSystem::kTargetWidth),
                      static_cast<float>(RenderSystem::kTargetHeight)};
}  // namespace

Rect RectTransform::rectIn(Rect p) const {
    // The anchors span part of the parent; the pivot sits at its own fraction of that span,
    // moved by anchoredPosition, and the rect grows around it.
    const float ax0 = p.x + anchorMin.x * p.w, ax1 = p.x + anchorMax.x * p.w;
    const float ay0 = p.y + anchorMin.y * p.h, ay1 = p.y + anchorMax.y * p.h;
    const float w = (ax1 - ax0) + sizeDelta.x;
    const float h = (ay1 - ay0) + sizeDelta.y;
    const float px = ax0 + (ax1 - ax0) * pivot.x + anchoredPosition.x;
    const float py = ay0 + (ay1 - ay0) * pivot.y + anchoredPosition.y;
    return {px - pivot.x * w, py - pivot.y * h, w, h};
}

Rect RectTransform::worldRect() const {
    const GameObject* self = gameObjectPtr();
    if (!self || self->getComponent<Canvas>()) return kFrame;
    // Objects without a RectTransform in between pass their parent's rect through.
    for (const GameObject* p = self->parent(); p; p = p->parent())
        if (auto* rt = p->getComponent<RectTransform>()) return rectIn(rt->worldRect());
    return rectIn(kFrame);
}

void RectTransform::place(Vec2 anchor, Vec2 pos, Vec2 size, Vec2 pivotAt) {
    anchorMin = anchorMax = anchor;
    anchoredPosition = pos;
    sizeDelta = size;
    pivot = pivotAt;
}

void RectTransform::stretch() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    anchoredPosition = {0, 0};
    sizeDelta = {0, 0};
}

}  // namespace engine
