#pragma once
// Colour-assist marks: one shape per road colour, drawn over tiles, pickups and the bird so a
// player who cannot tell two road colours apart still tells their shapes apart. White with a
// thick ink rim: the white reads on every road colour, the rim on the lightest (orange) and
// on the sky. Never tinted. The four shapes differ in outline, not only in turn: the pairs
// that come closest in colour (vermillion and orange, blue and green) get the most different
// shapes, and the square and the diamond go to blue and orange, which nobody confuses.
#include "tools/art/Canvas.h"

namespace art {

// The shapes, in a 96 x 96 box.
Sdf markCircle();
Sdf markSquare();
Sdf markTriangle();
Sdf markDiamond();
// A mark's sprite: the shape in white, its ink rim and a faint shadow.
Canvas drawMark(const Sdf& shape);

// The title's switch: the four marks in a square, white for the UI to tint like every icon;
// "off" crosses them out the way the sound icon crosses out its waves.
Canvas iconAssistOn();
Canvas iconAssistOff();

}  // namespace art
