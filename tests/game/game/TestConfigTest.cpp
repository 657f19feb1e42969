/*
 * Tests the tuning panel, whose text fields change the player's speed and jump power and the
 * clock's time scale while the game runs. The fixture builds the panel and its fields by hand and
 * runs one frame so the component can attach its listeners. Tests then type text and fire the
 * end-of-edit event, and read the value it should have reached. Text that does not parse must
 * leave the previous value in place, so each rejection is checked against the last accepted
 * number.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/scene/GameObject.h"
#include "engine/ui/InputField.h"
#include "src/game/ColorPlayer.h"
#include "src/game/GameContainer.h"
#include "src/game/TestConfig.h"
#include "tests/support/EngineFixture.h"

using vantrel::ColorPlayer;
using vantrel::GameContainer;
using vantrel::TestConfig;

namespace {

// A tuning panel over a bare player. The player's object stays inactive, so only the values
// the panel writes change on it.
class TestConfigPanel : public testsupport::EngineTest {
protected:
    TestConfigPanel() {
        auto& playerObj = scene().createObject("Player");
        playerObj.setActive(false);
        player_ = &playerObj.addComponent<ColorPlayer>();
        // Known starting values, so a test can tell an untouched player from a changed one.
        player_->speed = 8;
        player_->jumpPower = 20;
        GameContainer::player = engine::Ref<ColorPlayer>(player_);

        auto& host = scene().createObject("Tuning");
        config_ = &host.addComponent<TestConfig>();
        auto& panel = scene().createObject("Panel", &host);
        speed_ = &scene().createObject("Speed", &panel).addComponent<engine::InputField>();
        jump_ = &scene().createObject("Jump", &panel).addComponent<engine::InputField>();
        scale_ = &scene().createObject("Scale", &panel).addComponent<engine::InputField>();
        // The references must be set before the frame at the end, because the component's start()
        // runs there and binds only the fields it has been given.
        config_->speedIn = engine::Ref<engine::InputField>(speed_);
        config_->jumpIn = engine::Ref<engine::InputField>(jump_);
        config_->timeScale = engine::Ref<engine::InputField>(scale_);
        config_->panel = engine::Ref<engine::GameObject>(&panel);
        frames(1);
    }
    ~TestConfigPanel() override {
        eng().time().timeScale = 1;
        // The reference is static and outlives this fixture, so it is cleared before another test
        // can find a player that has gone.
        GameContainer::player.reset();
    }

    // Leaves a field with `text` typed in it: the end-of-edit event carries the same text.
    static void endEdit(engine::InputField& field, const std::string& text) {
        field.setText(text);
        field.onEndEdit.invoke(text);
    }
    void pressF2() {
        // The hook stays registered and runs on every later frame, so its own flag limits it to
        // one press. The lambda is mutable because it changes that captured flag.
        eng().addFrameHook([once = true](engine::Engine& e) mutable {
            if (!once) return;
            once = false;
            e.input().pressKey(engine::Key::F2);
            e.input().releaseKey(engine::Key::F2);
        });
        frames(1);
    }

    ColorPlayer* player_ = nullptr;
    TestConfig* config_ = nullptr;
    engine::InputField* speed_ = nullptr;
    engine::InputField* jump_ = nullptr;
    engine::InputField* scale_ = nullptr;
};

}  // namespace

TEST_F(TestConfigPanel, LeavingTheSpeedFieldSetsTheRunSpeed) {
    endEdit(*speed_, "12.5");
    EXPECT_FLOAT_EQ(player_->speed, 12.5f);
    // Spaces around a number and a negative sign are both accepted.
    endEdit(*speed_, " -3 ");
    EXPECT_FLOAT_EQ(player_->speed, -3.0f);
    // Each entry fails in its own way: no digits, a decimal comma, a value beyond a float,
    // non-finite words, a trailing letter and hexadecimal. The speed has to stay at the -3
    // accepted above.
    for (const char* bad : {"", "abc", "12,5", "1e99", "inf", "nan", "12.5x", "0x10"}) {
        endEdit(*speed_, bad);
        EXPECT_FLOAT_EQ(player_->speed, -3.0f) << bad;
    }
}

TEST_F(TestConfigPanel, JumpPowerTakesOnlyWhole32BitNumbers) {
    endEdit(*jump_, "+25");
    EXPECT_EQ(player_->jumpPower, 25);
    // 2147483648 is one more than the largest 32-bit integer, so it is refused rather than wrapped
    // to a negative number.
    for (const char* bad : {"3.5", "abc", "", "  ", "1e99", "2147483648", "7 7"}) {
        endEdit(*jump_, bad);
        EXPECT_EQ(player_->jumpPower, 25) << bad;
    }
    endEdit(*jump_, "-2147483648");
    // Written as a subtraction because 2147483648 does not fit a 32-bit int as a literal, so
    // putting a minus before it would not give an int.
    EXPECT_EQ(player_->jumpPower, -2147483647 - 1);
}

TEST_F(TestConfigPanel, EndOfEditReadsTheFieldsCurrentText) {
    speed_->setText("9.25");
    // The event carries a different text from the field on purpose: 9.25 must win over 99.
    speed_->onEndEdit.invoke("99");
    EXPECT_FLOAT_EQ(player_->speed, 9.25f);
    jump_->setText("31");
    jump_->onEndEdit.invoke("not this");
    EXPECT_EQ(player_->jumpPower, 31);
}

TEST_F(TestConfigPanel, TimeScaleIsBoundByTheSceneAndStopsOrRestartsTheClock) {
    endEdit(*scale_, "0");
    EXPECT_FLOAT_EQ(eng().time().timeScale, 1.0f) << "start() leaves the time scale field alone";

    // This field needs an explicit binding, and the same "0" that had no effect above now stops
    // the clock.
    TestConfig::bindTimeScale(*scale_, *config_);
    endEdit(*scale_, "0");
    EXPECT_FLOAT_EQ(eng().time().timeScale, 0.0f);
    const double t = eng().time().time;
    // Frames still run at scale 0, but the game time must not advance by even a fraction.
    frames(5);
    EXPECT_DOUBLE_EQ(eng().time().time, t);
    // A negative scale is refused like unreadable text, so the clock stays stopped until a valid 1
    // arrives.
    for (const char* bad : {"-1", "fast", "1e99"}) {
        endEdit(*scale_, bad);
        EXPECT_FLOAT_EQ(eng().time().timeScale, 0.0f) << bad;
    }
    endEdit(*scale_, "1");
    EXPECT_FLOAT_EQ(eng().time().timeScale, 1.0f);
    frames(5);
    EXPECT_GT(eng().time().time, t);
}

TEST_F(TestConfigPanel, PanelStartsHiddenAndF2TogglesIt) {
    engine::GameObject& panel = *config_->panel;
    // The fixture's first frame has already hidden the panel.
    EXPECT_FALSE(panel.activeSelf());
    pressF2();
    EXPECT_TRUE(panel.activeSelf());
    frames(3);
    EXPECT_TRUE(panel.activeSelf()) << "only a press toggles";
    pressF2();
    EXPECT_FALSE(panel.activeSelf());
}

TEST_F(TestConfigPanel, NoPlayerOrAGoneComponentChangesNothing) {
    GameContainer::player.reset();
    endEdit(*speed_, "5");
    // With no player to write to, the edit is dropped and the speed keeps the 8 from the fixture.
    EXPECT_FLOAT_EQ(player_->speed, 8.0f);
    GameContainer::player = engine::Ref<ColorPlayer>(player_);

    // A second panel over the same fields, destroyed while the fields live on.
    auto& other = scene().createObject("OtherTuning");
    auto& second = other.addComponent<TestConfig>();
    second.speedIn = engine::Ref<engine::InputField>(speed_);
    // The second panel attaches its listener in this frame, which gives the speed field two.
    frames(1);
    EXPECT_EQ(speed_->onEndEdit.listenerCount(), 2u);
    scene().destroyImmediate(other);
    EXPECT_EQ(speed_->onEndEdit.listenerCount(), 1u) << "its listener went with it";
    // The first panel's listener must still work after the other one has been removed.
    endEdit(*speed_, "6.5");
    EXPECT_FLOAT_EQ(player_->speed, 6.5f);
}
