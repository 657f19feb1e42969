#pragma once
// The top five shown after each death. For now it only shows its visual root; the list arrives
// with the score board.
#include "src/ui/IState.h"

namespace vantrel {

class HighscoreDeathPanel : public IState<HighscoreDeathPanel> {
public:
    void ShowPanel() {
        if (guiMain) guiMain->setActive(true);
    }
    void HidePanel() {
        if (guiMain) guiMain->setActive(false);
    }
};

}  // namespace vantrel
