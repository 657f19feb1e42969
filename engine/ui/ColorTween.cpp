#include "engine/ui/ColorTween.h"

#include <cmath>

#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Graphic.h"

namespace engine {

ColorTween& ColorTween::start(Text& label, Color to, float duration) {
    // One tween drives a label: starting again restarts the one that is there.
    ColorTween* tw = label.gameObject().getComponent<ColorTween>();
    if (!tw) tw = &label.gameObject().addComponent<ColorTween>();
    tw->to = to;
    tw->duration = duration;
    // Begin now rather than at the component's start: the colour it leaves from is the one the
    // caller sees, and the first frame after this one already moves.
    tw->from_ = label.color;
    tw->startTime_ = label.scene().time().time;
    tw->begun_ = true;
    return *tw;
}

void ColorTween::start() {
    if (begun_) return;
    if (auto* label = gameObject().getComponent<Text>()) from_ = label->color;
    startTime_ = scene().time().time;
    begun_ = true;
}

void ColorTween::update() {
    Text* label = gameObject().getComponent<Text>();
    if (!label || !begun_) return;
    if (!(duration > 0)) {
        label->color = to;
        return;
    }
    const double d = duration;
    const double phase = std::fmod(scene().time().time - startTime_, 2 * d);
    // Ends are set exactly: lerp at 1 is not always bit-equal to its target.
    if (phase <= 0) {
        label->color = from_;
    } else if (phase < d) {
        label->color = Color::lerp(from_, to, static_cast<float>(phase / d));
    } else if (phase == d) {
        label->color = to;
    } else {
        label->color = Color::lerp(to, from_, static_cast<float>((phase - d) / d));
    }
}

}  // namespace engine
