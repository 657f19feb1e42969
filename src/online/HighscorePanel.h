#pragma once
#include "src/online/TopFivePanel.h"

namespace vantrel {

// The top five opened from the title's rank button.
class HighscorePanel : public TopFivePanel<HighscorePanel> {};

}  // namespace vantrel
