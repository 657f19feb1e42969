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
    t.erase(t.find_last_not_of('0') + 1);
    if (!t.empty() && t.back() == '.') t.pop_back();
    return t;
}

json atRow(json place, float y) {
    place.at("at")[1] = y;
    return place;
}

engine::InputField& field(Scene& scene, const json& ui, GameObject& panel, const std::string& name,
                          const std::string& caption, const std::string& value, float y) {
    label(scene, name + "Label", panel, caption, kInk, atRow(ui.at("label"), y)).alignment = engine::TextAlign::MiddleLeft;
    GameObject& box = uiObject(scene, name, panel, atRow(ui.at("field"), y));
    image(box, "", Color(0.92f, 0.93f, 0.97f, 1));
    auto& text = label(scene, "Text", box, value, kInk, ui.at("text"));
    auto& hint = label(scene, "Placeholder", box, "", Color(0.5f, 0.5f, 0.6f, 1), ui.at("placeholder"));
    auto& input = box.addComponent<engine::InputField>();
    input.textComponent = Ref<engine::Text>(&text);
    input.placeholder = Ref<engine::Text>(&hint);
    input.setText(value);
    return input;
}

}  // namespace

void buildTuning(Scene& scene, const json& cfg, GameObject& canvas) {
    const json& ui = cfg.at("ui").at("tuning");
    const json& pc = cfg.at("player");
    const json& rows = ui.at("rows");
    GameObject& tuning = stretched(scene, "TestConfig", canvas);
    GameObject& panel = uiObject(scene, "TuningPanel", tuning, ui.at("panel"));
    image(panel, "sprites/panel.png", Color(1, 1, 1, 0.95f));
    label(scene, "Title", panel, "TUNING", kInk, ui.at("title")).bold = true;
    auto& speedIn = field(scene, ui, panel, "SpeedIn", "Run speed", shortNumber(pc.at("speed").get<float>()),
                          rows.at(0).get<float>());
    auto& jumpIn = field(scene, ui, panel, "JumpIn", "Jump power", std::to_string(pc.at("jumpPower").get<int>()),
                         rows.at(1).get<float>());
    auto& scaleIn = field(scene, ui, panel, "TimeScaleIn", "Time scale", "1", rows.at(2).get<float>());
    auto& tuner = tuning.addComponent<TestConfig>();
    tuner.speedIn = Ref<engine::InputField>(&speedIn);
    tuner.jumpIn = Ref<engine::InputField>(&jumpIn);
    tuner.timeScale = Ref<engine::InputField>(&scaleIn);
    tuner.panel = Ref<GameObject>(&panel);
    TestConfig::bindTimeScale(scaleIn, tuner);
}

}  // namespace vantrel::scenekit
