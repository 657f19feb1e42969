#include "scenes/Assets.h"
#include "scenes/Builders.h"
#include "scenes/ColorMarks.h"
#include "scenes/SceneKit.h"
#include "src/ui/TitleMenuPanel.h"

namespace vantrel::scenekit {

void buildTitle(Scene& scene, const json& cfg, GameObject& canvas) {
    const json& ui = cfg.at("ui").at("title");
    const engine::Vec2 iconSize = toVec2(ui.at("iconSize"));
    GameObject& title = stretched(scene, "TitleMenu", canvas);
    GameObject& gui = stretched(scene, "TitleGui", title);
    image(uiObject(scene, "Logo", gui, ui.at("logo")), "sprites/title.png", Color::white(), false);
    auto& tap = button(scene, "taptoplay", gui, "sprites/button.png", roadColorOf(cfg, 0), ui.at("play"));
    label(scene, "Label", tap.gameObject(), "TAP TO PLAY", Color::white(), ui.at("playLabel")).bold = true;
    tap.padSubmit = true;  // a controller's south button plays, unless a panel covers the title
    auto& music = button(scene, "musicBtn", gui, "sprites/icon_sound_on.png", kInk, ui.at("music"));
    auto& rank = button(scene, "rankBtn", gui, "sprites/button_round.png", kPaper, ui.at("rank"));
    icon(scene, rank.gameObject(), "sprites/icon_rank.png", kInk, iconSize);
    auto& profile = button(scene, "profileBtn", gui, "sprites/button_round.png", kPaper, ui.at("profile"));
    icon(scene, profile.gameObject(), "sprites/icon_profile.png", kInk, iconSize);
    auto& menu = title.addComponent<TitleMenuPanel>();
    menu.guiMain = Ref<GameObject>(&gui);
    menu.taptoplay = Ref<engine::Button>(&tap);
    menu.musicBtn = Ref<engine::Button>(&music);
    menu.rankBtn = Ref<engine::Button>(&rank);
    menu.profileBtn = Ref<engine::Button>(&profile);
    menu.musicSprite = {assets::sprite("sprites/icon_sound_on.png"), assets::sprite("sprites/icon_sound_off.png")};
    // Beside the sound switch, a plain icon like it.
    auto& assist = button(scene, "assistBtn", gui, "sprites/icon_assist_off.png", kInk, ui.at("assist"));
    addColorAssistSwitch(title, assist);
}

}  // namespace vantrel::scenekit
