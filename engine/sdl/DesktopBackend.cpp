/*
 * Bundles the window platform, audio, clipboard and detached URL launcher into one Backend, giving
 * nullopt before audio is touched when no platform is made.
 */
#include "engine/sdl/DesktopBackend.h"

#include "engine/sdl/DesktopLauncher.h"
#include "engine/sdl/SdlAudioDevice.h"
#include "engine/sdl/SdlClipboard.h"

namespace engine {

std::optional<Backend> desktopBackend(const WindowOptions& window) {
    Backend b;
    b.platform = makeWindowPlatform(window);
    if (!b.platform) return std::nullopt;
    b.audio = makeSdlAudioDevice();
    b.clipboard = makeSdlClipboard();
    b.urlLauncher = launchDetached;
    return b;
}

}  // namespace engine
