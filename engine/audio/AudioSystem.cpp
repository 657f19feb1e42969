/*
 * Gives sources mixer channels and drives the sound device, or only keeps time when none could be
 * opened. start claims a channel, sets its volume and plays the clip's samples; if that fails the
 * source stays unvoiced and renderPhase ends it by elapsed time. renderPhase also notices finished
 * voices, pauses and resumes them as the application enters and leaves the background, and frees
 * the channels of destroyed sources.
 */
#include <string>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioDevice.h"

namespace engine {

namespace {
int gGeneration = 0;  // the device opening clips are decoded for; 0: none open
int gOpenings = 0;
AudioDevice* gCurrent = nullptr;

constexpr int kMinChannels = 8;

// The channel a source owns in `channels`, or -1.
int ownedChannel(const std::vector<Ref<AudioSource>>& channels, const AudioSource& s, int ch) {
    return ch >= 0 && size_t(ch) < channels.size() && channels[size_t(ch)].raw() == &s ? ch : -1;
}
}  // namespace

int audiodevice::generation() { return gGeneration; }
AudioDevice* audiodevice::current() { return gCurrent; }
void audiodevice::setCurrent(AudioDevice* device) { gCurrent = device; }

AudioSystem::AudioSystem(std::unique_ptr<AudioDevice> device) : device_(std::move(device)) {
    if (!device_ || !device_->open()) return;
    device_->reserveChannels(kMinChannels);
    open_ = true;
    // gOpenings only grows while gGeneration drops back to 0 on close, so a second opening gets 2
    // rather than 1 and samples decoded for the first are recognised as stale.
    gGeneration = ++gOpenings;
    audiodevice::setCurrent(device_.get());
}

AudioSystem::~AudioSystem() {
    // Sources that outlive the system (there should be none: the scene goes first) keep only
    // their state; their channel numbers are checked against the owner before reuse.
    for (auto& owner : channels_)
        if (AudioSource* s = owner.tryGet()) s->voiced_ = false;
    if (!open_) return;
    device_->halt(-1);
    // Withdrawn before the device closes, so from here on chunkForDevice finds no device to decode
    // with.
    audiodevice::setCurrent(nullptr);
    gGeneration = 0;
    device_->close();
}

AudioSystem* AudioSystem::get() {
    return Engine::hasCurrent() ? Engine::current().system<AudioSystem>() : nullptr;
}

int AudioSystem::acquireChannel(AudioSource& s) {
    // A source keeps its channel after it stops, until release gives it up, so a replay lands on
    // the same one.
    if (ownedChannel(channels_, s, s.channel_) >= 0) return s.channel_;
    int ch = -1;
    for (size_t i = 0; i < channels_.size() && ch < 0; ++i)
        if (!channels_[i]) {
            // Free, or its owner died without being told (never awoken): silence it first.
            if (open_ && channels_[i].isSet()) device_->halt(int(i));
            ch = int(i);
        }
    if (ch < 0) {
        ch = int(channels_.size());
        channels_.emplace_back();
        if (open_) device_->reserveChannels(int(channels_.size()));
    }
    channels_[size_t(ch)] = Ref<AudioSource>(&s);
    s.channel_ = ch;
    return ch;
}

void AudioSystem::start(AudioSource& s) {
    const int ch = acquireChannel(s);
    // Must follow acquireChannel: a volume set while the source had no channel reached no device,
    // so the stored value is applied here, before play.
    applyVolume(s);
    if (!open_) return;
    const DecodedSound& chunk = s.clip->chunkForDevice();
    if (!chunk) return;  // logged by the clip; the source is timed instead
    if (!device_->play(ch, chunk, s.looping_)) return;
    s.voiced_ = true;
    if (background_) device_->pause(ch);
}

void AudioSystem::pause(AudioSource& s) {
    const int ch = ownedChannel(channels_, s, s.channel_);
    if (open_ && s.voiced_ && ch >= 0) device_->pause(ch);
}

void AudioSystem::resume(AudioSource& s) {
    const int ch = ownedChannel(channels_, s, s.channel_);
    // In the background the channel stays paused; renderPhase resumes it on return, since the
    // source itself no longer counts as paused.
    if (open_ && s.voiced_ && ch >= 0 && !background_) device_->resume(ch);
}

void AudioSystem::halt(AudioSource& s) {
    const int ch = ownedChannel(channels_, s, s.channel_);
    if (open_ && ch >= 0) device_->halt(ch);
}

void AudioSystem::applyVolume(const AudioSource& s) {
    const int ch = ownedChannel(channels_, s, s.channel_);
    if (open_ && ch >= 0) device_->setVolume(ch, s.volume_);
}

void AudioSystem::release(AudioSource& s) {
    const int ch = ownedChannel(channels_, s, s.channel_);
    if (ch < 0) return;
    if (open_) device_->halt(ch);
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
            if (open_) device_->halt(int(i));
            owner.reset();
            continue;
        }
        // A source paused by its own call is skipped, so returning from the background does not
        // resume it.
        if (!s->playing_ || s->paused_) continue;
        if (s->voiced_) {
            if (backgroundChanged) background ? device_->pause(int(i)) : device_->resume(int(i));
            if (!device_->playing(int(i))) {
                s->playing_ = false;
                s->voiced_ = false;
            }
        } else if (!s->looping_ && (!s->clip || s->elapsed() >= s->clip->lengthSeconds())) {
            // An unvoiced one-shot of 2 seconds stops on the first pass where elapsed has reached
            // 2, or at once if its clip was taken away; an unvoiced loop is not ended here.
            s->playing_ = false;
        }
    }
}

}  // namespace engine
