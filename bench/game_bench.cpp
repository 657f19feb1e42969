// Speed and memory of the run: a simulated frame under autoplay (logic and physics), the same
// frame replayed from the bot's recorded presses without the bot (what a replay's verifier
// pays), a whole ten-minute replay, a full repaint of the road after a pickup, a drawn frame
// into the 1080x1920 target, the heap allocations of a thousand frames of steady play, and the
// scene built again at a retry.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <vector>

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
#include "src/road/GameManager.h"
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

// A fresh game as `--headless` builds it (with `--no-render` unless `render`), seed 7, fresh
// preferences, both servers on a refused port. `hook` feeds the input each frame.
std::unique_ptr<engine::Engine> makeEngine(bool render, bool colorAssist, std::function<void(engine::Engine&)> hook) {
    engine::Log::instance().setStderr(false);
    engine::Prefs::instance().openInMemory();
    // A server on the player's default address would be measured with the game.
    vantrel::Settings::instance().load(testsupport::offlineSettingsFile());
    engine::Prefs::instance().setInt(vantrel::TagDefine::ColorAssist, colorAssist ? 1 : 0);
    engine::Random::global().seed(7);
    vantrel::GameContainer::deathCount = 0;
    auto eng = std::make_unique<engine::Engine>();
    engine::assemble(*eng, engine::nullBackend(), vantrel::assets::fontPath()).render.setEnabled(render);
    eng->addFrameHook(std::move(hook));
    vantrel::registerGameScene(*eng);
    eng->loadScene(vantrel::kGameSceneName);
    return eng;
}

void dropEngine(std::unique_ptr<engine::Engine>& eng) {
    eng->scene().unload();
    eng.reset();
    vantrel::GameContainer::player.reset();
    vantrel::assets::clearCache();
}

struct Game {
    std::unique_ptr<engine::Engine> eng;
    vantrel::AutoPlayer bot;
    double botSeconds = 0;  // time spent deciding, to tell the game's cost from the bot's
    explicit Game(bool render, bool colorAssist = false) {
        eng = makeEngine(render, colorAssist, [this](engine::Engine& e) {
            const auto t0 = std::chrono::steady_clock::now();
            bot.beforeFrame(e);
            botSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        });
        eng->runFrames(120);  // title, tap to play, into the run
    }
    ~Game() { dropEngine(eng); }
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

// What a replay is made of: the presses the game saw in each frame once its input was fed.
struct Press {
    long long frame;
    bool space, pointerDown, pointerUp, padSouth;
    engine::Vec2 downAt, upAt;
};

// Everything a run's outcome shows, to tell a faithful replay from one that drifted.
struct Outcome {
    int score = 0, deaths = 0, roads = 0;
    float x = 0, y = 0;
    bool operator==(const Outcome&) const = default;
};

Outcome outcomeNow() {
    Outcome o;
    if (const auto* gc = vantrel::GameContainer::Stored()) o.score = gc->score;
    o.deaths = vantrel::GameContainer::deathCount;
    if (const auto* gm = vantrel::GameManager::Stored()) o.roads = gm->numRoadOnStage;
    if (const auto* p = vantrel::GameContainer::player.tryGet()) {
        o.x = p->gameObject().position().x;
        o.y = p->gameObject().position().y;
    }
    return o;
}

constexpr long long kTenMinutes = 36000;  // frames of 1/60 s

// The bot plays ten minutes (retrying after any death) and its presses are kept: recorded once
// per process, the replays below then cost no look-ahead.
struct Recording {
    std::vector<Press> presses;
    Outcome end;
};

const Recording& botRecording() {
    static const Recording rec = [] {
        Recording r;
        vantrel::AutoPlayer bot;
        auto eng = makeEngine(false, false, [&](engine::Engine& e) {
            bot.beforeFrame(e);
            const engine::Input& in = e.input();
            const Press p{e.time().frameCount,         in.keyDown(engine::Key::Space), in.pointerDown(),
                          in.pointerUp(),              in.padButtonDown(engine::PadButton::South),
                          in.pointerDownPosition(),    in.pointerPosition()};
            if (p.space || p.pointerDown || p.pointerUp || p.padSouth) r.presses.push_back(p);
        });
        eng->runFrames(kTenMinutes);
        r.end = outcomeNow();
        dropEngine(eng);
        return r;
    }();
    return rec;
}

// Feeds a recording's presses back frame by frame, as the replay's verifier would.
struct Replayer {
    const std::vector<Press>& presses;
    size_t next = 0;
    void operator()(engine::Engine& e) {
        engine::Input& in = e.input();
        for (; next < presses.size() && presses[next].frame <= e.time().frameCount; ++next) {
            const Press& p = presses[next];
            if (p.frame != e.time().frameCount) continue;
            if (p.space) {
                in.pressKey(engine::Key::Space);
                in.releaseKey(engine::Key::Space);
            }
            if (p.pointerDown) in.pressPointer(p.downAt);
            if (p.pointerUp) in.releasePointer(p.upAt);
            if (p.padSouth) {
                in.pressPadButton(engine::PadButton::South);
                in.releasePadButton(engine::PadButton::South);
            }
        }
    }
};

// One simulated frame with nothing drawn and no bot: the bot's ten minutes replayed from its
// presses, over and over (the scene built anew between two replays is not counted).
void BM_SimulatedFrame(benchmark::State& state) {
    const Recording& rec = botRecording();
    std::unique_ptr<engine::Engine> eng;
    auto begin = [&] {
        eng = makeEngine(false, false, [feed = Replayer{rec.presses}](engine::Engine& e) mutable { feed(e); });
    };
    begin();
    for (auto _ : state) {
        if (eng->time().frameCount == kTenMinutes) {
            state.PauseTiming();
            if (!(outcomeNow() == rec.end)) state.SkipWithError("the replay did not end as the recorded run");
            dropEngine(eng);
            begin();
            state.ResumeTiming();
        }
        eng->frame();
    }
    dropEngine(eng);
}
BENCHMARK(BM_SimulatedFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A whole ten-minute replay (36,000 frames from a fresh scene), nothing drawn, no bot: the CPU
// time a verifier spends on one run. Fails when the replay does not end as the bot's run did.
void BM_TenMinuteReplay(benchmark::State& state) {
    const Recording& rec = botRecording();
    for (auto _ : state) {
        state.PauseTiming();
        Replayer feed{rec.presses};
        auto eng = makeEngine(false, false, [&feed](engine::Engine& e) { feed(e); });
        state.ResumeTiming();
        eng->runFrames(kTenMinutes);
        state.PauseTiming();
        if (!(outcomeNow() == rec.end)) state.SkipWithError("the replay did not end as the recorded run");
        dropEngine(eng);
        state.ResumeTiming();
    }
    state.counters["us_per_frame"] =
        benchmark::Counter(static_cast<double>(kTenMinutes), benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
}
BENCHMARK(BM_TenMinuteReplay)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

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
