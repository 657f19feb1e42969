#pragma once
// The share facility the game-over panel calls: hands the rarity line and the death screenshot
// ("Vantrel.png" in the data folder, written by ScreenshotNow) to the platform's share sheet,
// and shows the sheet's notice on `toast` for as long as the sheet asks (2.5 s of game time).
// Put the toast label on an object of its own: this component hides it again in update().
#include <string>

#include "engine/scene/Component.h"
#include "engine/ui/Graphic.h"

namespace vantrel {

class NativeShare : public engine::ComponentT<NativeShare> {
public:
    engine::Ref<engine::Text> toast;  // optional; activated with the notice, hidden after it

    void ShareScreenshotWithText(const std::string& text);

    void update() override;
    void remapRefs(const engine::CloneMap& map) override { map.remap(toast); }

private:
    double hideAt_ = -1;  // game time the toast goes away; negative while none shows
};

}  // namespace vantrel
