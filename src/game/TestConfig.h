#pragma once
// The tuning panel: three input fields that write straight into the live player (run speed,
// jump power) and the engine's time scale while the game runs. F2 shows and hides the panel;
// Back (Escape) hides it too when the panel is a screen (engine/ui/UIScreen.h).
//
// Numbers are read in the C locale whatever the desktop's language: "12.5" is twelve and a
// half everywhere, and "12,5" is refused. Surrounding spaces are allowed; anything else left
// over, an empty text, a value out of range or not finite changes nothing (one log line).
//
// The component must not sit on `panel` itself: a hidden panel would stop its update, and
// with it the key that brings the panel back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/InputField.h"

namespace vantrel {

class TestConfig : public engine::ComponentT<TestConfig> {
public:
    engine::Ref<engine::InputField> speedIn;
    engine::Ref<engine::InputField> jumpIn;
    engine::Ref<engine::InputField> timeScale;  // bound by the scene (bindTimeScale), not by start()
    engine::Ref<engine::GameObject> panel;      // hidden at start; F2 toggles it

    void onChangeSpeed(std::string getSpeed);
    void onChangeJump(std::string getJump);
    void onChangeTimeScale(std::string getScale);

    // Sends the end-of-edit text of `field` to config.onChangeTimeScale, as the scene's own
    // binding does. Gives the listener id. The binding ends quietly if either goes away.
    static int bindTimeScale(engine::InputField& field, TestConfig& config);

    static std::optional<float> parseFloat(std::string_view text);
    static std::optional<int32_t> parseInt32(std::string_view text);

    // Subscribes speedIn and jumpIn: their end-of-edit passes the field's current text (not the
    // event's argument) to onChangeSpeed / onChangeJump. Hides the panel.
    void start() override;
    void update() override;
    void onDestroy() override;
    void remapRefs(const engine::CloneMap& map) override;

private:
    int speedListener_ = 0;
    int jumpListener_ = 0;
};

}  // namespace vantrel
