#pragma once
// Pictures for eyeballing the art, not assets.
#include "tools/art/Catalogue.h"

namespace art {

// A 1080 x 1920 portrait screen at about the game's scale (48 px per world unit): backdrop,
// tinted tiles, the bird in the four road colours, spikes, pickups and a few UI pieces, for
// judging readability.
Canvas drawPreview(const Catalogue& art);
// Contact sheet: every avatar untinted and tinted, then the small sprites, all at 1:1 on a
// mid-grey checker so white-on-transparent art is visible.
Canvas drawSheet(const Catalogue& art);
// A 2x close-up of the road pieces and a few characters over the sky colour, and each road
// colour's tile and pickup with its colour-assist mark.
Canvas drawCloseUp(const Catalogue& art);

}  // namespace art
