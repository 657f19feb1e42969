#pragma once
// Sound: clips loaded from WAV or OGG files, sources that play them. Headless and in CI no
// device is opened; every call still keeps its state (playing, paused, volume) so tests can
// read it. A machine without a sound device plays silently and never fails to start.
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/scene/Component.h"

namespace engine {

class AudioClip {
public:
    ~AudioClip();
    // nullptr with one log line when the file cannot be read.
    static std::shared_ptr<AudioClip> load(const std::string& path);
    const std::string& name() const { return name_; }
    float lengthSeconds() const { return length_; }
    void* handle() const { return chunk_; }

private:
    std::string name_;
    float length_ = 0;
    void* chunk_ = nullptr;
};

using AudioClipPtr = std::shared_ptr<AudioClip>;

class AudioSource : public ComponentT<AudioSource> {
public:
    AudioClipPtr clip;
    bool loop = false;
    bool playOnAwake = false;

    float volume() const { return volume_; }
    void setVolume(float v);  // clamped to 0..1
    void play();              // from the start
    void pause();
    void unPause();
    void stop();
    bool isPlaying() const { return playing_ && !paused_; }
    bool isPaused() const { return paused_; }

    void awake() override;
    void onDisable() override;
    void onDestroy() override;

private:
    float volume_ = 1;
    bool playing_ = false;
    bool paused_ = false;
    int channel_ = -1;
};

class AudioSystem : public System {
public:
    // `device` false: no device is opened (headless, CI).
    explicit AudioSystem(bool device);
    ~AudioSystem() override;
    static AudioSystem* get();
    bool hasDevice() const { return device_; }
    void renderPhase(Engine& engine) override;  // notices finished one-shot sounds

private:
    bool device_ = false;
};

}  // namespace engine
