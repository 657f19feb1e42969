#pragma once
// The online top five opened from the title. For now it only shows its visual root; the list
// arrives with the score board.
#include "src/ui/IState.h"

namespace vantrel {

class HighscorePanel : public IState<HighscorePanel> {
public:
    void ShowPanel() {
        if (guiMain) guiMain->setActive(true);
    }
    void HidePanel() {
        if (guiMain) guiMain->setActive(false);
    }
};

}  // namespace vantrel
