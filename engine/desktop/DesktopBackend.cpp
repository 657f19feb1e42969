/*
 * Assembles the desktop services into one Backend. The window platform is made first, so that a
 * failure there returns nothing before audio or clipboard are set up.
 */
#include "engine/desktop/DesktopBackend.h"

#include "engine/desktop/DesktopLauncher.h"
#include "engine/desktop/SdlAudioDevice.h"
#include "engine/desktop/SdlClipboard.h"

namespace engine {

std::optional<Backend> desktopBackend(const WindowOptions& window) {
    Backend b;
    b.platform = makeWindowPlatform(window);
    if (!b.platform) return std::nullopt;
    b.audio = makeSdlAudioDevice();
    b.clipboard = makeSdlClipboard();
    b.urlLauncher = launchDetached;
    b.jobPickup = JobQueue::Pickup::WhenReady;
    return b;
}

}  // namespace engine
