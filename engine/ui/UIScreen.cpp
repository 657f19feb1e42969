/*
 * Passes both of a screen's focus references through the clone map.
 */
#include "engine/ui/UIScreen.h"

#include "engine/ui/Button.h"

namespace engine {

void UIScreen::remapRefs(const CloneMap& map) {
    map.remap(firstFocus);
    map.remap(lastFocus_);
}

}  // namespace engine
