/*
 * Keeps the playback state of a sound source and passes changes on to the audio system when there
 * is one. Time is measured on the game clock from startedAt_, so elapsed works whether or not a
 * device voices the sound.
 */
#include <cmath>

#include "engine/audio/Audio.h"

namespace engine {

namespace {
double gameNow() { return Engine::hasCurrent() ? Engine::current().time().time : 0.0; }
}  // namespace

AudioSource::AudioSource(const AudioSource& other)
    : ComponentT<AudioSource>(other),
      clip(other.clip),
      loop(other.loop),
      playOnAwake(other.playOnAwake),
      volume_(other.volume_) {}

void AudioSource::setVolume(float v) {
    volume_ = std::isnan(v) ? 0.0f : std::fmin(1.0f, std::fmax(0.0f, v));
    if (AudioSystem* sys = AudioSystem::get()) sys->applyVolume(*this);
}

void AudioSource::play() {
    AudioSystem* sys = AudioSystem::get();
    if (playing_ && sys) sys->halt(*this);
    playing_ = false;
    paused_ = false;
    voiced_ = false;
    if (!clip) return;
    playing_ = true;
    // Fixed for this playback: changing loop later takes effect at the next play.
    looping_ = loop;
    startedAt_ = gameNow();
    if (sys) sys->start(*this);
}

void AudioSource::pause() {
    if (!playing_ || paused_) return;
    paused_ = true;
    pausedAt_ = gameNow();
    if (AudioSystem* sys = AudioSystem::get()) sys->pause(*this);
}

void AudioSource::unPause() {
    if (!paused_) return;
    paused_ = false;
    // Shifts the start by the time spent paused: started at 10, paused at 12 and resumed at 15
    // gives a start of 13, so elapsed continues from 2.
    startedAt_ += gameNow() - pausedAt_;
    if (AudioSystem* sys = AudioSystem::get()) sys->resume(*this);
}

void AudioSource::stop() {
    if (playing_)
        if (AudioSystem* sys = AudioSystem::get()) sys->halt(*this);
    playing_ = false;
    paused_ = false;
    voiced_ = false;
}

double AudioSource::elapsed() const { return (paused_ ? pausedAt_ : gameNow()) - startedAt_; }

void AudioSource::awake() {
    if (playOnAwake) play();
}

void AudioSource::onDisable() { stop(); }

void AudioSource::onDestroy() {
    stop();
    if (AudioSystem* sys = AudioSystem::get()) sys->release(*this);
    channel_ = -1;
}

}  // namespace engine
