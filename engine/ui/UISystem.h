#pragma once
// Routes the primary pointer to buttons and input fields, types text into the focused field (in
// the input phase, after the frame's updates: what a click starts takes effect from the next
// frame), and draws every active canvas over the world through the RenderSystem.
#include <memory>
#include <string>

#include "engine/Engine.h"

namespace engine {

class GameObject;
class InputField;

class UISystem : public System {
public:
    // `defaultFont`: the TTF file labels use until loadFont() gives another, loaded when the
    // first label is drawn.
    explicit UISystem(std::string defaultFont = {});
    ~UISystem() override;
    static UISystem* get();

    // The font every label uses (a TTF file); false with one log line when it cannot load.
    bool loadFont(const std::string& path);

    void inputPhase(Engine& engine) override;
    void renderPhase(Engine& engine) override;

    // The topmost active raycast target at a point (target pixels), or nullptr.
    GameObject* hitTest(Vec2 point) const;

    struct Impl;

private:
    friend class InputField;
    void fieldFocused(InputField& field);
    void fieldUnfocused(InputField& field);
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
