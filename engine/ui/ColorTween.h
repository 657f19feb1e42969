#pragma once
// Tweens a text label's colour from its colour at start to `to` over `duration` seconds of game
// time, then back, without end. Goes with its object.
#include "engine/core/Math.h"
#include "engine/scene/Component.h"

namespace engine {

class Text;

class ColorTween : public ComponentT<ColorTween> {
public:
    Color to = Color::white();
    float duration = 1;

    // Adds a tween to the label's object, starting from the label's current colour.
    static ColorTween& start(Text& label, Color to, float duration);

    void start() override;
    void update() override;
    Color from() const { return from_; }

private:
    Color from_;
    double startTime_ = 0;
    bool begun_ = false;
};

}  // namespace engine
