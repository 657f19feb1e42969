#include "scenes/Assets.h"
#include "scenes/Builders.h"
#include "scenes/ColorMarks.h"
#include "scenes/SceneKit.h"
#include "src/ui/TitleMenuPanel.h"

namespace vantrel::scenekit {

namespace {

// A switch whose own image is its icon (it shows the switch's state) on a round backing like
// the rank and avatar buttons. The icon takes the presses of the whole backing.
engine::Button& roundSwitch(Scene& scene, const std::string& name, GameObject& gui, const std::string& art,
                            const Place& place, Vec2 iconSize, const SceneValues::UiColors& c) {
    image(uiObject(scene, name + "Back", gui, place), "sprites/button_round.png", c.paper, false);
    Place iconPlace = place;
    iconPlace.size = iconSize;
    auto& b = button(scene, name, gui, art, c.ink, iconPlace);
    b.gameObject().getComponent<engine::Image>()->hitMargin = (place.size.x - iconSize.x) / 2;
    return b;
}

}  // namespace

void buildTitle(Scene& scene, const SceneValues& v, GameObject& canvas) {
    const auto& ui = v.ui.title;
    const auto& c = v.ui.colors;
    GameObject& title = stretched(scene, "TitleMenu", canvas);
    GameObject& gui = stretched(scene, "TitleGui", title);
    image(uiObject(scene, "Logo", gui, ui.logo), "sprites/title.png", Color::white(), false);
    auto& tap = button(scene, "taptoplay", gui, "sprites/button.png", v.roadColor[0], ui.play);
    label(scene, "Label", tap.gameObject(), "TAP TO PLAY", Color::white(), ui.playLabel).bold = true;
    auto& music = roundSwitch(scene, "musicBtn", gui, "sprites/icon_sound_on.png", ui.music, ui.iconSize, c);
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
    auto& assist = roundSwitch(scene, "assistBtn", gui, "sprites/icon_assist_off.png", ui.assist, ui.iconSize, c);
    addColorAssistSwitch(title, assist);
    // Enter, space and a controller's south button play; the title closes with nothing.
    screen(gui, &tap);
}

}  // namespace vantrel::scenekit
