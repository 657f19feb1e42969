/*
 * Checks audio clips and sources, for the most part on game time with no sound device and in two
 * tests against a device made by SDL. The fixture adds an audio system over a null device, writes
 * small WAV files to a scratch folder and puts sources on objects of its scene; tests then advance
 * frames and read back playing, paused and channel state. The SDL tests choose the driver through
 * an environment variable, which must be set before the device is made. They build their own
 * engine in an inner block, so that what is left after its destruction can be checked.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <string>
#include <thread>
#include <unistd.h>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioProbe.h"
#include "engine/null/NullAudioDevice.h"
#include "engine/desktop/SdlAudioDevice.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ScratchDir.h"

using namespace engine;
using testsupport::EngineTest;
namespace fs = std::filesystem;

namespace {

// Built from the compile-time path of this source, so tone.ogg is read from the source tree, which
// must still be in place when the tests run.
const fs::path kData = fs::path(__FILE__).parent_path() / "data";

// A quiet 440 Hz tone as 16-bit mono PCM.
void writeWav(const fs::path& path, double seconds, int rate = 22050) {
    // Rounded rather than cut off, so that a product just below a whole number does not lose a
    // frame: 0.5 s at 22050 Hz gives 11025 frames and 22050 bytes.
    const uint32_t frames = uint32_t(std::lround(seconds * rate));
    const uint32_t bytes = frames * 2;
    std::ofstream out(path, std::ios::binary);
    // Both helpers write the host's byte order, so they rely on a little-endian machine, as RIFF
    // fields are little-endian.
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of format chunk and 8 of data
    // header make 36, then the samples. For 22050 sample bytes it is 22086.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    // The format chunk has a 16-byte body: PCM, one channel, the sample rate, bytes per second
    // (44100 at 22050 Hz), 2 bytes per frame and 16 bits per sample.
    u32(16);
    u16(1);
    u16(1);
    u32(uint32_t(rate));
    u32(uint32_t(rate) * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    // Samples go through int16_t first because half of the wave is negative, and converting a
    // negative double straight to an unsigned type is undefined.
    for (uint32_t i = 0; i < frames; ++i)
        u16(uint16_t(int16_t(3000 * std::sin(2 * std::numbers::pi * 440 * i / rate))));
}

using TempDir = testsupport::ScratchDir;

// Headless audio (no device) unless a test adds its own system.
class AudioTest : public EngineTest {
protected:
    // The system is added in the constructor, so it exists before a test body creates its first
    // source.
    explicit AudioTest(bool withSystem = true) {
        if (withSystem) audio_ = &eng().addSystem(std::make_unique<AudioSystem>(std::make_unique<NullAudioDevice>()));
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failed
    // load the test goes on with a null clip. Reusing a name within a test overwrites the earlier
    // file.
    AudioClipPtr wavClip(const std::string& name, double seconds) {
        writeWav(dir_ / name, seconds);
        auto c = AudioClip::load((dir_ / name).string());
        EXPECT_TRUE(c) << name;
        return c;
    }

    // The scene owns the source, so the reference is good only until its object is destroyed. The
    // tests expect it to be silent until play() is called.
    AudioSource& source(const std::string& name, AudioClipPtr clip, bool loop = false) {
        auto& s = scene().createObject(name).addComponent<AudioSource>();
        s.clip = std::move(clip);
        s.loop = loop;
        return s;
    }

    TempDir dir_;
    // Borrowed from the engine, which owns the system; stays null in AudioWithoutSystem.
    AudioSystem* audio_ = nullptr;
};

// Passes false so that no audio system is added. The clip and source helpers still work here,
// since neither uses audio_.
class AudioWithoutSystem : public AudioTest {
protected:
    AudioWithoutSystem() : AudioTest(false) {}
};

}  // namespace

TEST_F(AudioTest, ClipsKnowNameAndLengthWithoutADevice) {
    writeWav(dir_ / "beep.wav", 0.5);
    // The file is mono in spite of its name, as writeWav writes one channel; the rate is what
    // differs. Its 60000 frames taken at 22050 Hz would come out as about 2.72 s instead of 1.25
    // s.
    writeWav(dir_ / "stereo48.wav", 1.25, 48000);
    struct Case {
        fs::path path;
        std::string name;
        float seconds;
    } cases[] = {
        {dir_ / "beep.wav", "beep", 0.5f},
        {dir_ / "stereo48.wav", "stereo48", 1.25f},
        {kData / "tone.ogg", "tone", 0.25f},
    };
    for (const auto& c : cases) {
        auto clip = AudioClip::load(c.path.string());
        ASSERT_TRUE(clip) << c.path;
        EXPECT_EQ(clip->name(), c.name);
        EXPECT_NEAR(clip->lengthSeconds(), c.seconds, 1e-3) << c.path;
        EXPECT_EQ(clip->handle(), nullptr) << "nothing is decoded without a device";
    }
    EXPECT_TRUE(logs().lines().empty());
}

TEST_F(AudioTest, UnreadableFilesGiveNullAndOneLogLine) {
    // The length is given because the text holds zero bytes, at which << would stop. The file
    // starts like a WAV but has no format or data chunk. Each temporary stream closes at the end
    // of its statement, so the bytes are on disk before the load.
    std::ofstream(dir_ / "noise.wav").write("RIFF\x10\0\0\0WAVEjunkjunk", 20);
    std::ofstream(dir_ / "text.ogg") << "hello";
    for (const fs::path& p : {dir_ / "missing.wav", dir_ / "noise.wav", dir_ / "text.ogg"}) {
        // Cleared for each file, so that the count of one below belongs to this load alone.
        logs().clear();
        EXPECT_EQ(AudioClip::load(p.string()), nullptr) << p;
        EXPECT_EQ(logs().lines().size(), 1u) << p;
        EXPECT_EQ(logs().countPrefix("Audio clip could not be loaded: " + p.string()), 1u) << p;
    }
}

TEST_F(AudioTest, PlayPauseUnPauseStop) {
    auto& s = source("Music", wavClip("m.wav", 0.5));
    EXPECT_FALSE(s.isPlaying());
    s.pause();  // nothing to pause yet
    EXPECT_FALSE(s.isPaused());
    s.unPause();
    EXPECT_FALSE(s.isPlaying());

    s.play();
    EXPECT_TRUE(s.isPlaying());
    s.pause();
    EXPECT_FALSE(s.isPlaying());
    EXPECT_TRUE(s.isPaused());
    // A second pause must not ask for a second resume: one unPause() is enough.
    s.pause();
    s.unPause();
    EXPECT_TRUE(s.isPlaying());
    EXPECT_FALSE(s.isPaused());

    s.pause();
    s.stop();
    EXPECT_FALSE(s.isPlaying());
    EXPECT_FALSE(s.isPaused());
    s.unPause();  // a stopped source stays stopped
    EXPECT_FALSE(s.isPlaying());

    s.pause();
    s.play();  // play from a pause starts over and is no longer paused
    EXPECT_TRUE(s.isPlaying());
    EXPECT_FALSE(s.isPaused());

    // The source is still playing from the step above, so play() without a clip must also leave
    // that earlier state behind.
    s.clip = nullptr;
    s.play();
    EXPECT_FALSE(s.isPlaying());
}

TEST_F(AudioTest, VolumeIsClamped) {
    auto& s = source("Music", wavClip("m.wav", 0.1));
    // NaN needs its own case because it fails every ordered comparison, so a clamp made of plain <
    // and > tests would let it through.
    const struct {
        float in, out;
    } cases[] = {{0.25f, 0.25f}, {-1, 0}, {1.5f, 1}, {0, 0}, {1, 1},
                 {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (auto c : cases) {
        s.setVolume(c.in);
        EXPECT_EQ(s.volume(), c.out) << c.in;
    }
}

// Headless, a one-shot lasts its clip's length of game time; paused time does not count.
TEST_F(AudioTest, OneShotEndsAfterItsLengthLoopDoesNot) {
    auto& once = source("Once", wavClip("once.wav", 0.5));
    auto& looped = source("Looped", wavClip("loop.wav", 0.5), true);
    once.play();
    looped.play();
    // The times noted below fit frames of 1/60 s, so 20 frames are about 0.33 s of the 0.5 s clip.
    frames(20);
    EXPECT_TRUE(once.isPlaying());
    once.pause();
    // A whole second, twice the clip's length: a clock that ran on during the pause would have
    // ended the sound here.
    frames(60);
    EXPECT_TRUE(once.isPaused());
    once.unPause();
    frames(5);  // 0.42 s played
    EXPECT_TRUE(once.isPlaying());
    frames(10);  // 0.58 s played
    EXPECT_FALSE(once.isPlaying());
    EXPECT_FALSE(once.isPaused());
    frames(120);
    EXPECT_TRUE(looped.isPlaying());

    once.play();  // a finished one-shot plays again from the start
    // Still playing after 0.33 s only if the played time went back to zero; the 0.58 s from before
    // would end it at once.
    frames(20);
    EXPECT_TRUE(once.isPlaying());
}

TEST_F(AudioTest, TwoSourcesAreIndependent) {
    auto& menu = source("Menu", wavClip("menu.wav", 0.25), true);
    auto& run = source("Run", wavClip("run.wav", 0.5));
    menu.play();
    run.play();
    // A channel of -1 means none is held. Without this check the next comparison would also pass
    // for a menu source that had no channel.
    ASSERT_NE(AudioProbe::channel(menu), -1);
    EXPECT_NE(AudioProbe::channel(menu), AudioProbe::channel(run));

    menu.setVolume(0.2f);
    EXPECT_EQ(run.volume(), 1.0f);
    menu.pause();
    EXPECT_TRUE(run.isPlaying());
    menu.unPause();
    run.stop();
    EXPECT_TRUE(menu.isPlaying());

    run.play();
    frames(40);  // run's half second is over, the looping menu tune goes on
    EXPECT_FALSE(run.isPlaying());
    EXPECT_TRUE(menu.isPlaying());
}

TEST_F(AudioTest, PlayOnAwakeAndActiveState) {
    auto clip = wavClip("m.wav", 1);
    auto& holder = scene().createObject("Holder");
    // Inactive before the sources are added, so that they wake only after clip and playOnAwake
    // have been set.
    holder.setActive(false);
    AudioSource* made[2];
    for (bool onAwake : {false, true}) {
        auto& s = scene().createObject(onAwake ? "Auto" : "Manual", &holder).addComponent<AudioSource>();
        s.clip = clip;
        s.playOnAwake = onAwake;
        // The bool serves as the index: false fills slot 0 and true fills slot 1.
        made[onAwake] = &s;
    }
    AudioSource* manual = made[0];
    AudioSource* automatic = made[1];
    EXPECT_FALSE(automatic->isPlaying()) << "not awake while inactive";
    holder.setActive(true);
    EXPECT_TRUE(automatic->isPlaying());
    EXPECT_FALSE(manual->isPlaying());

    holder.setActive(false);  // disabling stops
    EXPECT_FALSE(automatic->isPlaying());
    // Tells a stop from a pause, since isPlaying() is false after either.
    EXPECT_FALSE(automatic->isPaused());
}

TEST_F(AudioTest, DestroyFreesTheChannelAndCopiesStartSilent) {
    auto clip = wavClip("m.wav", 1);
    auto& a = source("A", clip, true);
    a.setVolume(0.5f);
    a.play();
    // Kept as a number because the source itself is gone by the time it is compared.
    const int channelA = AudioProbe::channel(a);

    GameObject& copyObj = scene().instantiate(a.gameObject());
    auto* copy = copyObj.getComponent<AudioSource>();
    EXPECT_FALSE(copy->isPlaying());
    EXPECT_EQ(AudioProbe::channel(*copy), -1);
    EXPECT_EQ(copy->volume(), 0.5f);
    EXPECT_TRUE(copy->loop);
    copy->play();
    EXPECT_NE(AudioProbe::channel(*copy), channelA);
    // The copy is destroyed while it plays. Had it taken over the original's channel, ending it
    // would end the original too.
    scene().destroyImmediate(copyObj);
    EXPECT_TRUE(a.isPlaying()) << "the copy's end must not silence the original";

    scene().destroyImmediate(a.gameObject());
    auto& b = source("B", clip);
    b.play();
    EXPECT_EQ(AudioProbe::channel(b), channelA) << "a destroyed source gives its channel back";
}

TEST_F(AudioWithoutSystem, SourcesKeepStateWithoutASystem) {
    // The test means nothing if a system is registered, so it ends here in that case.
    ASSERT_EQ(AudioSystem::get(), nullptr);
    auto& s = source("Music", wavClip("m.wav", 0.1));
    s.play();
    s.setVolume(3);
    // About 0.5 s, five times the clip's length, so a source that timed itself would have ended.
    frames(30);
    EXPECT_TRUE(s.isPlaying()) << "nothing ends a sound without a system";
    EXPECT_EQ(s.volume(), 1.0f);
    s.pause();
    EXPECT_TRUE(s.isPaused());
    s.stop();
    EXPECT_FALSE(s.isPlaying());
    // Destroying a source must work with no system to give a channel back to.
    scene().destroyImmediate(s.gameObject());
}

TEST_F(AudioTest, HeadlessNeverOpensADevice) {
    EXPECT_FALSE(audio_->hasDevice());
    auto& s = source("Music", wavClip("m.wav", 0.2), true);
    s.play();
    frames(5);
    s.pause();
    s.unPause();
    // Asked last, after loading, playing, pausing and resuming have each had the chance to open a
    // device.
    EXPECT_FALSE(AudioProbe::deviceOpen());
    EXPECT_FALSE(AudioProbe::audioSubsystemUp());
}

// With SDL's dummy driver the mixer really runs: clips decode, a one-shot ends when the mixer
// has played it (real time), and the device closes with the system.
TEST(AudioDevice, PlaysThroughTheMixerAndClosesWithTheSystem) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Declared before the engine so that it outlives it and also catches lines logged while the
    // engine shuts down.
    LogCapture capture;
    TempDir dir;
    writeWav(dir / "blip.wav", 0.1);
    AudioClipPtr early = AudioClip::load((dir / "blip.wav").string());  // before any device
    ASSERT_TRUE(early);
    {
        Engine engine;
        auto& audio = engine.addSystem(std::make_unique<AudioSystem>(makeSdlAudioDevice()));
        // The skip returns from the whole test, so the checks after the block do not run either.
        if (!audio.hasDevice()) GTEST_SKIP() << "the dummy audio driver is not available";
        EXPECT_TRUE(AudioProbe::deviceOpen());

        auto ogg = AudioClip::load((kData / "tone.ogg").string());
        ASSERT_TRUE(ogg);
        EXPECT_NE(ogg->handle(), nullptr);
        EXPECT_NEAR(ogg->lengthSeconds(), 0.25f, 0.01f);

        auto& obj = engine.scene().createObject("Blip");
        auto& blip = obj.addComponent<AudioSource>();
        blip.clip = early;
        auto& music = engine.scene().createObject("Music").addComponent<AudioSource>();
        music.clip = ogg;
        music.loop = true;
        blip.play();
        music.play();
        EXPECT_NE(early->handle(), nullptr) << "decoded when the device first needs it";
        EXPECT_TRUE(blip.isPlaying());

        // The mixer plays in real time, so counting frames would not do. The deadline keeps a
        // sound that never ends from hanging the test; the check after the loop then fails
        // instead.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (blip.isPlaying() && std::chrono::steady_clock::now() < deadline) {
            engine.frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_FALSE(blip.isPlaying());
        EXPECT_TRUE(music.isPlaying());
        music.pause();
        engine.frame();
        EXPECT_TRUE(music.isPaused());
    }
    // The clip held by early outlives the engine, so the device must close even while a clip
    // decoded for it is still referenced.
    EXPECT_FALSE(AudioProbe::deviceOpen());
    EXPECT_FALSE(AudioProbe::audioSubsystemUp());
    EXPECT_TRUE(capture.lines().empty());
}

// A machine without a sound card: one line in the log, then the same behaviour as headless.
TEST(AudioDevice, NoSoundCardMeansSilenceNotFailure) {
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    LogCapture capture;
    TempDir dir;
    writeWav(dir / "blip.wav", 0.25);
    {
        Engine engine;
        auto& audio = engine.addSystem(std::make_unique<AudioSystem>(makeSdlAudioDevice()));
        EXPECT_FALSE(audio.hasDevice());
        EXPECT_EQ(capture.lines().size(), 1u);
        EXPECT_EQ(capture.countPrefix("Audio: no sound device"), 1u);

        auto& blip = engine.scene().createObject("Blip").addComponent<AudioSource>();
        blip.clip = AudioClip::load((dir / "blip.wav").string());
        ASSERT_TRUE(blip.clip);
        blip.play();
        // The length is counted in game time here: 10 frames are about 0.17 s of the 0.25 s clip,
        // and 20 are about 0.33 s.
        engine.runFrames(10);
        EXPECT_TRUE(blip.isPlaying());
        engine.runFrames(10);
        EXPECT_FALSE(blip.isPlaying());
    }
    EXPECT_FALSE(AudioProbe::deviceOpen());
    EXPECT_FALSE(AudioProbe::audioSubsystemUp());
    // Still the one line from opening: loading, playing and shutting down must add none.
    EXPECT_EQ(capture.lines().size(), 1u);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
}
