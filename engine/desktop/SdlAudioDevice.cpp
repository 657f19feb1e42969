/*
 * Opens the sound device, decodes files for it and plays them on mixer channels. A sound is
 * decoded into the format of the device that is open, so open() has to succeed before decode(),
 * and seconds() measures against that same format. Each sound carries its own deleter, and play()
 * only borrows it.
 */
#include "engine/desktop/SdlAudioDevice.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <string>

#include "engine/audio/AudioProbe.h"
#include "engine/core/Log.h"

namespace engine {

// Mix_QuerySpec returns how many times the device has been opened, so zero means closed.
bool AudioProbe::deviceOpen() { return Mix_QuerySpec(nullptr, nullptr, nullptr) != 0; }
bool AudioProbe::audioSubsystemUp() { return SDL_WasInit(SDL_INIT_AUDIO) != 0; }

namespace {

class SdlAudioDevice : public AudioDevice {
public:
    ~SdlAudioDevice() override { close(); }

    bool open() override {
        if (open_) return true;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            log(std::string("Audio: no sound device (") + SDL_GetError() + "), playing silently");
            return false;
        }
        Mix_Init(MIX_INIT_OGG);
        if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
            log(std::string("Audio: no sound device (") + Mix_GetError() + "), playing silently");
            // Undoes both earlier steps here, because open_ is still false and close() would do
            // nothing.
            Mix_Quit();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        open_ = true;
        return true;
    }

    void close() override {
        if (!open_) return;
        open_ = false;
        Mix_HaltChannel(-1);
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    DecodedSound decode(const std::string& path, std::string& why) override {
        SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
        if (!rw) {
            why = SDL_GetError();
            return nullptr;
        }
        // The 1 hands the stream over to the loader, which closes it even on failure, so rw is not
        // freed here.
        Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 1);
        if (!chunk) {
            why = Mix_GetError();
            return nullptr;
        }
        return DecodedSound(chunk, [](void* c) { Mix_FreeChunk(static_cast<Mix_Chunk*>(c)); });
    }

    // Seconds of sound in a buffer laid out for the device that is open now.
    float seconds(const DecodedSound& sound) const override {
        int freq = 0, channels = 0;
        Uint16 format = 0;
        if (!sound || !Mix_QuerySpec(&freq, &format, &channels) || freq <= 0 || channels <= 0) return 0;
        // With 16-bit stereo a frame is 4 bytes, so 176400 bytes at 44100 Hz make 1 second.
        const int frameBytes = int(SDL_AUDIO_BITSIZE(format) / 8) * channels;
        return float(double(chunkOf(sound)->alen) / double(frameBytes) / double(freq));
    }

    // The mixer grows in doublings so that a scene adding sources one by one reallocates rarely.
    void reserveChannels(int count) override {
        // Minus one only asks for the present number: with 16 channels, a need for 17 allocates
        // 34.
        if (Mix_AllocateChannels(-1) < count) Mix_AllocateChannels(count * 2);
    }
    bool play(int channel, const DecodedSound& sound, bool loop) override {
        return Mix_PlayChannel(channel, chunkOf(sound), loop ? -1 : 0) >= 0;
    }
    void pause(int channel) override { Mix_Pause(channel); }
    void resume(int channel) override { Mix_Resume(channel); }
    void halt(int channel) override { Mix_HaltChannel(channel); }
    void setVolume(int channel, float volume) override {
        // A volume of 0.5 becomes 64 of 128. A negative value would change nothing, as Mix_Volume
        // takes it as a query.
        Mix_Volume(channel, int(std::lround(volume * MIX_MAX_VOLUME)));
    }
    bool playing(int channel) const override { return Mix_Playing(channel) != 0; }

private:
    static Mix_Chunk* chunkOf(const DecodedSound& sound) { return static_cast<Mix_Chunk*>(sound.get()); }
    bool open_ = false;
};

}  // namespace

std::unique_ptr<AudioDevice> makeSdlAudioDevice() { return std::make_unique<SdlAudioDevice>(); }

}  // namespace engine
