#pragma once
// The world sprites, at 100 px per world unit (the backdrop at 50): the road's tile, the spikes,
// the pickup with its glow, the particle, and the sky behind everything.
#include "tools/art/Canvas.h"

namespace art {

Canvas drawTile();    // tinted
Canvas drawSpike();   // not tinted
Canvas drawPickup();  // tinted
// A white dot `size` px across, solid to `solidRadius` and fading as (1 - t)^exponent to a
// transparent rim: the pickup's glow and the trail's particle.
Canvas radial(int size, float solidRadius, float exponent);
// 550 x 2000 at 50 px per unit. The design repeats every 500 px and is cropped to 550, so the
// 50 px strips at both ends are identical and panels overlap by one unit without a seam.
Canvas drawBackdrop();

}  // namespace art
