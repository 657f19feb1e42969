/*
 * Builds a fresh Backend on each call, which owns its null parts; the launcher returns false
 * whatever list it is given.
 */
#include "engine/null/NullBackend.h"

#include "engine/null/NullAudioDevice.h"
#include "engine/null/NullPlatform.h"

namespace engine {

Backend nullBackend() {
    Backend b;
    b.platform = std::make_unique<NullPlatform>();
    b.audio = std::make_unique<NullAudioDevice>();
    b.clipboard = std::make_unique<NullClipboard>();
    b.urlLauncher = [](const std::vector<std::string>&) { return false; };
    return b;
}

}  // namespace engine
