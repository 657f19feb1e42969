#pragma once
// The avatar store. For now it only shows and hides its visual root on the panel stack.
#include "src/ui/IState.h"

namespace vantrel {

class StorePanel : public IState<StorePanel> {};

}  // namespace vantrel
