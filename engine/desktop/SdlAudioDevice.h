#pragma once
// The desktop's sound device: SDL_mixer on the default output, 44.1 kHz stereo.
#include <memory>

#include "engine/audio/AudioDevice.h"

namespace engine {

std::unique_ptr<AudioDevice> makeSdlAudioDevice();

}  // namespace engine
