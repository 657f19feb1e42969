#include "src/ui/NativeShare.h"

#include "engine/Engine.h"
#include "engine/platform/DataDir.h"
#include "engine/platform/ShareSheet.h"
#include "engine/scene/GameObject.h"

namespace vantrel {

void NativeShare::ShareScreenshotWithText(const std::string& text) {
    // resolve(), not path(): sharing must not fail because the folder cannot be made; the sheet
    // then reports that no picture was saved.
    const std::string picture = (engine::DataDir::instance().resolve() / "Vantrel.png").string();
    auto& sheet = engine::ShareSheet::instance();
    sheet.share(text, picture);
    if (engine::Text* label = toast.tryGet()) {
        label->text = sheet.notice();
        shownObject()->setActive(true);
        hideAt_ = sheet.noticeUntil();
    }
}

engine::GameObject* NativeShare::shownObject() const {
    if (engine::GameObject* box = toastBox.tryGet()) return box;
    engine::Text* label = toast.tryGet();
    return label ? label->gameObjectPtr() : nullptr;
}

void NativeShare::update() {
    if (hideAt_ < 0 || engine::Engine::current().time().time < hideAt_) return;
    hideAt_ = -1;
    if (engine::GameObject* shown = shownObject()) shown->setActive(false);
}

}  // namespace vantrel
