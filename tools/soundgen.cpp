// soundgen: synthesises the game's sound effects and its two music loops as 16-bit PCM WAV.
//
//   soundgen [OUT_DIR]      (default: the source tree's assets/sounds)
//
// Everything is computed from fixed numbers and a seeded noise generator, so a run writes the
// same bytes every time. The loops are rendered on a ring: a note that rings past the end of
// the loop carries on at its start, and the echo and room effects run round the ring until
// they settle. The last sample therefore leads into the first as smoothly as any two
// neighbours inside the loop, without fading anything at the seam. Loop lengths are a whole
// number of bars, so the beat never stumbles when the tune comes round.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kPeak = 0.7079457843841379;  // -3 dBFS

// ---------------------------------------------------------------------------------------------
// The buffer a sound is mixed into. A looping track wraps writes round its end.

struct Track {
    int rate;
    bool loop;
    std::vector<float> data;

    Track(int sampleRate, double seconds, bool looping)
        : rate(sampleRate), loop(looping), data(size_t(std::lround(seconds * sampleRate)), 0.0f) {}

    long size() const { return long(data.size()); }
    long index(double seconds) const { return std::lround(seconds * rate); }
    void add(long i, double v) {
        const long n = size();
        if (loop)
            i = ((i % n) + n) % n;
        else if (i < 0 || i >= n)
            return;
        data[size_t(i)] += float(v);
    }
};

// Deterministic noise: xorshift32, uniform in [-1, 1).
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed ? seed : 1) {}
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return double(state) / 2147483648.0 - 1.0;
    }
};

// One-pole low-pass: cheap, gentle (6 dB per octave), never rings.
struct OnePole {
    double a, y = 0;
    OnePole(double cutoffHz, int rate) : a(1 - std::exp(-kTwoPi * cutoffHz / rate)) {}
    double operator()(double x) { return y += a * (x - y); }
};

// Smooth end for a sound that would otherwise be cut: 1 until `from` of the way through, then a
// half cosine down to exactly 0 at the end.
double taper(double t, double length, double from = 0.7) {
    const double u = t / length;
    if (u <= from) return 1;
    if (u >= 1) return 0;
    return 0.5 + 0.5 * std::cos(std::numbers::pi * (u - from) / (1 - from));
}

// ---------------------------------------------------------------------------------------------
// Pitched voices: a few partials (additive, so nothing aliases), an envelope, optional chorus.

struct Envelope {
    double attack = 0.01;  // raised-cosine rise
    double decay = 0.3;    // exponential fall towards the sustain level
    double sustain = 0.6;
    double release = 0.2;  // from the level at note-off to exact silence, with zero slope
};

double envelopeLevel(const Envelope& e, double t) {
    if (t < e.attack) return 0.5 - 0.5 * std::cos(std::numbers::pi * t / e.attack);
    return e.sustain + (1 - e.sustain) * std::exp(-(t - e.attack) / e.decay);
}

double envelopeAt(const Envelope& e, double hold, double t) {
    if (t <= hold) return envelopeLevel(e, t);
    const double r = (t - hold) / e.release;
    if (r >= 1) return 0;
    return envelopeLevel(e, hold) * (1 - r) * (1 - r);
}

struct Partial {
    double ratio;
    double amp;
    double decay = 0;  // extra fall of this partial alone, seconds (0: none)
};

struct Voice {
    std::vector<Partial> partials;
    Envelope env;
    double brightHz = 4000;   // partials above this are softened
    double chorusCents = 0;   // a second copy this far sharp, for width and warmth
    double vibratoHz = 0;
    double vibratoCents = 0;
    double vibratoDelay = 0.15;
};

// Bandlimited shapes with their harmonics rolled off a little faster than the textbook ones.
std::vector<Partial> sawPartials(int count) {
    std::vector<Partial> p;
    for (int n = 1; n <= count; ++n) p.push_back({double(n), 1.0 / n});
    return p;
}

std::vector<Partial> squarePartials(int count) {
    std::vector<Partial> p;
    for (int n = 1; n <= count; n += 2) p.push_back({double(n), 1.0 / n});
    return p;
}

std::vector<Partial> trianglePartials(int count) {
    std::vector<Partial> p;
    for (int n = 1; n <= count; n += 2) p.push_back({double(n), ((n / 2) % 2 ? -1.0 : 1.0) / (n * n)});
    return p;
}

double midiHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// "A4", "C#5", "Bb3" -> MIDI note number.
int midiOf(std::string_view name) {
    static constexpr int kSteps[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    int n = kSteps[name[0] - 'A'];
    size_t i = 1;
    if (name[i] == '#') ++n, ++i;
    else if (name[i] == 'b') --n, ++i;
    const int octave = name[i] - '0';
    return 12 * (octave + 1) + n;
}

void playNote(Track& tr, const Voice& v, double start, double hold, double hz, double gain) {
    const double length = hold + v.env.release;
    const long first = tr.index(start);
    const long count = std::lround(length * tr.rate);
    const double limit = std::min(0.45 * tr.rate, 12000.0);
    const int copies = v.chorusCents > 0 ? 2 : 1;
    struct Osc {
        double phase, step, amp, decay;
    };
    std::vector<Osc> oscs;
    for (int c = 0; c < copies; ++c) {
        const double f = hz * std::pow(2.0, c * v.chorusCents / 1200.0);
        for (const Partial& p : v.partials) {
            const double pf = f * p.ratio;
            if (pf >= limit) continue;
            const double soft = 1.0 / (1.0 + (pf / v.brightHz) * (pf / v.brightHz));
            // Copies start apart in phase so the chorus does not begin with a doubled peak.
            oscs.push_back({c * 0.37 * p.ratio, kTwoPi * pf / tr.rate, p.amp * soft / copies, p.decay});
        }
    }
    for (long i = 0; i < count; ++i) {
        const double t = double(i) / tr.rate;
        double bend = 1;
        if (v.vibratoHz > 0 && t > v.vibratoDelay) {
            const double depth = v.vibratoCents * std::min(1.0, (t - v.vibratoDelay) / 0.2);
            bend = std::pow(2.0, depth * std::sin(kTwoPi * v.vibratoHz * t) / 1200.0);
        }
        double s = 0;
        for (Osc& o : oscs) {
            const double a = o.decay > 0 ? o.amp * std::exp(-t / o.decay) : o.amp;
            s += a * std::sin(o.phase);
            o.phase += o.step * bend;
        }
        tr.add(first + i, gain * envelopeAt(v.env, hold, t) * s);
    }
}

// ---------------------------------------------------------------------------------------------
// Drums.

void kick(Track& tr, double start, double gain) {
    const double length = 0.32;
    const long first = tr.index(start);
    const long count = std::lround(length * tr.rate);
    double phase = 0;
    for (long i = 0; i < count; ++i) {
        const double t = double(i) / tr.rate;
        const double hz = 48 + 120 * std::exp(-t / 0.03);
        phase += kTwoPi * hz / tr.rate;
        const double env = std::min(1.0, t / 0.002) * std::exp(-t / 0.12) * taper(t, length);
        // A touch of the second harmonic so the kick still speaks on a phone's small speaker.
        tr.add(first + i, gain * env * (std::sin(phase) + 0.25 * std::sin(2 * phase)));
    }
}

void snare(Track& tr, double start, double gain, uint32_t seed) {
    const double length = 0.22;
    const long first = tr.index(start);
    const long count = std::lround(length * tr.rate);
    Noise noise(seed);
    OnePole body(3500, tr.rate), body2(3500, tr.rate), low(450, tr.rate);
    double phase = 0;
    for (long i = 0; i < count; ++i) {
        const double t = double(i) / tr.rate;
        const double n = body2(body(noise.next()));
        const double band = n - low(n);  // keeps about 450..3500 Hz: snappy, not hissy
        phase += kTwoPi * 185 / tr.rate;
        const double env = std::min(1.0, t / 0.001) * taper(t, length, 0.6);
        tr.add(first + i, gain * env * (0.9 * band * std::exp(-t / 0.06) + 0.5 * std::sin(phase) * std::exp(-t / 0.04)));
    }
}

void hat(Track& tr, double start, double gain, uint32_t seed) {
    const double length = 0.06;
    const long first = tr.index(start);
    const long count = std::lround(length * tr.rate);
    Noise noise(seed);
    OnePole low(6000, tr.rate);
    for (long i = 0; i < count; ++i) {
        const double t = double(i) / tr.rate;
        const double n = noise.next();
        const double high = n - low(n);
        const double env = std::min(1.0, t / 0.0005) * std::exp(-t / 0.015) * taper(t, length, 0.5);
        tr.add(first + i, gain * env * high);
    }
}

// ---------------------------------------------------------------------------------------------
// Effects on a loop, run round the ring: each pass starts with the delay line as the previous
// pass left it, so after a few passes the result is the loop's steady state.

std::vector<float> ringEcho(const std::vector<float>& in, long delay, double feedback, double cutoffHz, int rate) {
    const long n = long(in.size());
    std::vector<float> echo(in.size(), 0.0f);
    OnePole damp(cutoffHz, rate);
    for (int pass = 0; pass < 6; ++pass)
        for (long i = 0; i < n; ++i) {
            const long j = ((i - delay) % n + n) % n;
            echo[size_t(i)] = float(damp(in[size_t(j)] + feedback * echo[size_t(j)]));
        }
    return echo;
}

// A small room: parallel damped combs then two all-passes (the classic recipe, kept tiny).
std::vector<float> ringRoom(const std::vector<float>& in, int rate, double feedback) {
    const long n = long(in.size());
    const double combMs[] = {29.7, 37.1, 41.1, 43.7};
    std::vector<float> wet(in.size(), 0.0f);
    for (double ms : combMs) {
        const long d = std::lround(ms * rate / 1000.0);
        std::vector<float> line(in.size(), 0.0f);
        OnePole damp(3000, rate);
        for (int pass = 0; pass < 3; ++pass)
            for (long i = 0; i < n; ++i) {
                const long j = ((i - d) % n + n) % n;
                line[size_t(i)] = float(in[size_t(j)] + feedback * damp(line[size_t(j)]));
            }
        for (long i = 0; i < n; ++i) wet[size_t(i)] += line[size_t(i)] / 4;
    }
    for (double ms : {5.0, 1.7}) {
        const long d = std::lround(ms * rate / 1000.0);
        const double g = 0.5;
        std::vector<float> out(in.size(), 0.0f);
        for (int pass = 0; pass < 3; ++pass)
            for (long i = 0; i < n; ++i) {
                const long j = ((i - d) % n + n) % n;
                // y[i] = -g x[i] + x[i-d] + g y[i-d]
                out[size_t(i)] = float(-g * wet[size_t(i)] + wet[size_t(j)] + g * out[size_t(j)]);
            }
        wet = out;
    }
    return wet;
}

void mixInto(Track& dst, const std::vector<float>& src, double gain) {
    for (size_t i = 0; i < dst.data.size(); ++i) dst.data[i] += float(gain * src[i]);
}

// ---------------------------------------------------------------------------------------------
// Output.

struct Stats {
    double seconds, peakDb, rmsDb, seamJump, largestStep;
};

Stats measure(const Track& tr) {
    double peak = 0, sum = 0, step = 0;
    for (size_t i = 0; i < tr.data.size(); ++i) {
        peak = std::max(peak, double(std::fabs(tr.data[i])));
        sum += double(tr.data[i]) * tr.data[i];
        if (i > 0) step = std::max(step, double(std::fabs(tr.data[i] - tr.data[i - 1])));
    }
    const double rms = std::sqrt(sum / double(tr.data.size()));
    return {double(tr.data.size()) / tr.rate, 20 * std::log10(peak), 20 * std::log10(rms),
            std::fabs(double(tr.data.front()) - tr.data.back()), step};
}

void normalise(Track& tr) {
    float peak = 0;
    for (float s : tr.data) peak = std::max(peak, std::fabs(s));
    if (peak <= 0) return;
    const float k = float(kPeak / peak);
    for (float& s : tr.data) s *= k;
}

bool writeWav(const std::filesystem::path& path, const Track& tr) {
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    const uint32_t bytes = uint32_t(tr.data.size() * 2);
    auto u32 = [&](uint32_t v) {
        const unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        out.write(reinterpret_cast<const char*>(b), 4);
    };
    auto u16 = [&](uint16_t v) {
        const unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
        out.write(reinterpret_cast<const char*>(b), 2);
    };
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(uint32_t(tr.rate));
    u32(uint32_t(tr.rate) * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    for (float s : tr.data) {
        const long v = std::lround(std::clamp(double(s), -1.0, 1.0) * 32767.0);
        u16(uint16_t(int16_t(v)));
    }
    return bool(out);
}

// ---------------------------------------------------------------------------------------------
// The sounds.

// The bird hits the wrong colour: a low thump for the impact, a falling tone for the tumble,
// and a breath of dark noise so the hit has weight without any sharp edge.
Track makeDeath() {
    Track tr(44100, 0.55, false);
    const double length = 0.55;
    Noise noise(7);
    OnePole dark(1200, tr.rate), darker(1500, tr.rate);
    double thump = 0, fall = 0;
    for (long i = 0; i < tr.size(); ++i) {
        const double t = double(i) / tr.rate;
        thump += kTwoPi * (55 + 150 * std::exp(-t / 0.025)) / tr.rate;
        fall += kTwoPi * (480 * std::exp(-t / 0.22) + 90) / tr.rate;
        const double end = taper(t, length, 0.55);
        const double a = std::min(1.0, t / 0.002) * std::exp(-t / 0.10);
        const double b = std::min(1.0, t / 0.008) * std::exp(-t / 0.20);
        const double c = std::min(1.0, t / 0.001) * std::exp(-t / 0.035);
        const double tone = std::sin(fall) - std::sin(3 * fall) / 9 + std::sin(5 * fall) / 25;
        tr.add(i, end * (a * std::sin(thump) + 0.45 * b * tone + 0.6 * c * darker(dark(noise.next()))));
    }
    return tr;
}

// A quick rising chirp.
Track makeJump() {
    Track tr(44100, 0.16, false);
    const double length = 0.16;
    double phase = 0;
    for (long i = 0; i < tr.size(); ++i) {
        const double t = double(i) / tr.rate;
        phase += kTwoPi * (330 + 420 * (1 - std::exp(-t / 0.045))) / tr.rate;
        const double env = std::min(1.0, t / 0.004) * std::exp(-t / 0.05) * taper(t, length, 0.5);
        tr.add(i, env * (std::sin(phase) + 0.2 * std::sin(2 * phase)));
    }
    return tr;
}

// Two bright bell notes a fifth apart.
Track makePickup() {
    Track tr(44100, 0.4, false);
    Voice bell;
    bell.partials = {{1, 1}, {2, 0.35, 0.08}, {3, 0.12, 0.05}, {4.2, 0.06, 0.03}};
    bell.env = {0.003, 0.09, 0.0, 0.12};
    bell.brightHz = 8000;
    playNote(tr, bell, 0.0, 0.07, midiHz(midiOf("E6")), 0.8);
    playNote(tr, bell, 0.07, 0.2, midiHz(midiOf("B6")), 0.9);
    return tr;
}

struct Note {
    double beat;    // from the start of the loop
    double beats;   // how long it is held
    const char* name;
};

void playPart(Track& tr, const Voice& v, const std::vector<Note>& notes, double beatSec, double gain,
              double legato = 0.9) {
    for (const Note& n : notes)
        playNote(tr, v, n.beat * beatSec, n.beats * beatSec * legato, midiHz(midiOf(n.name)), gain);
}

// Title screen: 80 BPM, four bars of Cmaj7 - Am7 - Fmaj7 - G6, 12 s. Soft pad, round bass, a
// music-box arpeggio and a slow bell tune, all in a small room with a dotted echo.
Track makeMenuMusic() {
    constexpr double kBpm = 80, kBeat = 60 / kBpm;
    constexpr int kBars = 4;
    Track tr(22050, kBars * 4 * kBeat, true);
    Track air(22050, kBars * 4 * kBeat, true);  // what the echo and the room hear

    const std::vector<std::vector<const char*>> chords = {
        {"C4", "E4", "G4", "B4"}, {"A3", "C4", "E4", "G4"}, {"F3", "A3", "C4", "E4"}, {"G3", "B3", "D4", "E4"}};
    const char* roots[] = {"C3", "A2", "F2", "G2"};
    const char* fifths[] = {"G2", "E2", "C3", "D3"};

    Voice pad;
    pad.partials = trianglePartials(9);
    pad.partials.push_back({2, 0.12});
    pad.env = {0.6, 1.2, 0.75, 1.4};
    pad.brightHz = 1800;
    pad.chorusCents = 7;
    for (int bar = 0; bar < kBars; ++bar)
        for (const char* n : chords[size_t(bar)])
            playNote(air, pad, bar * 4 * kBeat, 4 * kBeat - 0.4, midiHz(midiOf(n)), 0.10);

    Voice bass;
    bass.partials = {{1, 1}, {2, 0.3}, {3, 0.1}};
    bass.env = {0.02, 0.6, 0.5, 0.35};
    bass.brightHz = 600;
    for (int bar = 0; bar < kBars; ++bar) {
        playNote(tr, bass, (bar * 4) * kBeat, 2.6 * kBeat, midiHz(midiOf(roots[bar])), 0.30);
        playNote(tr, bass, (bar * 4 + 3) * kBeat, 0.7 * kBeat, midiHz(midiOf(fifths[bar])), 0.20);
    }

    Voice box;
    box.partials = {{1, 1}, {2, 0.25, 0.15}, {3, 0.1, 0.08}, {5.1, 0.04, 0.04}};
    box.env = {0.004, 0.35, 0.0, 0.3};
    box.brightHz = 5000;
    const int order[] = {0, 1, 2, 3, 2, 1, 2, 1};
    for (int bar = 0; bar < kBars; ++bar)
        for (int k = 0; k < 8; ++k) {
            const int midi = midiOf(chords[size_t(bar)][size_t(order[k])]) + 12;
            const double at = (bar * 4 + k * 0.5) * kBeat;
            playNote(tr, box, at, 0.4 * kBeat, midiHz(midi), 0.08);
            playNote(air, box, at, 0.4 * kBeat, midiHz(midi), 0.05);
        }

    Voice bell;
    bell.partials = {{1, 1}, {2, 0.2, 0.4}, {3, 0.08, 0.25}};
    bell.env = {0.02, 0.9, 0.35, 0.6};
    bell.brightHz = 3000;
    bell.vibratoHz = 5;
    bell.vibratoCents = 8;
    bell.vibratoDelay = 0.3;
    const std::vector<Note> tune = {
        {0, 2, "G5"},  {2, 1, "E5"},  {3, 1, "D5"},  {4, 3, "C5"},  {7, 1, "E5"},
        {8, 1, "A4"},  {9, 1, "C5"},  {10, 2, "E5"}, {12, 2, "D5"}, {14, 1.5, "B4"},
    };
    playPart(tr, bell, tune, kBeat, 0.16);
    playPart(air, bell, tune, kBeat, 0.10);

    mixInto(tr, air.data, 1.0);
    mixInto(tr, ringEcho(air.data, std::lround(0.75 * kBeat * tr.rate), 0.35, 2500, tr.rate), 0.35);
    mixInto(tr, ringRoom(air.data, tr.rate, 0.78), 0.25);
    normalise(tr);
    return tr;
}

// The run: 128 BPM in A minor, eight bars of Am - F - C - G twice, 15 s. Four-on-the-floor
// kick, backbeat snare, offbeat hats, an octave-pulse bass, offbeat chord stabs and a lead
// whose second half answers the first. The last bar rolls the snare into the top of the loop.
Track makeRunMusic() {
    constexpr double kBpm = 128, kBeat = 60 / kBpm;
    constexpr int kBars = 8;
    Track tr(22050, kBars * 4 * kBeat, true);
    Track air(22050, kBars * 4 * kBeat, true);

    const std::vector<std::vector<const char*>> chords = {
        {"A3", "C4", "E4"}, {"A3", "C4", "F4"}, {"G3", "C4", "E4"}, {"G3", "B3", "D4"}};
    const char* roots[] = {"A2", "F2", "C3", "G2"};

    for (int beat = 0; beat < kBars * 4; ++beat) {
        const double at = beat * kBeat;
        kick(tr, at, 0.48);
        if (beat % 2 == 1 && beat != kBars * 4 - 1) snare(tr, at, 0.28, uint32_t(100 + beat));
        hat(tr, at + 0.5 * kBeat, 0.16, uint32_t(500 + beat));
        hat(tr, at + 0.75 * kBeat, 0.06, uint32_t(900 + beat));
    }
    for (int k = 0; k < 4; ++k)  // the roll into the top of the loop
        snare(tr, (kBars * 4 - 1 + k * 0.25) * kBeat, 0.12 + 0.06 * k, uint32_t(1300 + k));

    Voice bass;
    bass.partials = sawPartials(12);
    bass.env = {0.005, 0.12, 0.45, 0.05};
    bass.brightHz = 700;
    const int octaveUp[] = {0, 0, 12, 0, 0, 12, 0, 12};
    for (int bar = 0; bar < kBars; ++bar)
        for (int k = 0; k < 8; ++k) {
            const int midi = midiOf(roots[bar % 4]) + octaveUp[k];
            playNote(tr, bass, (bar * 4 + k * 0.5) * kBeat, 0.32 * kBeat, midiHz(midi), 0.22);
        }

    Voice stab;
    stab.partials = squarePartials(9);
    stab.env = {0.004, 0.08, 0.3, 0.08};
    stab.brightHz = 1500;
    stab.chorusCents = 9;
    for (int bar = 0; bar < kBars; ++bar)
        for (int k = 0; k < 4; ++k)
            for (const char* n : chords[size_t(bar % 4)]) {
                const double at = (bar * 4 + k + 0.5) * kBeat;
                playNote(tr, stab, at, 0.2 * kBeat, midiHz(midiOf(n)), 0.045);
                playNote(air, stab, at, 0.2 * kBeat, midiHz(midiOf(n)), 0.02);
            }

    Voice lead;
    lead.partials = squarePartials(11);
    lead.partials.push_back({2, 0.15});
    lead.env = {0.01, 0.25, 0.6, 0.09};
    lead.brightHz = 2200;
    lead.vibratoHz = 5.5;
    lead.vibratoCents = 12;
    lead.vibratoDelay = 0.18;
    const std::vector<Note> tune = {
        // first half: the question
        {0, 0.5, "E5"},  {0.5, 0.5, "E5"}, {1, 0.5, "D5"},  {1.5, 0.5, "C5"}, {2, 1, "D5"},   {3, 1, "E5"},
        {4, 1.5, "C5"},  {5.5, 0.5, "A4"}, {6, 1, "C5"},    {7, 1, "A4"},
        {8, 0.5, "G4"},  {8.5, 0.5, "C5"}, {9, 1, "E5"},    {10, 1, "G5"},    {11, 0.5, "E5"}, {11.5, 0.5, "D5"},
        {12, 2, "D5"},   {14, 1, "B4"},    {15, 1, "D5"},
        // second half: the answer, an octave of light higher
        {16, 0.5, "A5"}, {16.5, 0.5, "G5"}, {17, 1, "E5"},  {18, 0.5, "D5"},  {18.5, 0.5, "E5"}, {19, 1, "G5"},
        {20, 1.5, "A5"}, {21.5, 0.5, "G5"}, {22, 1, "F5"},  {23, 1, "E5"},
        {24, 0.5, "E5"}, {24.5, 0.5, "G5"}, {25, 1, "C6"},  {26, 0.5, "B5"},  {26.5, 0.5, "G5"}, {27, 1, "E5"},
        {28, 1, "D5"},   {29, 1, "B4"},    {30, 1, "G4"},   {31, 0.5, "B4"},  {31.5, 0.5, "D5"},
    };
    playPart(tr, lead, tune, kBeat, 0.10, 0.85);
    playPart(air, lead, tune, kBeat, 0.06, 0.85);

    mixInto(tr, ringEcho(air.data, std::lround(0.75 * kBeat * tr.rate), 0.3, 2200, tr.rate), 0.5);
    mixInto(tr, ringRoom(air.data, tr.rate, 0.7), 0.2);
    normalise(tr);
    return tr;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path out = argc > 1 ? fs::path(argv[1]) : fs::path(VANTREL_ASSET_DIR) / "sounds";
    std::error_code ec;
    fs::create_directories(out, ec);

    struct Item {
        const char* file;
        Track (*make)();
    } items[] = {
        {"death.wav", [] { auto t = makeDeath(); normalise(t); return t; }},
        {"jump.wav", [] { auto t = makeJump(); normalise(t); return t; }},
        {"pickup.wav", [] { auto t = makePickup(); normalise(t); return t; }},
        {"menu_music.wav", makeMenuMusic},
        {"run_music.wav", makeRunMusic},
    };
    int failures = 0;
    for (const Item& item : items) {
        const Track tr = item.make();
        const fs::path path = out / item.file;
        if (!writeWav(path, tr)) {
            std::fprintf(stderr, "soundgen: cannot write %s\n", path.string().c_str());
            ++failures;
            continue;
        }
        const Stats s = measure(tr);
        std::printf("%-15s %6.3f s  %5d Hz  peak %6.2f dBFS  rms %6.2f dBFS", item.file, s.seconds, tr.rate,
                    s.peakDb, s.rmsDb);
        if (tr.loop) std::printf("  seam step %.4f (largest step inside %.4f)", s.seamJump, s.largestStep);
        std::printf("\n");
    }
    return failures ? 1 : 0;
}
