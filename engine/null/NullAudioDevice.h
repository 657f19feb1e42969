#pragma once
// The null sound device: it never opens, so every source is timed on the game clock.
#include "engine/audio/AudioDevice.h"

namespace engine {

class NullAudioDevice : public AudioDevice {
public:
    bool open() override { return false; }
    void close() override {}
    DecodedSound decode(const std::string&, std::string& why) override {
        why = "no sound device";
        return nullptr;
    }
    float seconds(const DecodedSound&) const override { return 0; }
    void reserveChannels(int) override {}
    bool play(int, const DecodedSound&, bool) override { return false; }
    void pause(int) override {}
    void resume(int) override {}
    void halt(int) override {}
    void setVolume(int, float) override {}
    bool playing(int) const override { return false; }
};

}  // namespace engine
