#pragma once
// Advertising pictures, never tinted.
//
// The test ads are what the desktop stand-in of the ad network shows: placeholder pictures on a
// striped test card, so nobody mistakes them for a real ad (the stand-in writes "Test Ad" on
// them). The house ad is the score server's own popup.
#include "tools/art/Catalogue.h"

namespace art {

Canvas drawAdBanner();        // 960 x 150: the 320 x 50 banner at three pixels a unit
Canvas drawAdInterstitial();  // 960 x 1600
// 600 x 300: the title and the bird over the sky, a strip of road in the four colours and a
// play button, so the popup says what it opens at a glance. Made of the catalogue's sprites.
Canvas drawHouseAd(const Catalogue& art);

}  // namespace art
