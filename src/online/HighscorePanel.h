#pragma once
#include "src/online/TopFivePanel.h"

namespace vantrel {

// The top five opened from the title's rank button; it also has a close button.
class HighscorePanel : public TopFivePanel<HighscorePanel> {
public:
    engine::Ref<engine::Button> closeBtn;

    void bindOwnButtons() { bindClose(closeBtn); }
    void remapRefs(const engine::CloneMap& map) override {
        TopFivePanel<HighscorePanel>::remapRefs(map);
        map.remap(closeBtn);
    }
};

}  // namespace vantrel
