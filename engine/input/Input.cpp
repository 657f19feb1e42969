/*
 * Latches presses and releases as edges that last until beginFrame(), so a key tapped between two
 * frames still shows as down once.
 */
#include "engine/input/Input.h"

namespace engine {

void Input::beginFrame() {
    down_.fill(false);
    padDown_.fill(false);
    pointerDown_ = false;
    pointerUp_ = false;
    text_.clear();
}

void Input::pressKey(Key k) {
    if (held_[idx(k)]) return;
    held_[idx(k)] = true;
    down_[idx(k)] = true;
}

void Input::releaseKey(Key k) { held_[idx(k)] = false; }

void Input::pressPadButton(PadButton b) {
    if (padHeld_[idx(b)]) return;
    padHeld_[idx(b)] = true;
    padDown_[idx(b)] = true;
}

void Input::pressPointer(Vec2 pos) {
    pointerPos_ = pos;
    if (pointerHeld_) return;
    pointerHeld_ = true;
    pointerDown_ = true;
    pointerDownPos_ = pos;
}

void Input::releasePointer(Vec2 pos) {
    pointerPos_ = pos;
    // A release without a press moves the position but gives no pointer-up edge.
    if (!pointerHeld_) return;
    pointerHeld_ = false;
    pointerUp_ = true;
}

}  // namespace engine
