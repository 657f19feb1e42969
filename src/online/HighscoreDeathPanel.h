#pragma once
#include "src/online/TopFivePanel.h"

namespace vantrel {

// The top five shown two seconds after each death; its background button closes it.
class HighscoreDeathPanel : public TopFivePanel<HighscoreDeathPanel> {};

}  // namespace vantrel
