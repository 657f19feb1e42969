#pragma once
// Per-frame input state. Backends (the SDL window, the script runner, the autoplay bot) feed it
// through the same calls, so every source of input drives the game the same way.
// Pointer positions are in target pixels of the 1080x1920 frame, origin bottom-left.
#include <array>
#include <string>

#include "engine/core/Math.h"

namespace engine {

// Escape is also a phone's Back key.
enum class Key { Space, Enter, Backspace, Escape, Left, Right, Up, Down, Delete, Home, End, F2, F11, Count };

// A game controller's buttons by where they sit, not by their printed letters (South is A on one
// make, cross on another); Up to Right are the d-pad. Every connected controller feeds the same
// state.
enum class PadButton { South, East, West, North, Back, Start, Up, Down, Left, Right, Count };

class Input {
public:
    // Clears this frame's edges (went down / went up, typed text). Held state stays.
    void beginFrame();

    // Queries for the current frame.
    bool keyDown(Key k) const { return down_[idx(k)]; }
    bool keyHeld(Key k) const { return held_[idx(k)]; }
    bool pointerDown() const { return pointerDown_; }   // primary pointer went down this frame
    bool pointerUp() const { return pointerUp_; }       // primary pointer went up this frame
    bool pointerHeld() const { return pointerHeld_; }
    Vec2 pointerPosition() const { return pointerPos_; }
    Vec2 pointerDownPosition() const { return pointerDownPos_; }
    const std::string& text() const { return text_; }   // UTF-8 typed this frame
    bool padButtonDown(PadButton b) const { return padDown_[idx(b)]; }
    bool padButtonHeld(PadButton b) const { return padHeld_[idx(b)]; }

    // Feeding. A press while already held is ignored: holding gives one press.
    void pressKey(Key k);
    void releaseKey(Key k);
    void pressPointer(Vec2 pos);
    void releasePointer(Vec2 pos);
    void movePointer(Vec2 pos) { pointerPos_ = pos; }
    void typeText(const std::string& utf8) { text_ += utf8; }
    void pressPadButton(PadButton b);
    void releasePadButton(PadButton b) { padHeld_[idx(b)] = false; }

private:
    static size_t idx(Key k) { return static_cast<size_t>(k); }
    static size_t idx(PadButton b) { return static_cast<size_t>(b); }
    std::array<bool, static_cast<size_t>(Key::Count)> down_{}, held_{};
    std::array<bool, static_cast<size_t>(PadButton::Count)> padDown_{}, padHeld_{};
    bool pointerDown_ = false, pointerUp_ = false, pointerHeld_ = false;
    Vec2 pointerPos_{}, pointerDownPos_{};
    std::string text_;
};

}  // namespace engine
