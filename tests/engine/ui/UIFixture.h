#pragma once
// A headless engine with the UI system and a canvas, plus pointer and keyboard gestures that
// arrive the way a platform delivers them: inside a frame, before the systems see input.
#include <functional>
#include <string>
#include <utility>

#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"
#include "tests/support/EngineFixture.h"

namespace testsupport {

class UITest : public EngineTest {
protected:
    UITest() {
        ui_ = &eng().addSystem(std::make_unique<engine::UISystem>(VANTREL_TEST_FONT_DIR "/DejaVuSans.ttf"));
        canvas_ = &scene().createObject("Canvas");
        canvas_->addComponent<engine::Canvas>();
        eng().addFrameHook([this](engine::Engine& e) {
            if (!pending_) return;
            auto f = std::move(pending_);
            pending_ = nullptr;
            f(e.input());
        });
    }

    // Runs one frame with `feed` giving that frame's input.
    void step(std::function<void(engine::Input&)> feed) {
        pending_ = std::move(feed);
        frames(1);
    }
    void press(engine::Vec2 p) { step([p](engine::Input& in) { in.pressPointer(p); }); }
    void release(engine::Vec2 p) { step([p](engine::Input& in) { in.releasePointer(p); }); }
    // A press and a release in the same frame, as automation taps.
    void tap(engine::Vec2 p) {
        step([p](engine::Input& in) {
            in.pressPointer(p);
            in.releasePointer(p);
        });
    }
    void type(const std::string& utf8) { step([utf8](engine::Input& in) { in.typeText(utf8); }); }
    void key(engine::Key k) {
        step([k](engine::Input& in) {
            in.pressKey(k);
            in.releaseKey(k);
        });
    }

    // An object under `parent` (the canvas by default) whose rect is `r` in frame pixels.
    engine::GameObject& element(const std::string& name, engine::Rect r, engine::GameObject* parent = nullptr) {
        auto& o = scene().createObject(name, parent ? parent : canvas_);
        o.addComponent<engine::RectTransform>().place({0, 0}, {r.x, r.y}, {r.w, r.h}, {0, 0});
        return o;
    }
    engine::Button& button(const std::string& name, engine::Rect r, int* clicks,
                           engine::GameObject* parent = nullptr) {
        auto& o = element(name, r, parent);
        o.addComponent<engine::Image>();
        auto& b = o.addComponent<engine::Button>();
        b.onClick.addListener([clicks] { ++*clicks; });
        return b;
    }

    engine::UISystem* ui_ = nullptr;
    engine::GameObject* canvas_ = nullptr;
    std::function<void(engine::Input&)> pending_;
};

}  // namespace testsupport
