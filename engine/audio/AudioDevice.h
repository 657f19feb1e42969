#pragma once
// The sound device behind the audio system: the desktop's mixer, or the null twin that never
// opens one. The system asks for a device once; while none is open every source is timed on
// the game clock instead of being voiced.
#include <memory>
#include <string>

namespace engine {

// Samples decoded for one opening of a device; freed by whoever made them, even after the
// device has closed.
using DecodedSound = std::shared_ptr<void>;

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // Opens the device. False (with one log line when something was there to fail) leaves the
    // system silent; a device is opened at most once.
    virtual bool open() = 0;
    virtual void close() = 0;

    // Samples laid out for the open device, or nullptr with `why` set.
    virtual DecodedSound decode(const std::string& path, std::string& why) = 0;
    virtual float seconds(const DecodedSound& sound) const = 0;

    // Channels are numbered from 0; the system asks for enough before it uses one.
    virtual void reserveChannels(int count) = 0;
    virtual bool play(int channel, const DecodedSound& sound, bool loop) = 0;
    virtual void pause(int channel) = 0;
    virtual void resume(int channel) = 0;
    virtual void halt(int channel) = 0;  // -1: every channel
    virtual void setVolume(int channel, float volume) = 0;  // 0..1
    virtual bool playing(int channel) const = 0;
};

namespace audiodevice {

// Which opening of a device is current: 0 while none is open, a new number each time one opens.
// Clips keep samples converted for one opening and decode again when it has changed.
int generation();
// The open device, or nullptr.
AudioDevice* current();
void setCurrent(AudioDevice* device);

}  // namespace audiodevice

}  // namespace engine
