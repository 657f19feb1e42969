// The desktop's stand-in ad network, as the settings ask, with the art tool's pictures: what the
// application runs, and what anything that must play exactly as it does (the bench's bot
// scripts) installs too.
#pragma once

namespace vantrel {

// Installs it as the ad SDK. The ad unit ids are vetted now, so a malformed one is named once,
// at start.
void useDesktopAds();

}  // namespace vantrel
