/*
 * Turns typed text into live tuning values. start() subscribes the speed and jump fields, whose
 * handlers parse the text and, if it is valid, write it to the player found through GameContainer.
 * The time scale arrives through bindTimeScale and goes to the engine's clock. Listeners test
 * their handles on each call, so one whose field or component has gone does nothing.
 */
#include "src/game/TestConfig.h"

#include <charconv>
#include <cmath>

#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/ui/UIScreen.h"
#include "src/game/ColorPlayer.h"
#include "src/game/GameContainer.h"

namespace vantrel {

namespace {

std::string_view trimmed(std::string_view s) {
    constexpr std::string_view kBlank = " \t\n\r\f\v";
    const size_t b = s.find_first_not_of(kBlank);
    if (b == std::string_view::npos) return {};
    // Example: for " 12 " b is 1 and the last non-blank is at 2, so the length is 2 - 1 + 1 = 2.
    return s.substr(b, s.find_last_not_of(kBlank) - b + 1);
}

// from_chars takes a leading '-' but not '+'; the platform's parser takes both.
std::string_view withoutPlus(std::string_view s) {
    // A second sign keeps the plus in place, so from_chars refuses "+-5" instead of reading it as
    // -5.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
    return s;
}

// Hands `field`'s current text to a handler, as long as both are still there.
template <class Handler>
int subscribeCurrentText(engine::Ref<engine::InputField> field, engine::Ref<TestConfig> self, Handler handler) {
    return field->onEndEdit.addListener([field, self, handler](const std::string&) {
        engine::InputField* f = field.tryGet();
        TestConfig* config = self.tryGet();
        if (f && config) (config->*handler)(f->text());
    });
}

ColorPlayer* livePlayer() {
    ColorPlayer* p = GameContainer::player.tryGet();
    if (!p) engine::log("Tuning: no player to change");
    return p;
}

}  // namespace

std::optional<float> TestConfig::parseFloat(std::string_view text) {
    const std::string_view s = withoutPlus(trimmed(text));
    float value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    // The end test refuses leftovers: "12,5" stops at the comma after reading 12. The isfinite
    // test is needed because from_chars also accepts "inf" and "nan".
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<int32_t> TestConfig::parseInt32(std::string_view text) {
    const std::string_view s = withoutPlus(trimmed(text));
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 10);
    // "12.5" stops at the dot and is refused, not rounded; 2147483648 fails through ec because it
    // does not fit.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

void TestConfig::onChangeSpeed(std::string getSpeed) {
    const auto v = parseFloat(getSpeed);
    if (!v) {
        engine::log("Tuning: '" + getSpeed + "' is not a speed");
        return;
    }
    // Reaches the bird's velocity at its next update() in Play, which compares the velocity with
    // speed.
    if (ColorPlayer* p = livePlayer()) p->speed = *v;
}

void TestConfig::onChangeJump(std::string getJump) {
    const auto v = parseInt32(getJump);
    if (!v) {
        engine::log("Tuning: '" + getJump + "' is not a whole-number jump power");
        return;
    }
    // Read when a jump starts, so a jump already under way keeps its velocity.
    if (ColorPlayer* p = livePlayer()) p->jumpPower = *v;
}

void TestConfig::onChangeTimeScale(std::string getScale) {
    const auto v = parseFloat(getScale);
    // The game clock cannot run backwards: a negative scale is refused with the rest.
    if (!v || *v < 0) {
        engine::log("Tuning: '" + getScale + "' is not a time scale");
        return;
    }
    engine::Engine::current().time().timeScale = *v;
}

int TestConfig::bindTimeScale(engine::InputField& field, TestConfig& config) {
    engine::Ref<TestConfig> self(&config);
    // Passes on the event's own text, unlike subscribeCurrentText, which reads the field again.
    return field.onEndEdit.addListener([self](const std::string& text) {
        if (TestConfig* c = self.tryGet()) c->onChangeTimeScale(text);
    });
}

void TestConfig::start() {
    const engine::Ref<TestConfig> self(this);
    speedListener_ = jumpListener_ = 0;  // a copy brings the original's ids; they are not ours
    if (speedIn) speedListener_ = subscribeCurrentText(speedIn, self, &TestConfig::onChangeSpeed);
    if (jumpIn) jumpListener_ = subscribeCurrentText(jumpIn, self, &TestConfig::onChangeJump);
    // The panel is optional: without one, the fields bound above still work.
    if (!panel) return;
    panel->setActive(false);
    if (auto* screen = panel->getComponent<engine::UIScreen>())
        screen->onBack.addListener([self] {
            if (TestConfig* c = self.tryGet(); c && c->panel) c->panel->setActive(false);
        });
}

void TestConfig::update() {
    if (!panel || !engine::Engine::current().input().keyDown(engine::Key::F2)) return;
    panel->setActive(!panel->activeSelf());
}

void TestConfig::onDestroy() {
    // Before start() has run, the ids may be those copied from the original, and removing by them
    // could drop listeners that belong to it.
    if (!started()) return;
    if (speedListener_ != 0)
        if (auto* f = speedIn.tryGet()) f->onEndEdit.removeListener(speedListener_);
    if (jumpListener_ != 0)
        if (auto* f = jumpIn.tryGet()) f->onEndEdit.removeListener(jumpListener_);
    speedListener_ = jumpListener_ = 0;
}

void TestConfig::remapRefs(const engine::CloneMap& map) {
    map.remap(speedIn);
    map.remap(jumpIn);
    map.remap(timeScale);
    map.remap(panel);
}

}  // namespace vantrel
