/*
 * Keeps the colour-assist flag, its icon, the stored preference and the marks in step: start() and
 * each click settle the flag, then apply() pushes it to the other three.
 */
#include "src/ui/ColorAssistSwitch.h"

#include "engine/platform/Prefs.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Graphic.h"
#include "src/core/GameTypes.h"
#include "src/core/TagDefine.h"
#include "src/game/ColorMark.h"
#include "src/ui/UiBind.h"

namespace vantrel {

void ColorAssistSwitch::start() {
    bindClick(assistBtn, this, &ColorAssistSwitch::onAssistBtn);
    // Anything but 1 is off: a hand-edited or stale value never turns assist on by surprise.
    assistOn = engine::Prefs::instance().getInt(TagDefine::ColorAssist, 0) == 1 ? 1 : 0;
    apply();
}

void ColorAssistSwitch::onAssistBtn() {
    assistOn = assistOn == 1 ? 0 : 1;
    apply();
}

void ColorAssistSwitch::apply() {
    if (auto* icon = assistBtn->gameObject().getComponent<engine::Image>())
        icon->sprite = checkedAt(icons, assistOn == 1 ? 0 : 1);
    // Written at start too, so a stored 7, read as off, is replaced by 0.
    engine::Prefs::instance().setInt(TagDefine::ColorAssist, assistOn);
    ColorMark::applyAssist(assistOn == 1, gameObject().scene());
}

}  // namespace vantrel
