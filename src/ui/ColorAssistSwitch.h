#pragma once
// The colour-assist switch on the title, beside the sound switch. Owns the stored flag
// ("ColorAssist": 1 on, 0 off, default 0) and applies it to every mark at each scene start,
// before the road's chunks first paint.
#include <vector>

#include "engine/render/Texture.h"
#include "engine/ui/Button.h"

namespace vantrel {

class ColorAssistSwitch : public engine::ComponentT<ColorAssistSwitch> {
public:
    engine::Ref<engine::Button> assistBtn;  // its own Image shows the state
    std::vector<engine::Sprite> icons;      // 0: assist on, 1: assist off
    int assistOn = 0;                       // 1 on, 0 off

    void onAssistBtn();
    void apply();

    // After the player (which the marks' owners read) and before the chunks' first build.
    int executionOrder() const override { return -50; }
    void start() override;
    void remapRefs(const engine::CloneMap& map) override { map.remap(assistBtn); }
};

}  // namespace vantrel
