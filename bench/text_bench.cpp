// What a label costs: laying out and rasterising it when its text changes (a top-five row that
// the server's reply fills), for names of several scripts and for a name that must shrink and
// be cut, and what a steady frame pays for a label that did not change (the cached raster).
// The fonts are the game's: the bundled one, then the system's fallbacks.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/Log.h"
#include "engine/ui/TextRenderer.h"
#include "scenes/Assets.h"

using namespace engine;

namespace {

struct Name {
    const char* what;
    std::string text;
};

const Name kNames[] = {
    {"latin, fits", "Reference"},
    {"latin, 20 W: shrunk and cut", std::string(20, 'W')},
    {"chinese and japanese", "\xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E \xE3\x82\x84\xE3\x81\xBE\xE3\x81\xA0"},
    {"arabic, right to left", "\xD9\x85\xD8\xAD\xD9\x85\xD8\xAF \xD8\xB9\xD9\x84\xD9\x8A"},
    {"devanagari", "\xE0\xA4\xB8\xE0\xA5\x81\xE0\xA4\xA8\xE0\xA5\x80\xE0\xA4\xA4\xE0\xA4\xBE "
                   "\xE0\xA4\xA6\xE0\xA5\x87\xE0\xA4\xB5\xE0\xA5\x80"},
    {"mixed directions", "David \xD7\x93\xD7\x95\xD7\x93 \xD7\x9B\xD7\x94\xD7\x9F 42"},
};

// A name label of a top-five row: 460 x 90, 46 px, down to 24 px.
Text rowLabel() {
    Text t;
    t.fontSize = 46;
    t.fitLine = true;
    t.minFontSize = 24;
    t.alignment = TextAlign::MiddleLeft;
    return t;
}

void BM_NameChanged(benchmark::State& state) {
    static TextRenderer tr(vantrel::assets::fontPath());
    const Name& name = kNames[state.range(0)];
    state.SetLabel(name.what);
    Text t = rowLabel();
    // Two texts in turn, so that every call lays out and rasterises anew.
    const std::string texts[2] = {name.text, name.text + "."};
    tr.prepare(t, 460, 90);  // fonts opened and fallbacks found once, as after the first reply
    int i = 0;
    for (auto _ : state) {
        t.text = texts[i ^= 1];
        benchmark::DoNotOptimize(tr.prepare(t, 460, 90));
    }
}
BENCHMARK(BM_NameChanged)->DenseRange(0, sizeof kNames / sizeof kNames[0] - 1)->Unit(benchmark::kMicrosecond);

void BM_SteadyFrame(benchmark::State& state) {
    static TextRenderer tr(vantrel::assets::fontPath());
    Text t = rowLabel();
    t.text = kNames[state.range(0)].text;
    state.SetLabel(kNames[state.range(0)].what);
    tr.prepare(t, 460, 90);
    for (auto _ : state) benchmark::DoNotOptimize(tr.prepare(t, 460, 90));
}
BENCHMARK(BM_SteadyFrame)->Arg(0)->Arg(5)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
    LogCapture quiet;  // a missing fallback font would log once
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
