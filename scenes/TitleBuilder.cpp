#include "scenes/Assets.h"
#include "scenes/Builders.h"
#include "scenes/ColorMarks.h"
#include "scenes/SceneKit.h"
#include "src/ui/TitleMenuPanel.h"

namespace vantrel::scenekit {

void buildTitle(Scene& scene, const SceneValues& v, GameObject& canvas) {
    const auto& ui = v.ui.title;
    const auto& c = v.ui.colors;
    GameObject& title = stretched(scene, "TitleMenu", canvas);
    GameObject& gui = stretched(scene, "TitleGui", title);
    image(uiObject(scene, "Logo", gui, ui.logo), "sprites/title.png", Color::white(), false);
    auto& tap = button(scene, "taptoplay", gui, "sprites/button.png", v.roadColor[0], ui.play);
    label(scene, "Label", tap.gameObject(), "TAP TO PLAY", Color::white(), ui.playLabel).bold = true;
    auto& music = button(scene, "musicBtn", gui, "sprites/icon_sound_on.png", c.ink, ui.music);
    auto& rank = button(scene, "rankBtn", gui, "sprites/button_round.png", c.paper, ui.rank);
    icon(scene, rank.gameObject(), "sprites/icon_rank.png", c.ink, ui.iconSize);
    auto& profile = button(scene, "profileBtn", gui, "sprites/button_round.png", c.paper, ui.profile);
    icon(scene, profile.gameObject(), "sprites/icon_profile.png", c.ink, ui.iconSize);
    auto& menu = title.addComponent<TitleMenuPanel>();
    menu.guiMain = Ref<GameObject>(&gui);
    menu.taptoplay = Ref<engine::Button>(&tap);
    menu.musicBtn = Ref<engine::Button>(&music);
    menu.rankBtn = Ref<engine::Button>(&rank);
    menu.profileBtn = Ref<engine::Button>(&profile);
    menu.musicSprite = {assets::sprite("sprites/icon_sound_on.png"), assets::sprite("sprites/icon_sound_off.png")};
    // Beside the sound switch, a plain icon like it.
    auto& assist = button(scene, "assistBtn", gui, "sprites/icon_assist_off.png", c.ink, ui.assist);
    addColorAssistSwitch(title, assist);
}

}  // namespace vantrel::scenekit
