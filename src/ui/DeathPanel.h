#pragma once
// The game-over panel. For now it only shows its visual root when pushed; the best score, the
// rarity line, the delayed buttons and retry come with the full panel.
#include "src/ui/IState.h"

namespace vantrel {

class DeathPanel : public IState<DeathPanel> {};

}  // namespace vantrel
