#pragma once
// The UI's icons and pieces: white on transparent, for the UI to tint, unless noted.
#include "tools/art/Canvas.h"

namespace art {

// A 160 x 160 icon, white wherever `s` is inside.
Canvas iconCanvas(const Sdf& s);

Canvas drawLock();  // not tinted: dark slate with a light rim, over a locked avatar
Canvas iconSoundOn();
Canvas iconSoundOff();
Canvas iconRank();
Canvas iconProfile();
Canvas iconPlay();
Canvas iconRetry();
Canvas iconShare();
Canvas iconRate();
Canvas iconBack();
Canvas iconClose();
Canvas drawButton();       // 480 x 160, raised
Canvas drawButtonRound();  // 200 x 200, raised
Canvas drawPanel();        // 960 x 1280, plain

}  // namespace art
