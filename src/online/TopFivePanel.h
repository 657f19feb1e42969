#pragma once
// The online top five, shown over the title or after a death without going through the panel
// stack. For now it only shows and hides its visual root; the list arrives with the score board.
#include "src/ui/IState.h"

namespace vantrel {

template <class T>
class TopFivePanel : public IState<T> {
public:
    void ShowPanel() {
        if (this->guiMain) this->guiMain->setActive(true);
    }
    void HidePanel() {
        if (this->guiMain) this->guiMain->setActive(false);
    }
};

}  // namespace vantrel
