#pragma once
// The share facility the game-over panel calls: hands the rarity line and the death screenshot
// ("Vantrel.png" in the data folder, written by ScreenshotNow) to the platform's share sheet,
// and shows the sheet's notice on `toast` for as long as the sheet asks (2.5 s of game time).
// Put the toast label on an object of its own, or in a box of its own (`toastBox`): this
// component shows and hides that object, and it must not be the object this component is on.
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Graphic.h"

namespace vantrel {

class NativeShare : public engine::ComponentT<NativeShare> {
public:
    engine::Ref<engine::Text> toast;  // optional; activated with the notice, hidden after it
    engine::Ref<engine::GameObject> toastBox;  // optional: shown and hidden instead of the label

    void ShareScreenshotWithText(const std::string& text);

    void update() override;
    void remapRefs(const engine::CloneMap& map) override {
        map.remap(toast);
        map.remap(toastBox);
    }

private:
    engine::GameObject* shownObject() const;
    double hideAt_ = -1;  // game time the toast goes away; negative while none shows
};

}  // namespace vantrel
