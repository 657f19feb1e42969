#pragma once
// What tests may see of the audio module beyond its public calls: whether a device or SDL's
// audio subsystem is up, and which mixer channel a source owns.
#include "engine/audio/Audio.h"

namespace engine {

struct AudioProbe {
    static bool deviceOpen();        // the mixer has an open device
    static bool audioSubsystemUp();  // SDL's audio subsystem is initialised
    static int channel(const AudioSource& s) { return s.channel_; }
};

}  // namespace engine
