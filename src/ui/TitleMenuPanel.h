#pragma once
// The first panel after a scene load: tap to play, the sound switch, the online top five and
// the avatar store. Owns the stored sound flag and applies it through the game flow.
#include <vector>

#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "src/ui/IState.h"

namespace vantrel {

class TitleMenuPanel : public IState<TitleMenuPanel> {
public:
    engine::Ref<engine::Button> taptoplay;
    engine::Ref<engine::Button> musicBtn;
    engine::Ref<engine::Button> rankBtn;
    engine::Ref<engine::Button> profileBtn;
    std::vector<engine::Sprite> musicSprite;  // 0: sound on, 1: sound off
    int soundOff = 1;                          // 1 = sound on, -1 = off

    void onTap();
    void onMusicBtn();
    void checkSound();
    void onRankBtn();
    void onProfileBtn();

    void start() override;
    void remapRefs(const engine::CloneMap& map) override;
};

}  // namespace vantrel
