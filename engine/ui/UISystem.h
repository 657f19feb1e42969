#pragma once
// Routes the primary pointer to buttons and input fields, types text into the focused field,
// moves the keyboard's and the controller's focus (all in the input phase, after the frame's
// updates: what a click or a key starts takes effect from the next frame), and draws every
// active canvas over the world through the RenderSystem.
//
// A press goes to the topmost raycast target under the pointer and to nothing under it. Keys:
// the arrows and the d-pad move the focus between the buttons (and input fields) of the
// focused screen (see UIScreen), to the nearest one that way; Enter, space and the south button
// press the focused button, or start editing the focused field; Escape and the east button are
// Back. While a field is edited it has every key, and Back only ends the edit. The focus ring
// shows from the first key or pad press that the UI acts on until the next pointer press.
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/ui/FocusRing.h"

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
    // Whether a press at the point goes to the UI (a raycast target or an input field is
    // there), so that nothing under the UI, the game included, should act on it.
    bool takesPressAt(Vec2 point) const;
    // Whether this frame's Enter, space and south button go to the UI: a field is being edited,
    // or a screen has the focus. Otherwise they are the game's.
    bool takesKeys() const;
    // The object whose button or field has the focus, or nullptr when no screen has it.
    GameObject* focusedObject() const;
    bool ringShown() const;
    void setFocusRing(const FocusRing::Style& style);

    // Every object shown under a canvas, in draw order (later ones on top): its rect, the area
    // where presses land on it (its rect grown by its graphics' hitMargin) and whether presses
    // stop at it.
    struct Shown {
        GameObject* object;
        Rect rect;
        Rect pressArea;
        bool takesPresses;
    };
    std::vector<Shown> shown() const;

    // Has the images that the UI under `root` draws (its Images' sprites and its RawImages'
    // textures, shown or not yet) made ready to draw on the engine's workers, so that showing
    // it later decodes and converts nothing on the frame (RenderSystem::prepareAhead).
    static void prepareAhead(const GameObject& root);
    // False while what prepareAhead(root) asked for is still being made (waited for instead
    // under JobQueue::Pickup::Wait, as RenderSystem::prepareFinished does).
    static bool prepareFinished(const GameObject& root);

    struct Impl;

private:
    friend class InputField;
    void fieldFocused(InputField& field);
    void fieldUnfocused(InputField& field);
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
