#pragma once
// A one-line text input. A click focuses it (and unfocuses any other); typed text goes in at
// the caret; Backspace deletes before the caret. onValueChanged fires on every change of the
// text, with the new text; onEndEdit fires once on Enter or when focus is lost, with the text.
// The text shows on one line inside its label's rect: the field makes its label a fitted line
// (shrunk down to the label's minFontSize, then cut with "…"); while the field is being edited
// nothing is cut, and a line still too long shows the part around the caret, so the end of
// what is typed stays in view.
#include <string>

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/scene/Component.h"

namespace engine {

class Text;

class InputField : public ComponentT<InputField> {
public:
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;
    Ref<Text> textComponent;   // shows the text (a child label), fitted to one line
    Ref<Text> placeholder;     // shown while the text is empty
    int characterLimit = 0;    // 0: no limit (counted in UTF-8 code points)
    bool interactable = true;

    const std::string& text() const { return text_; }
    void setText(const std::string& t);  // raises onValueChanged when it changes
    bool isFocused() const { return focused_; }
    void focus();
    void unfocus();                      // raises onEndEdit when it was focused
    size_t caret() const { return caret_; }

    void awake() override;
    void update() override;              // shows the text, the caret and the placeholder
    void onDisable() override;
    void remapRefs(const CloneMap& map) override;

private:
    friend class UISystem;
    void handleTyping(const std::string& utf8);
    void handleBackspace();
    void handleDelete();
    void moveCaret(int codePoints);  // Left/Right; a large count goes to an end
    // Puts the text on its label and shows or hides the placeholder. Done on every change as
    // well as in update: typing arrives after the updates and is drawn in the same frame.
    void showText();
    std::string text_;
    size_t caret_ = 0;  // byte offset at a code point boundary
    bool focused_ = false;
};

}  // namespace engine
