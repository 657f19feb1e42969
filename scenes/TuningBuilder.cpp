/*
 * Builds a small panel for editing run speed, jump power and time scale. Three captioned input
 * fields are made first, filled with the player's configured speed and jump power and a time scale
 * of 1. They are then handed by reference, with the panel, to a TestConfig component, and the
 * time-scale field is bound to it once those references are set.
 */
#include <string>

#include "engine/ui/InputField.h"
#include "scenes/Builders.h"
#include "scenes/SceneKit.h"
#include "src/game/TestConfig.h"

namespace vantrel::scenekit {

namespace {

// A value as a designer would type it: no trailing zeros, no lone point.
std::string shortNumber(float v) {
    std::string t = std::to_string(v);
    // std::to_string gives six decimals, so 7.5 arrives as 7.500000 and leaves as 7.5. The point
    // ends the stripping, so 100.000000 becomes "100." here and 100 on the next line, with its own
    // zeros kept.
    t.erase(t.find_last_not_of('0') + 1);
    if (!t.empty() && t.back() == '.') t.pop_back();
    return t;
}

engine::InputField& field(Scene& scene, const SceneValues& v, GameObject& panel, const std::string& name,
                          const std::string& caption, const std::string& value, float y) {
    const auto& ui = v.ui.tuning;
    const auto& c = v.ui.colors;
    label(scene, name + "Label", panel, caption, c.ink, atY(ui.label, y)).alignment = engine::TextAlign::MiddleLeft;
    // The box takes the same y as its caption, which keeps the two on one row.
    GameObject& box = uiObject(scene, name, panel, atY(ui.inputField, y));
    image(box, "", c.inputField);
    auto& text = label(scene, "Text", box, value, c.ink, ui.text);
    auto& hint = label(scene, "Placeholder", box, "", c.placeholder, ui.placeholder);
    auto& input = box.addComponent<engine::InputField>();
    input.textComponent = Ref<engine::Text>(&text);
    input.placeholder = Ref<engine::Text>(&hint);
    input.setText(value);
    return input;
}

}  // namespace

void buildTuning(Scene& scene, const SceneValues& v, GameObject& canvas) {
    const auto& ui = v.ui.tuning;
    const auto& rows = ui.rows;
    GameObject& tuning = stretched(scene, "TestConfig", canvas);
    GameObject& panel = uiObject(scene, "TuningPanel", tuning, ui.panel);
    image(panel, "sprites/panel.png", ui.panelColor);
    label(scene, "Title", panel, "TUNING", v.ui.colors.ink, ui.title).bold = true;
    auto& speedIn = field(scene, v, panel, "SpeedIn", "Run speed", shortNumber(v.player.speed), rows[0]);
    auto& jumpIn = field(scene, v, panel, "JumpIn", "Jump power", std::to_string(v.player.jumpPower), rows[1]);
    auto& scaleIn = field(scene, v, panel, "TimeScaleIn", "Time scale", "1", rows[2]);
    // The component sits on the root and not on the panel, so hiding the panel does not deactivate
    // the object that carries it.
    auto& tuner = tuning.addComponent<TestConfig>();
    tuner.speedIn = Ref<engine::InputField>(&speedIn);
    tuner.jumpIn = Ref<engine::InputField>(&jumpIn);
    tuner.timeScale = Ref<engine::InputField>(&scaleIn);
    tuner.panel = Ref<GameObject>(&panel);
    TestConfig::bindTimeScale(scaleIn, tuner);
    // Back hides it, last of all; it never takes the focus, so space still jumps while it shows.
    screen(panel, nullptr, backOrder::kTuning);
}

}  // namespace vantrel::scenekit
