#pragma once
// A screen for the keyboard and the controller: a part of the UI within which the arrow keys and
// the d-pad move the focus, and which Back (Escape, a phone's Back key, a controller's east
// button) may close. Put it on the object that shows and hides the screen; it counts while that
// object is active, and what lies under it in the hierarchy belongs to it.
//
// The focus lives on the topmost screen (in draw order) that has a firstFocus and at least one
// button or input field that a press at its centre would reach. A screen without a firstFocus
// never takes the focus, so Enter, space and the south button pass through it to the game: a
// popup over a run, a designer's panel. Of the screens shown whose onBack has a handler, Back
// goes to the one with the highest backOrder (the one drawn on top among equals); with none,
// Back does nothing.
#include "engine/core/Event.h"
#include "engine/scene/Component.h"

namespace engine {

class Button;

class UIScreen : public ComponentT<UIScreen> {
public:
    // Focused when the screen takes the focus, unless the focus it had last is still there.
    Ref<Button> firstFocus;
    Event<> onBack;
    int backOrder = 0;

    bool closable() const { return onBack.listenerCount() > 0; }
    void remapRefs(const CloneMap& map) override;

private:
    friend class UISystem;
    Ref<Component> lastFocus_;  // a Button or an InputField
};

}  // namespace engine
