#pragma once
// The ten characters the player can be: 160 x 160, pivot at the centre, all facing right.
// Each is two layers drawn from the same geometry so they line up: the back (a silhouette in
// the tinted greys, which the game multiplies by the road colour) and the front (untinted
// details: eyes, beaks, marks), drawn over it.
#include <vector>

#include "tools/art/Canvas.h"

namespace art {

struct Layers {
    Canvas back{160, 160};
    Canvas front{160, 160};
};

// In avatar order: 0 is the bird the game starts with.
std::vector<Layers> drawCharacters();

// The character as the game shows it: the back tinted, the front over it.
Canvas composeAvatar(const Layers& l, Col tint);

}  // namespace art
