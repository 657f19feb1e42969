#pragma once
// Everything the engine needs from the machine, as one bundle: the desktop backend's
// (engine/desktop) or the null twins that headless runs and tests use (engine/null).
#include <memory>

#include "engine/audio/AudioDevice.h"
#include "engine/platform/Platform.h"
#include "engine/platform/UrlOpener.h"
#include "engine/task/JobQueue.h"

namespace engine {

struct Backend {
    std::unique_ptr<Platform> platform;
    std::unique_ptr<AudioDevice> audio;
    std::unique_ptr<Clipboard> clipboard;
    UrlLauncher urlLauncher;
    // A window's frames follow the clock and never wait for a worker; the null twins' fixed
    // frames wait where a job's value is picked up, so a seeded run repeats exactly.
    JobQueue::Pickup jobPickup = JobQueue::Pickup::Wait;
};

}  // namespace engine
