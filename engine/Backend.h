#pragma once
// Everything the engine needs from the machine, as one bundle: the desktop backend's
// (engine/desktop) or the null twins that headless runs and tests use (engine/null).
#include <memory>

#include "engine/audio/AudioDevice.h"
#include "engine/platform/Platform.h"
#include "engine/platform/UrlOpener.h"

namespace engine {

struct Backend {
    std::unique_ptr<Platform> platform;
    std::unique_ptr<AudioDevice> audio;
    std::unique_ptr<Clipboard> clipboard;
    UrlLauncher urlLauncher;
};

}  // namespace engine
