#pragma once
// The real game scene in a headless engine, driven through the same input path as a player.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/Assemble.h"
#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/null/NullBackend.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/platform/DataDir.h"
#include "engine/platform/Prefs.h"
#include "engine/render/RenderSystem.h"
#include "scenes/Assets.h"
#include "scenes/GameScene.h"
#include "src/automation/ScriptRunner.h"
#include "src/core/TagDefine.h"
#include "src/game/ColorPlayer.h"
#include "src/game/GameContainer.h"
#include "src/road/GameManager.h"
#include "src/ui/StateMachine.h"
#include "tests/support/ScratchDir.h"

namespace testsupport {

// A headless engine with the game scene loaded, built as the application builds it.
inline std::unique_ptr<engine::Engine> gameEngine(bool render) {
    auto eng = std::make_unique<engine::Engine>();
    engine::assemble(*eng, engine::nullBackend(), vantrel::assets::fontPath()).render.setEnabled(render);
    vantrel::registerGameScene(*eng);
    eng->loadScene(vantrel::kGameSceneName);
    return eng;
}

class GameTest : public ::testing::Test {
protected:
    // Rendering stays off unless a test asks for it: the logic does not need pixels.
    explicit GameTest(bool render = false) {
        engine::Prefs::instance().openInMemory();
        engine::DataDir::instance().setOverride(data_.path);
        engine::Random::global().seed(1234);
        engine_ = gameEngine(render);
    }
    ~GameTest() override {
        engine_->scene().unload();
        engine_.reset();
        vantrel::GameContainer::player.reset();
        engine::DataDir::instance().setOverride(std::nullopt);
    }

    engine::Engine& eng() { return *engine_; }
    engine::Scene& scene() { return engine_->scene(); }
    void frames(int n) { engine_->runFrames(n); }
    vantrel::ColorPlayer& player() { return *vantrel::GameContainer::player; }
    vantrel::GameContainer& flow() { return vantrel::GameContainer::Instance(); }
    vantrel::GameManager& generator() { return vantrel::GameManager::Instance(); }
    engine::GameObject& object(const std::string& name) {
        engine::GameObject* o = scene().find(name);
        if (!o) throw std::runtime_error("no active object " + name);
        return *o;
    }

    // Presses and releases the pointer on a UI object during the next frame.
    void click(const std::string& name) {
        const std::string n = name;
        pending_ = [this, n](engine::Engine& e) { ASSERT_TRUE(vantrel::clickObject(e, n)) << n; };
        hookOnce();
    }
    void pressSpace() {
        pending_ = [](engine::Engine& e) {
            e.input().pressKey(engine::Key::Space);
            e.input().releaseKey(engine::Key::Space);
        };
        hookOnce();
    }
    void pressSouth() {
        pending_ = [](engine::Engine& e) {
            e.input().pressPadButton(engine::PadButton::South);
            e.input().releasePadButton(engine::PadButton::South);
        };
        hookOnce();
    }
    // Runs `f` in the input step of the next frame, then runs that frame.
    void atNextFrame(std::function<void(engine::Engine&)> f) {
        pending_ = std::move(f);
        hookOnce();
    }
    void startRun() {
        frames(1);
        click("taptoplay");
    }
    // Ends the run on a spike dropped onto the player (two frames: the contact, then the death).
    void die() {
        auto& spike = scene().createObject("TestSpike");
        spike.setTag(vantrel::TagDefine::Spike);
        spike.setPosition(player().gameObject().position());
        spike.addComponent<engine::BoxCollider2D>().setSize({0.5f, 0.5f});
        frames(2);
        ASSERT_TRUE(player().isDead);
    }

    ScratchDir data_{"game"};  // the data folder: the death capture lands here
    engine::LogCapture capture_;
    std::unique_ptr<engine::Engine> engine_;

private:
    void hookOnce() {
        if (!hooked_) {
            hooked_ = true;
            engine_->addFrameHook([this](engine::Engine& e) {
                if (pending_) {
                    auto f = std::move(pending_);
                    pending_ = nullptr;
                    f(e);
                }
            });
        }
        frames(1);
    }
    std::function<void(engine::Engine&)> pending_;
    bool hooked_ = false;
};

}  // namespace testsupport
