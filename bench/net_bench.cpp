// What requests in flight cost the frame: a frame of the game (title screen, headless, not
// drawn) with none, and with eight requests to a loopback listener that accepts and never
// answers. The client is polled once a frame, so the two should cost the same.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/Assemble.h"
#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/net/HttpClient.h"
#include "engine/null/NullBackend.h"
#include "engine/platform/Prefs.h"
#include "engine/render/RenderSystem.h"
#include "scenes/Assets.h"
#include "scenes/GameScene.h"
#include "src/game/GameContainer.h"

namespace {

// Accepts connections at the kernel (the backlog) and never reads or answers.
struct SilentListener {
    int fd = -1;
    int port = 0;
    SilentListener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 64);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~SilentListener() { ::close(fd); }
};

void BM_FrameWithRequestsInFlight(benchmark::State& state) {
    engine::Log::instance().setStderr(false);
    engine::Prefs::instance().openInMemory();
    engine::Random::global().seed(7);
    auto eng = std::make_unique<engine::Engine>();
    const engine::Systems systems = engine::assemble(*eng, engine::nullBackend(), vantrel::assets::fontPath());
    systems.render.setEnabled(false);
    engine::net::HttpClient& client = systems.http;  // 60 s without progress: longer than a measurement
    vantrel::registerGameScene(*eng);
    eng->loadScene(vantrel::kGameSceneName);
    eng->runFrames(120);  // the scene's own start-up requests have finished by now

    SilentListener silent;
    std::vector<engine::net::HttpRequestPtr> inFlight;
    for (int i = 0; i < state.range(0); ++i) {
        engine::net::RequestOptions options;
        options.url = "http://127.0.0.1:" + std::to_string(silent.port) + "/" + std::to_string(i);
        inFlight.push_back(client.start(options));
    }
    eng->runFrames(30);  // connected and waiting
    for (auto _ : state) eng->frame();
    state.counters["in_flight"] = static_cast<double>(client.running());

    inFlight.clear();
    eng->scene().unload();
    eng.reset();
    vantrel::GameContainer::player.reset();
    vantrel::assets::clearCache();
}
BENCHMARK(BM_FrameWithRequestsInFlight)
    ->Arg(0)
    ->Arg(8)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
