/*
 * Edits one line of UTF-8 text, with the caret kept as a byte offset. Each edit brings text, caret
 * and label up to date before raising onValueChanged, so a handler sees the finished state. Focus
 * belongs to one field in the scene at a time; gaining and losing it is reported to the UISystem,
 * and disabling the field ends its edit.
 */
#include "engine/ui/InputField.h"

#include <algorithm>

#include "engine/core/Utf8.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"

namespace engine {

void InputField::awake() {
    if (!gameObject().getComponent<RectTransform>()) gameObject().addComponent<RectTransform>();
}

void InputField::setText(const std::string& t) {
    std::string next = t;
    // The limit counts code points but the cut is in bytes: with a limit of 2, "é€a" keeps its
    // first 5 bytes.
    if (characterLimit > 0 && utf8::length(next) > static_cast<size_t>(characterLimit))
        next.resize(utf8::advance(next, 0, static_cast<size_t>(characterLimit)));
    // Compared after the cut, so a text that shortens to the present one raises nothing and leaves
    // the caret where it is.
    if (next == text_) return;
    text_ = std::move(next);
    caret_ = text_.size();
    showText();
    onValueChanged.invoke(text_);
}

void InputField::focus() {
    if (focused_ || !interactable || !isActiveAndEnabled()) return;
    // One field has the keyboard: the one that had it ends its edit first.
    for (InputField* other : scene().findObjectsOfType<InputField>())
        if (other != this && other->focused_) other->unfocus();
    if (!alive() || !isActiveAndEnabled()) return;  // an end-of-edit handler may have removed us
    focused_ = true;
    caret_ = text_.size();
    if (auto* ui = UISystem::get()) ui->fieldFocused(*this);
}

void InputField::unfocus() {
    if (!focused_) return;
    // Cleared before the calls below, so a handler that calls unfocus() again returns at once and
    // onEndEdit is not raised twice.
    focused_ = false;
    if (auto* ui = UISystem::get()) ui->fieldUnfocused(*this);
    onEndEdit.invoke(text_);
}

void InputField::handleTyping(const std::string& typed) {
    // focused_ is checked for each code point because an onValueChanged handler may end the edit;
    // the rest of the typed text is then dropped.
    for (size_t i = 0; i < typed.size() && focused_;) {
        const auto d = utf8::decode(typed, i);
        const std::string_view bytes(typed.data() + i, d.len);
        i += d.len;
        // One line of printable text: control characters and broken bytes are dropped.
        if (d.cp == 0xFFFD && d.len == 1) continue;
        if (d.cp < 0x20 || d.cp == 0x7F) continue;
        if (characterLimit > 0 && utf8::length(text_) >= static_cast<size_t>(characterLimit)) return;
        caret_ = std::min(caret_, text_.size());
        text_.insert(caret_, bytes);
        caret_ += bytes.size();
        showText();
        onValueChanged.invoke(text_);
    }
}

void InputField::handleBackspace() {
    caret_ = std::min(caret_, text_.size());
    if (caret_ == 0) return;
    const size_t from = utf8::prev(text_, caret_);
    text_.erase(from, caret_ - from);
    caret_ = from;
    showText();
    onValueChanged.invoke(text_);
}

void InputField::handleDelete() {
    caret_ = std::min(caret_, text_.size());
    if (caret_ >= text_.size()) return;
    text_.erase(caret_, utf8::next(text_, caret_) - caret_);
    showText();
    onValueChanged.invoke(text_);
}

void InputField::moveCaret(int codePoints) {
    caret_ = std::min(caret_, text_.size());
    // At most one of the loops moves the caret, and it stops at the end of the text: -5 from after
    // the second character takes two steps.
    for (; codePoints < 0 && caret_ > 0; ++codePoints) caret_ = utf8::prev(text_, caret_);
    for (; codePoints > 0 && caret_ < text_.size(); --codePoints) caret_ = utf8::next(text_, caret_);
}

// Repeated on update so that a label or placeholder assigned since the last edit also gets the
// current text.
void InputField::update() { showText(); }

void InputField::showText() {
    if (Text* label = textComponent.tryGet()) {
        label->wrap = false;
        label->fitLine = true;
        if (label->text != text_) label->text = text_;
    }
    if (Text* ph = placeholder.tryGet()) ph->hiddenByOwner_ = !text_.empty();
}

void InputField::onDisable() { unfocus(); }

void InputField::remapRefs(const CloneMap& map) {
    map.remap(textComponent);
    map.remap(placeholder);
}

}  // namespace engine
