// Drawing a frame of a game-like scene into the 1080x1920 target: a backdrop of six panels,
// about 150 sprites (road tiles, pickups, spikes, some turned) and two particle systems of
// about 100 live particles each. The goal is a drawn frame in 3 ms or less.
//
// Each also reports heap allocations per frame, which should be zero once the scene is steady.
//
//   render_bench [--png PATH] [benchmark flags]   --png writes the scene's frame as a PNG instead
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/SpriteRenderer.h"

using namespace engine;

namespace {
std::atomic<long long> gAllocations{0};
}

// Out of line, so the compiler does not see malloc and free meet across an inlined new/delete.
[[gnu::noinline]] void* operator new(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TexturePtr gradient(Color top, Color bottom, int w, int h) {
    auto t = std::make_shared<Texture>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) t->setPixel(x, y, Color::lerp(bottom, top, y / float(h - 1)));
    return t;
}

// A road tile: a coloured face with a darker rim, opaque.
TexturePtr tile(Color face) {
    auto t = std::make_shared<Texture>(100, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const bool rim = x < 6 || y < 6 || x >= 94 || y >= 94;
            t->setPixel(x, y, rim ? Color{face.r * 0.6f, face.g * 0.6f, face.b * 0.6f} : face);
        }
    return t;
}

// A round pickup with soft edges, mostly transparent around it.
TexturePtr disc(Color c) {
    auto t = std::make_shared<Texture>(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float d = std::hypot(x - 31.5f, y - 31.5f) / 32.0f;
            const float a = std::clamp((1 - d) * 8, 0.0f, 1.0f);
            t->setPixel(x, y, {c.r * (0.7f + 0.3f * (x / 63.0f)), c.g, c.b, a});
        }
    return t;
}

TexturePtr spike() {
    auto t = std::make_shared<Texture>(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool inside = std::abs(x - 31.5f) < (63 - y) * 0.5f;
            t->setPixel(x, y, inside ? Color{0.85f, 0.85f, 0.9f, 1} : Color{0, 0, 0, 0});
        }
    return t;
}

struct Bench {
    Engine engine;
    RenderSystem* rs = nullptr;

