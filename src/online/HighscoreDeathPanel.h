#pragma once
#include "src/online/TopFivePanel.h"

namespace vantrel {

// The top five shown two seconds after each death; its background button and its close button
// close it. The close button is where a keyboard or a controller lands on it.
class HighscoreDeathPanel : public TopFivePanel<HighscoreDeathPanel> {
public:
    engine::Ref<engine::Button> closeBtn;

    void bindOwnButtons() { bindClose(closeBtn); }
    void remapRefs(const engine::CloneMap& map) override {
        TopFivePanel<HighscoreDeathPanel>::remapRefs(map);
        map.remap(closeBtn);
    }
};

}  // namespace vantrel
