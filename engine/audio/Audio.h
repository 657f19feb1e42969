#pragma once
// Sound: clips loaded from WAV or OGG files, sources that play them. Headless and in CI the null
// device opens nothing; every call still keeps its state (playing, paused, volume) so tests can
// read it. A machine without a sound device plays silently and never fails to start.
//
// Without a device a playing source is timed on the game clock: a one-shot stops being
// "playing" once its clip's length of game time has passed (checked in the render phase), so it
// stands still while the time scale is 0 or the application is in the background. With a
// device the mixer decides when a sound has finished. Without an AudioSystem a source keeps its
// state but nothing ever ends it.
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/audio/AudioDevice.h"
#include "engine/scene/Component.h"

namespace engine {

struct AudioProbe;

class AudioClip {
public:
    // nullptr with one log line when the file cannot be read. Without an open device only the
    // length is read (WAV and OGG); the samples are decoded the first time a device plays it.
    static std::shared_ptr<AudioClip> load(const std::string& path);
    // File name without folder and extension.
    const std::string& name() const { return name_; }
    float lengthSeconds() const { return length_; }
    // The decoded samples, or nullptr while no device has needed them.
    void* handle() const { return chunk_.get(); }

private:
    friend class AudioSystem;
    // Decodes for the device that is open now; nullptr without a device or when decoding fails
    // (logged once per clip).
    const DecodedSound& chunkForDevice();

    std::string name_;
    std::string path_;
    float length_ = 0;
    DecodedSound chunk_;
    int chunkGeneration_ = 0;  // which opening of the device chunk_ was converted for
    bool decodeFailed_ = false;
};

using AudioClipPtr = std::shared_ptr<AudioClip>;

class AudioSource : public ComponentT<AudioSource> {
public:
    AudioClipPtr clip;
    bool loop = false;         // read by play(); a change takes effect at the next play()
    bool playOnAwake = false;

    AudioSource() = default;
    // A copy takes the settings (clip, loop, playOnAwake, volume) and starts silent.
    AudioSource(const AudioSource& other);

    float volume() const { return volume_; }
    void setVolume(float v);  // clamped to 0..1, heard at once
    void play();              // from the start; without a clip it stays stopped
    void pause();             // only while playing
    void unPause();           // only while paused
    void stop();
    bool isPlaying() const { return playing_ && !paused_; }
    bool isPaused() const { return paused_; }

    void awake() override;
    void onDisable() override;  // stops
    void onDestroy() override;  // stops and gives its channel back

private:
    friend class AudioSystem;
    friend struct AudioProbe;
    double elapsed() const;  // seconds of game time since play(), pauses left out

    float volume_ = 1;
    bool playing_ = false;
    bool paused_ = false;
    int channel_ = -1;        // mixer channel owned while the source lives (-1: none yet)
    bool voiced_ = false;     // the mixer is playing it (false: timed on the game clock)
    bool looping_ = false;    // `loop` as it was at play()
    double startedAt_ = 0;    // game time of play(), moved on by each pause
    double pausedAt_ = 0;
};

class AudioSystem : public System {
public:
    // Opens `device`; when there is none or it cannot open, the system carries on silently.
    explicit AudioSystem(std::unique_ptr<AudioDevice> device);
    ~AudioSystem() override;
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;
    // The engine's audio system, or nullptr when there is none (or no engine).
    static AudioSystem* get();
    bool hasDevice() const { return open_; }
    // Notices finished one-shot sounds; silences the device while the application is in the
    // background and resumes what was playing when it returns.
    void renderPhase(Engine& engine) override;

private:
    friend class AudioSource;
    friend struct AudioProbe;
    void start(AudioSource& s);   // the source's clip from the start, on its own channel
    void pause(AudioSource& s);
    void resume(AudioSource& s);
    void halt(AudioSource& s);
    void applyVolume(const AudioSource& s);
    void release(AudioSource& s);  // halts and frees the channel for another source
    int acquireChannel(AudioSource& s);

    std::unique_ptr<AudioDevice> device_;
    bool open_ = false;
    bool background_ = false;
    // Who owns each mixer channel, by channel number; an unset handle is a free channel.
    std::vector<Ref<AudioSource>> channels_;
};

}  // namespace engine
