#pragma once
// A button: clicked by a press and a release of the primary pointer both inside its rect, while
// it is active and interactable. The press goes to the topmost raycast target under the pointer
// only, so a button covered by another UI element does not get it. While pressed, the Image on
// the same object is drawn with pressedTint. Keys and controllers press it through the focus
// (see UISystem and UIScreen).
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/scene/Component.h"

namespace engine {

class Button : public ComponentT<Button> {
public:
    Event<> onClick;
    bool interactable = true;
    Color pressedTint{0.78f, 0.78f, 0.78f, 1};

    bool pressed() const { return pressed_; }
    // Raises onClick as a click would (automation uses the pointer path instead).
    void click() { onClick.invoke(); }

    void awake() override;
    void onDisable() override { pressed_ = false; }

private:
    friend class UISystem;
    bool pressed_ = false;
};

}  // namespace engine
