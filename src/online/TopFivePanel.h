#pragma once
// The online top five: the server's list in five rows, the player's own best and a field for
// the player's name, stored on every keystroke. Two panels share this: one opened from the
// title, one two seconds after each death. Both are shown and hidden through their visual
// root, outside the panel stack. The list is fetched at start and on every opening; every
// failure to fill it is one "HighScore Error: " line, and rows not yet filled keep their text.
#include <string>
#include <vector>

#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/UIScreen.h"
#include "src/online/HighscoreItem.h"
#include "src/online/Messages.h"
#include "src/online/Parsed.h"
#include "src/online/ScoreMessages.h"
#include "src/ui/IState.h"

namespace vantrel {

namespace topfive {
// What both panels do, apart from their class-wide instance.
// The list is read off the frame; `onReply` gets it on the main loop.
void fetch(engine::Text& score, std::function<void(const Parsed<HighscoreResponseMessage>&)> onReply);
void fill(std::vector<engine::Ref<HighscoreItem>>& rows, const Parsed<HighscoreResponseMessage>& recMess);
void bindName(engine::InputField& field);
}  // namespace topfive

template <class T>
class TopFivePanel : public IState<T> {
public:
    std::vector<engine::Ref<HighscoreItem>> scoreList;
    engine::Ref<engine::Button> bgBtn;
    engine::Ref<engine::InputField> playerName;
    engine::Ref<engine::Text> score;

    void ShowPanel() {
        GetHighScore();
        this->setGui(true);
    }

    void onSuspend() override { this->setGui(false); }
    void onResume() override { ShowPanel(); }
    void onEnter() override { ShowPanel(); }
    void onExit() override { this->setGui(false); }

    void start() override {
        GetHighScore();
        bindClose(bgBtn);
        static_cast<T*>(this)->bindOwnButtons();
        topfive::bindName(*playerName);
        // Back closes it too, as its close button does.
        if (auto* screen = this->guiMain ? this->guiMain->template getComponent<engine::UIScreen>() : nullptr) {
            engine::Ref<T> me(static_cast<T*>(this));
            screen->onBack.addListener([me] {
                if (T* t = me.tryGet()) t->onCloseBtn();
            });
        }
    }

    void remapRefs(const engine::CloneMap& map) override {
        IState<T>::remapRefs(map);
        for (auto& row : scoreList) map.remap(row);
        map.remap(bgBtn);
        map.remap(playerName);
        map.remap(score);
    }

protected:
    void bindOwnButtons() {}
    void bindClose(engine::Ref<engine::Button>& button) {
        engine::Ref<T> me(static_cast<T*>(this));
        button->onClick.addListener([me] {
            if (T* t = me.tryGet()) t->onCloseBtn();
        });
    }

private:
    void GetHighScore() {
        // The reply holds the panel through a handle: if the panel has gone, using it raises.
        engine::Ref<T> me(static_cast<T*>(this));
        topfive::fetch(*score, [me](const Parsed<HighscoreResponseMessage>& recMess) { me->onGetHighScore(recMess); });
    }
    void onGetHighScore(const Parsed<HighscoreResponseMessage>& recMess) { topfive::fill(scoreList, recMess); }
    void onCloseBtn() { this->setGui(false); }
};

}  // namespace vantrel
