/*
 * Loads sound clips and supplies their decoded samples. With a device open, load decodes at once
 * and takes the length from the device; with none, probeSeconds recognises WAV or Ogg by the
 * leading bytes and works out the length from the file alone. chunkForDevice later returns the
 * samples to voice, decoding again when the device generation has moved on. A failed load is
 * logged and gives a null clip, while a failed later decode leaves the clip its length but no
 * samples.
 */
#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioDevice.h"
#include "engine/core/Log.h"

namespace engine {

namespace {

void logLoadFailure(const std::string& path, const std::string& why) {
    logError("Audio clip could not be loaded: " + path + " (" + why + ")");
}

std::optional<std::vector<unsigned char>> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds the value byte by byte, lowest first, so the result depends neither on the host's byte
// order nor on p being aligned: 44 AC 00 00 in hex gives 0xAC44, which is 44100. The caller must
// have checked that four bytes are there.
uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t le64(const unsigned char* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }

// Without a device the mixer decodes nothing, so the length comes from the file itself.
// SDL reads every WAV encoding it knows without needing its audio subsystem.
std::optional<float> wavSeconds(const std::string& path, std::string& why) {
    SDL_AudioSpec wav{};
    Uint8* buf = nullptr;
    Uint32 len = 0;
    if (!SDL_LoadWAV_RW(SDL_RWFromFile(path.c_str(), "rb"), 1, &wav, &buf, &len)) {
        why = SDL_GetError();
        return std::nullopt;
    }
    SDL_FreeWAV(buf);
    // One frame holds a sample for each channel, so 16-bit stereo takes 2 * 2 = 4 bytes; 176400
    // bytes at 44100 Hz then last 176400 / 4 / 44100 = 1 second.
    const int frameBytes = int(SDL_AUDIO_BITSIZE(wav.format) / 8) * wav.channels;
    if (frameBytes <= 0 || wav.freq <= 0) {
        why = "no samples";
        return std::nullopt;
    }
    return float(double(len) / double(frameBytes) / double(wav.freq));
}

// Ogg Vorbis: the sample rate sits in the first packet, and the last page's granule position
// is the number of samples in the stream, so the length needs no decoding.
std::optional<float> oggSeconds(const std::vector<unsigned char>& f, std::string& why) {
    constexpr size_t kPageHeader = 27;
    if (f.size() < kPageHeader || std::memcmp(f.data(), "OggS", 4) != 0) {
        why = "not an Ogg stream";
        return std::nullopt;
    }
    // Byte 26 counts the entries of the segment table that follows the fixed header, so the first
    // packet starts at 27 plus that count: at 28 for a single segment.
    const size_t segments = f[26];
    const size_t body = kPageHeader + segments;
    if (f.size() < body + 16 || f[body] != 1 || std::memcmp(&f[body + 1], "vorbis", 6) != 0) {
        why = "not an Ogg Vorbis stream";
        return std::nullopt;
    }
    const uint32_t serial = le32(&f[14]);
    const uint32_t rate = le32(&f[body + 12]);
    if (rate == 0) {
        why = "sample rate 0";
        return std::nullopt;
    }
    // Walks backwards so the first match is the last usable page of this stream. The start leaves
    // room for a whole page header, which keeps the reads up to at + 17 inside the file.
    for (size_t at = f.size() - kPageHeader + 1; at-- > 0;) {
        if (std::memcmp(&f[at], "OggS", 4) != 0 || le32(&f[at + 14]) != serial) continue;
        const uint64_t granule = le64(&f[at + 6]);
        if (granule == ~uint64_t(0)) continue;  // no packet ends on this page
        return float(double(granule) / double(rate));
    }
    why = "no end position";
    return std::nullopt;
}

std::optional<float> probeSeconds(const std::string& path, std::string& why) {
    auto bytes = readFile(path);
    if (!bytes) {
        why = "cannot open the file";
        return std::nullopt;
    }
    const auto& b = *bytes;
    if (b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(&b[8], "WAVE", 4) == 0)
        return wavSeconds(path, why);
    if (b.size() >= 4 && std::memcmp(b.data(), "OggS", 4) == 0) return oggSeconds(b, why);
    why = "neither WAV nor OGG";
    return std::nullopt;
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::load(const std::string& path) {
    std::string why;
    auto clip = std::make_shared<AudioClip>();
    clip->name_ = std::filesystem::path(path).stem().string();
    clip->path_ = path;
    if (AudioDevice* device = audiodevice::current()) {
        DecodedSound chunk = device->decode(path, why);
        if (!chunk) {
            logLoadFailure(path, why);
            return nullptr;
        }
        clip->length_ = device->seconds(chunk);
        clip->chunk_ = std::move(chunk);
        clip->chunkGeneration_ = audiodevice::generation();
        return clip;
    }
    auto seconds = probeSeconds(path, why);
    if (!seconds) {
        logLoadFailure(path, why);
        return nullptr;
    }
    clip->length_ = *seconds;
    return clip;
}

const DecodedSound& AudioClip::chunkForDevice() {
    // Returned by reference when there is nothing to play, so it must outlive the call; callers
    // test it for null.
    static const DecodedSound none;
    AudioDevice* device = audiodevice::current();
    if (!device) return none;
    const int gen = audiodevice::generation();
    if (chunk_ && chunkGeneration_ == gen) return chunk_;
    // Converted for a device that has since closed; its layout may not match this one.
    chunk_.reset();
    // Set once a decode has failed and not cleared here, so replaying a bad clip neither reads the
    // file again nor repeats the log line.
    if (decodeFailed_) return none;
    std::string why;
    DecodedSound chunk = device->decode(path_, why);
    if (!chunk) {
        decodeFailed_ = true;
        logError("Audio clip could not be decoded: " + path_ + " (" + why + ")");
        return none;
    }
    chunk_ = std::move(chunk);
    chunkGeneration_ = gen;
    return chunk_;
}

}  // namespace engine
