#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <string>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioProbe.h"
#include "engine/core/Log.h"

namespace engine {

namespace {
int gGeneration = 0;  // the device opening clips are decoded for; 0: none open
int gOpenings = 0;

constexpr int kMinChannels = 8;

// The channel a source owns in `channels`, or -1.
int ownedChannel(const std::vector<Ref<AudioSource>>& channels, const AudioSource& s, int ch) {
    return ch >= 0 && size_t(ch) < channels.size() && channels[size_t(ch)].raw() == &s ? ch : -1;
}
}  // namespace

int audiodevice::generation() { return gGeneration; }

bool AudioProbe::deviceOpen() { return Mix_QuerySpec(nullptr, nullptr, nullptr) != 0; }
bool AudioProbe::audioSubsystemUp() { return SDL_WasInit(SDL_INIT_AUDIO) != 0; }

AudioSystem::AudioSystem(bool device) {
    if (!device) return;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log(std::string("Audio: no sound device (") + SDL_GetError() + "), playing silently");
        return;
    }
    Mix_Init(MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        log(std::string("Audio: no sound device (") + Mix_GetError() + "), playing silently");
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Mix_AllocateChannels(kMinChannels);
    device_ = true;
    gGeneration = ++gOpenings;
}

AudioSystem::~AudioSystem() {
    // Sources that outlive the system (there should be none: the scene goes first) keep only
    // their state; their channel numbers are checked against the owner before reuse.
    for (auto& owner : channels_)
        if (AudioSource* s = owner.tryGet()) s->voiced_ = false;
    if (!device_) return;
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    gGeneration = 0;
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

AudioSystem* AudioSystem::get() {
    return Engine::hasCurrent() ? Engine::current().system<AudioSystem>() : nullptr;
}

int AudioSystem::acquireChannel(AudioSource& s) {
    if (ownedChannel(channels_, s, s.channel_) >= 0) return s.channel_;
    int ch = -1;
    for (size_t i = 0; i < channels_.size() && ch < 0; ++i)
        if (!channels_[i]) {
            // Free, or its owner died without being told (never awoken): silence it first.
            if (device_ && channels_[i].isSet()) Mix_HaltChannel(int(i));
            ch = int(i);
        }
    if (ch < 0) {
        ch = int(channels_.size());
        channels_.emplace_back();
        if (device_ && Mix_AllocateChannels(-1) < int(channels_.size()))
            Mix_AllocateChannels(int(channels_.size()) * 2);
    }
    channels_[size_t(ch)] = Ref<AudioSource>(&s);
    s.channel_ = ch;
    return ch;
}

void AudioSystem::start(AudioSource& s) {
    const int ch = acquireChannel(s);
    applyVolume(s);
    if (!device_) return;
    auto* chunk = static_cast<Mix_Chunk*>(s.clip->chunkForDevice());
    if (!chunk) return;  // logged by the clip; the source is timed instead
    if (Mix_PlayChannel(ch, chunk, s.looping_ ? -1 : 0) < 0) return;
    s.voiced_ = true;
    if (background_) Mix_Pause(ch);
}

void AudioSystem::pause(AudioSource& s) {
    const int ch = ownedChannel(channels_, s, s.channel_);
    if (device_ && s.voiced_ && ch >= 0) Mix_Pause(ch);
}

void AudioSystem::resume(AudioSource& s) {
    const int ch = ownedChannel(channels_, s, s.channel_);
    if (device_ && s.voiced_ && ch >= 0 && !background_) Mix_Resume(ch);
}

void AudioSystem::halt(AudioSource& s) {
    const int ch = ownedChannel(channels_, s, s.channel_);
    if (device_ && ch >= 0) Mix_HaltChannel(ch);
}

void AudioSystem::applyVolume(const AudioSource& s) {
    const int ch = ownedChannel(channels_, s, s.channel_);
    if (device_ && ch >= 0) Mix_Volume(ch, int(std::lround(s.volume_ * MIX_MAX_VOLUME)));
}

void AudioSystem::release(AudioSource& s) {
    const int ch = ownedChannel(channels_, s, s.channel_);
    if (ch < 0) return;
    if (device_) Mix_HaltChannel(ch);
    channels_[size_t(ch)].reset();
}

void AudioSystem::renderPhase(Engine& engine) {
    const bool background = engine.inBackground();
    const bool backgroundChanged = background != background_;
    background_ = background;
    for (size_t i = 0; i < channels_.size(); ++i) {
        Ref<AudioSource>& owner = channels_[i];
        if (!owner.isSet()) continue;
        AudioSource* s = owner.tryGet();
        if (!s) {
            if (device_) Mix_HaltChannel(int(i));
            owner.reset();
            continue;
        }
        if (!s->playing_ || s->paused_) continue;
        if (s->voiced_) {
            if (backgroundChanged) background ? Mix_Pause(int(i)) : Mix_Resume(int(i));
            if (!Mix_Playing(int(i))) {
                s->playing_ = false;
                s->voiced_ = false;
            }
        } else if (!s->looping_ && (!s->clip || s->elapsed() >= s->clip->lengthSeconds())) {
            s->playing_ = false;
        }
    }
}

}  // namespace engine
