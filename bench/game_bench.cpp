// Speed and memory of the run: a simulated frame under autoplay (logic and physics), a full
// repaint of the road after a pickup, a drawn frame into the 1080x1920 target, the heap
// allocations of a thousand frames of steady play, and the scene built again at a retry.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>

#include <benchmark/benchmark.h>

#include "engine/Assemble.h"
#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/null/NullBackend.h"
#include "engine/platform/Prefs.h"
#include "engine/render/RenderSystem.h"
#include "scenes/Assets.h"
#include "scenes/GameScene.h"
#include "src/automation/AutoPlayer.h"
#include "src/core/TagDefine.h"
#include "src/game/ColorPlayer.h"
#include "src/core/Settings.h"
#include "src/game/GameContainer.h"
#include "tests/support/OfflineServers.h"

// Counting allocations means replacing the global operator new; GCC then sees malloc'd memory
// reach free through inlined deletes and warns, which is exactly what is intended here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<long long> g_allocs{0};
}

void* operator new(std::size_t n) {
    ++g_allocs;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct Game {
    std::unique_ptr<engine::Engine> eng;
    vantrel::AutoPlayer bot;
    double botSeconds = 0;  // time spent deciding, to tell the game's cost from the bot's
    explicit Game(bool render, bool colorAssist = false) {
        engine::Log::instance().setStderr(false);
        engine::Prefs::instance().openInMemory();
        // A server on the player's default address would be measured with the game.
        vantrel::Settings::instance().load(testsupport::offlineSettingsFile());
        engine::Prefs::instance().setInt(vantrel::TagDefine::ColorAssist, colorAssist ? 1 : 0);
        engine::Random::global().seed(7);
        eng = std::make_unique<engine::Engine>();
        engine::assemble(*eng, engine::nullBackend(), vantrel::assets::fontPath()).render.setEnabled(render);
        eng->addFrameHook([this](engine::Engine& e) {
            const auto t0 = std::chrono::steady_clock::now();
            bot.beforeFrame(e);
            botSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        });
        vantrel::registerGameScene(*eng);
        eng->loadScene(vantrel::kGameSceneName);
        eng->runFrames(120);  // title, tap to play, into the run
    }
    ~Game() {
        eng->scene().unload();
        eng.reset();
        vantrel::GameContainer::player.reset();
        vantrel::assets::clearCache();
    }
    void frame() {
        eng->frame();
        // A death is the end of a benchmarked run: start over in a fresh scene.
        if (vantrel::GameContainer::player && vantrel::GameContainer::player->isDead) {
            eng->loadScene(vantrel::kGameSceneName);
            eng->runFrames(60);
        }
    }
};

// Arg 1 in each: the same with the colour-assist marks shown.
void BM_SimulatedFrameAutoplay(benchmark::State& state) {
    Game g(false, state.range(0) == 1);
    g.botSeconds = 0;
    for (auto _ : state) g.frame();
    state.counters["bot_us"] = benchmark::Counter(g.botSeconds * 1e6 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SimulatedFrameAutoplay)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_RebuildRoadColor(benchmark::State& state) {
    Game g(false, state.range(0) == 1);
    auto& flow = vantrel::GameContainer::Instance();
    int c = 0;
    for (auto _ : state) {
        vantrel::GameContainer::player->currentRoadColor = static_cast<vantrel::RoadType>(c++ & 3);
        flow.ReBuildRoadColor();
    }
}
BENCHMARK(BM_RebuildRoadColor)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_DrawnFrame(benchmark::State& state) {
    Game g(true, state.range(0) == 1);
    auto* render = engine::RenderSystem::get();
    for (auto _ : state) render->render(*g.eng);
}
BENCHMARK(BM_DrawnFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Heap allocations over 1000 frames of steady play after warm-up (the goal is none). The
// warm-up is a minute of play: jumps, pickups and road pieces that come alive for the first
// time, and the scene's recycled memory filled by them.
void BM_AllocationsPer1000Frames(benchmark::State& state) {
    Game g(false, state.range(0) == 1);
    for (int i = 0; i < 3600; ++i) g.frame();
    long long total = 0;
    for (auto _ : state) {
        const long long before = g_allocs.load();
        for (int i = 0; i < 1000; ++i) g.eng->frame();
        total = g_allocs.load() - before;
    }
    state.counters["allocations"] = static_cast<double>(total);
}
BENCHMARK(BM_AllocationsPer1000Frames)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// A retry: the scene unloaded and built again, its values file read and checked included.
void BM_SceneReload(benchmark::State& state) {
    Game g(false);
    for (auto _ : state) g.eng->loadScene(vantrel::kGameSceneName);
}
BENCHMARK(BM_SceneReload)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