    Bench() {
        rs = &engine.addSystem(std::make_unique<RenderSystem>());
        Scene& s = engine.scene();
        auto& cam = s.createObject("Main Camera").addComponent<Camera>();
        cam.orthographicSize = 9.6f;
        cam.backgroundColor = {0.45f, 0.7f, 0.95f, 1};

        // Backdrop: six overlapping panels across the view, hills to sky.
        const Color shades[6] = {{0.55f, 0.75f, 0.98f}, {0.6f, 0.8f, 0.9f},  {0.5f, 0.7f, 0.6f},
                                 {0.4f, 0.62f, 0.45f},  {0.3f, 0.5f, 0.35f}, {0.25f, 0.4f, 0.3f}};
        for (int i = 0; i < 6; ++i) {
            auto& go = s.createObject("Panel");
            go.setPosition({0, 7.5f - i * 3.0f});
            go.setLocalScale({10.8f / 0.64f, 4.0f / 0.64f, 1});
            auto& sr = go.addComponent<SpriteRenderer>();
            sr.sprite = Sprite::whole(gradient(shades[i], shades[i] * Color{0.8f, 0.8f, 0.8f, 1}, 64, 64));
            sr.sortingLayerName = "Background";
            sr.sortingOrder = i;
        }
        // Road: a hundred tiles in two lanes of the player's colour and others.
        const TexturePtr tiles[3] = {tile({0.9f, 0.3f, 0.3f}), tile({0.3f, 0.5f, 0.9f}), tile({0.95f, 0.8f, 0.2f})};
        for (int i = 0; i < 100; ++i) {
            auto& go = s.createObject("Tile");
            go.setPosition({-5.0f + (i % 25) * 0.45f, -6.0f + (i / 25) * 1.6f});
            go.addComponent<SpriteRenderer>().sprite = Sprite::whole(tiles[(i / 7) % 3]);
        }
        // Pickups, turning.
        const TexturePtr coin = disc({1, 0.85f, 0.2f});
        for (int i = 0; i < 30; ++i) {
            auto& go = s.createObject("Pickup");
            go.setPosition({-4.5f + (i % 10) * 1.0f, -4.8f + (i / 10) * 1.6f});
            go.setRotation(i * 12.0f);
            go.setLocalScale({1.2f, 1.2f, 1});
            auto& sr = go.addComponent<SpriteRenderer>();
            sr.sprite = Sprite::whole(coin);
            sr.sortingOrder = 1;
        }
        const TexturePtr sp = spike();
        for (int i = 0; i < 19; ++i) {
            auto& go = s.createObject("Spike");
            go.setPosition({-4.8f + i * 0.53f, -2.9f + (i % 3) * 1.6f});
            go.addComponent<SpriteRenderer>().sprite = Sprite::whole(sp);
        }
        // The runner, tilted mid-jump.
        auto& bird = s.createObject("Bird");
        bird.setPosition({-2.5f, 0.5f});
        bird.setRotation(20);
        auto& bsr = bird.addComponent<SpriteRenderer>();
        bsr.sprite = Sprite::whole(disc({0.95f, 0.3f, 0.3f}));
        bsr.sprite.pixelsPerUnit = 50;
        bsr.sortingLayerName = "Foreground";

        // Two particle systems, about a hundred live particles each.
        for (int i = 0; i < 2; ++i) {
            s.beginLoad();
            auto& ps = s.createObject("Sparks").addComponent<ParticleSystem>();
            ps.emissionRate = 100;
            ps.startLifetime = 1;
            ps.startSpeed = 2.5f;
            ps.startSize = 0.35f;
            ps.gravityModifier = 0.3f;
            ps.startColor = i ? Color{1, 0.9f, 0.4f, 1} : Color{0.6f, 0.9f, 1, 1};
            ps.maxParticles = 200;
            ps.gameObject().setPosition({i ? 2.5f : -1.5f, 1.5f + i});
            ps.renderer().sortingLayerName = "Foreground";
            s.endLoad();
        }
        engine.runFrames(90);  // particles reach their steady count
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

void countAllocations(benchmark::State& state, long long before) {
    const double frames = static_cast<double>(state.iterations());
    state.counters["allocs/frame"] = frames > 0 ? static_cast<double>(gAllocations.load() - before) / frames : 0.0;
}

void BM_DrawFrame(benchmark::State& state) {
    Bench& b = bench();
    const long long before = gAllocations.load();
    for (auto _ : state) {
        b.rs->render(b.engine);
        benchmark::DoNotOptimize(b.rs->frameRGBA().data());
    }
    countAllocations(state, before);
}
BENCHMARK(BM_DrawFrame)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// The same frame drawn at a window's size (percent of the reference), with the CPU time of
// every thread counted: what a window pays for each frame it shows.
void BM_DrawFrameScaled(benchmark::State& state) {
    Bench& b = bench();
    b.rs->setDrawScale(static_cast<float>(state.range(0)) / 100.0f);
    b.rs->render(b.engine);  // the frame at its new size and the half-size copies are made here
    const long long before = gAllocations.load();
    for (auto _ : state) {
        b.rs->render(b.engine);
        benchmark::DoNotOptimize(b.rs->frameRGBA().data());
    }
    countAllocations(state, before);
    b.rs->setDrawScale(1);
}
BENCHMARK(BM_DrawFrameScaled)->Arg(100)->Arg(70)->Arg(50)->Arg(25)->MeasureProcessCPUTime()->UseRealTime()
    ->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A whole engine frame of the same scene: particle simulation and the draw.
void BM_EngineFrame(benchmark::State& state) {
    Bench& b = bench();
    const long long before = gAllocations.load();
    for (auto _ : state) b.engine.frame();
    countAllocations(state, before);
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    Log::instance().setStderr(false);
    std::string png;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) png = argv[++i];
        else argv[kept++] = argv[i];
    }
    argc = kept;
    if (!png.empty()) {
        Log::instance().setStderr(true);
        return bench().rs->savePng(png) ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
