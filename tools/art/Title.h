#pragma once
// The title (900 x 300): "VANTREL" in dark navy rounded strokes with a cream outline and a soft
// shadow, and the bird, in the game's blue, perched on the T. Not tinted.
#include "tools/art/Characters.h"

namespace art {

Canvas drawTitle(const Layers& theBird);

}  // namespace art
