// What requests cost the frame.
//
// BM_FrameWithRequestsInFlight: a frame of the game (title screen, headless, not drawn) with
// none, and with eight requests to a loopback listener that accepts and never answers. The
// client is polled once a frame, so the two should cost the same.
//
// BM_LongestFrameWhileRepliesArrive: the game from its start until its start-up replies have
// been handled, against a server on a loopback port, one scenario per iteration. It reports the
// longest frame from the first second on (longest_ms: when replies are handled), the longest of
// the scene's start before it (start_ms) and the median frame (wall time of Engine::frame).
// Scenarios (the first argument):
//   0  a 4096 x 4096 PNG house ad (within the limits) arrives, is decoded, cached as JPEG and
//      shown: from the start until the popup holds it
//   1  the ads list and both top-five lists arrive as 1 MiB replies nested 520,000 deep, and
//      are read: from the start until all three have failed to read (one log line each)
//   2  the house ad of scenario 0 comes from the cache (a second start of the game)
//   3  as 0 with a 600 x 300 house ad (the shipped size): what showing the popup costs anyway
// The second argument draws the frames at 1080 x 1920 (1), at 540 x 960 as a window of that size
// does, through the half-size copies of shrunk images (2), or not at all (0). Frames follow each
// other at once (game time still steps 1/60 s a frame): a frame's cost is what is measured, not
// the pacing. The headless engine normally waits for the workers where it picks up their values,
// so that runs repeat; here it lets them land when ready, as a window does.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "engine/Assemble.h"
#include "engine/Engine.h"
#include "engine/codec/Image.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/net/HttpClient.h"
#include "engine/null/NullBackend.h"
#include "engine/platform/DataDir.h"
#include "engine/platform/Prefs.h"
#include "engine/render/RenderSystem.h"
#include "scenes/Assets.h"
#include "scenes/GameScene.h"
#include "src/ads/BannerManager.h"
#include "src/core/Settings.h"
#include "src/game/GameContainer.h"
#include "src/online/Messages.h"
#if __has_include("engine/task/JobQueue.h")
#include "engine/task/JobQueue.h"
#define VANTREL_BENCH_HAS_JOBS 1
#endif

namespace {

namespace fs = std::filesystem;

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

// An opaque house ad with enough detail that a 4096 x 4096 one (as large as the client takes)
// is a PNG of a few megabytes, well within the 16 MiB limit.
std::string houseAd(int w, int h) {
    engine::Texture tex(w, h);
    auto& px = tex.pixels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = px.data() + (static_cast<size_t>(y) * w + x) * 4;
            p[0] = static_cast<uint8_t>(x / 16);
            p[1] = static_cast<uint8_t>(y / 16);
            p[2] = static_cast<uint8_t>((x ^ y) * 3);
            p[3] = 255;
        }
    tex.touch();
    const auto bytes = engine::codec::encodePng(tex);
    return std::string(bytes.begin(), bytes.end());
}

std::string nestedDeep() { return std::string(520000, '[') + std::string(520000, ']'); }

// The ads server and the score server in one, on a loopback port, for the whole process (the
// ads list's address is made once per process). Each scenario sets what it answers.
class Servers {
public:
    static Servers& get() {
        static Servers s;
        return s;
    }
    enum class Answer { BigAd, SmallAd, Deep };
    void answer(Answer a) {
        std::lock_guard<std::mutex> lock(m_);
        answer_ = a;
    }
    const std::string& png() const { return png_; }

private:
    Servers() : png_(houseAd(4096, 4096)), smallPng_(houseAd(600, 300)), deepText_(nestedDeep()) {
        const std::string base = "http://127.0.0.1:" + std::to_string(port_ = srv_.bind_to_any_port("127.0.0.1"));
        auto listOf = [&](const std::string& image) {
            const nlohmann::json inner = {
                {"status", "OK"},
                {"Data",
                 {{"ProviderId", 1},
                  {"ProviderName", "Vantrel"},
                  {"Ads",
                   {{{"AdId", 1},
                     {"AdName", image},
                     {"AdTypeId", 1},
                     {"AdType", "Image"},
                     {"Content", base + "/ads/" + image},
                     {"LinkUrl", "https://example.com/vantrel"}}}},
                  {"AdmobAdUnits", nlohmann::json::array()}}}};
            return nlohmann::json{{"GetAdsListResult", inner.dump()}}.dump();
        };
        bigList_ = listOf("big.png");
        smallList_ = listOf("small.png");
        srv_.Get("/DataService.svc/json/GetAdsList", [this](const httplib::Request&, httplib::Response& res) {
            const Answer a = answer();
            res.set_content(a == Answer::Deep ? deepText_ : a == Answer::BigAd ? bigList_ : smallList_, "application/json");
        });
        srv_.Get("/api/score/gethigherscore", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(answer() == Answer::Deep ? deepText_ : std::string(R"({"highscore":[]})"), "application/json");
        });
        srv_.Get("/ads/big.png", [this](const httplib::Request&, httplib::Response& res) { res.set_content(png_, "image/png"); });
        srv_.Get("/ads/small.png", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(smallPng_, "image/png");
        });
        thread_ = std::thread([this] { srv_.listen_after_bind(); });
        while (!srv_.is_running()) std::this_thread::yield();

        const fs::path file = fs::temp_directory_path() / ("vantrel-net-bench-" + std::to_string(::getpid()) + ".json");
        std::ofstream(file) << nlohmann::json{{"scoreServerUrl", base}, {"adsServerUrl", base}}.dump();
        vantrel::Settings::instance().load(file.string());
        fs::remove(file);
        vantrel::ClientMessage::domainName();
    }
    ~Servers() {
        srv_.stop();
        thread_.join();
    }
    Answer answer() {
        std::lock_guard<std::mutex> lock(m_);
        return answer_;
    }

    httplib::Server srv_;
    int port_ = 0;
    std::thread thread_;
    std::mutex m_;
    Answer answer_ = Answer::BigAd;
    std::string png_, smallPng_, deepText_, bigList_, smallList_;
};

// No reply is handled before the request runner's first check, a second in: the frames before
// it are the scene's start (art decoded at its first draw), what every start costs.
constexpr size_t kStartFrames = 30;

struct FrameTimes {
    std::vector<double> ms;
    void add(double v) { ms.push_back(v); }
    double longest(size_t from, size_t to) const {
        double m = 0;
        for (size_t i = from; i < std::min(to, ms.size()); ++i) m = std::max(m, ms[i]);
        return m;
    }
    double median() {
        if (ms.empty()) return 0;
        std::vector<double> s = ms;
        std::nth_element(s.begin(), s.begin() + s.size() / 2, s.end());
        return s[s.size() / 2];
    }
};

void BM_LongestFrameWhileRepliesArrive(benchmark::State& state) {
    const int scenario = static_cast<int>(state.range(0));
    const bool draw = state.range(1) != 0;
    const float drawScale = state.range(1) == 2 ? 0.5f : 1.0f;
    engine::Log::instance().setStderr(false);
    Servers& servers = Servers::get();
    servers.answer(scenario == 1 ? Servers::Answer::Deep : scenario == 3 ? Servers::Answer::SmallAd : Servers::Answer::BigAd);
    const fs::path data = fs::temp_directory_path() / ("vantrel-net-bench-data-" + std::to_string(::getpid()));

    double longest = 0, startup = 0, median = 0, frames = 0;
    int done = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(data);
        fs::create_directories(data / "DLC" / "Collection");
        if (scenario == 2) {
            // What a first start left in the cache.
            std::string why;
            const auto decoded = engine::codec::decodeImage(std::vector<uint8_t>(servers.png().begin(), servers.png().end()));
            engine::codec::writeFile((data / "DLC" / "Collection" / "big.png").string(),
                                     engine::codec::encodeJpeg(*decoded.texture, 75, &why));
        }
        engine::DataDir::instance().setOverride(data);
        engine::Prefs::instance().openInMemory();
        engine::Random::global().seed(7);
        engine::LogCapture log;
        auto eng = std::make_unique<engine::Engine>();
        engine::Backend backend = engine::nullBackend();
#ifdef VANTREL_BENCH_HAS_JOBS
        backend.jobPickup = engine::JobQueue::Pickup::WhenReady;
#endif
        const engine::Systems systems = engine::assemble(*eng, std::move(backend), vantrel::assets::fontPath());
        systems.render.setEnabled(draw);
        systems.render.setDrawScale(drawScale);
        vantrel::registerGameScene(*eng);
        state.ResumeTiming();

        eng->loadScene(vantrel::kGameSceneName);
        FrameTimes times;
        auto finished = [&] {
            if (scenario == 1)
                return log.countPrefix("HighScore Error: ") >= 2 && log.countPrefix("GetBanner Error: ") >= 1;
            return vantrel::BannerManager::isBannerReady() && eng->scene().find("bannerPanel") != nullptr;
        };
        // Frames come at 60 a second, as in a window: the network and the workers have the time
        // they would have there. Only the frame itself is timed.
        const auto period = std::chrono::microseconds(16667);
        auto next = std::chrono::steady_clock::now();
        auto frame = [&] {
            std::this_thread::sleep_until(next);
            next += period;
            const auto t0 = std::chrono::steady_clock::now();
            eng->frame();
            times.add(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        };
        for (int i = 0; i < 60 * 60 && !finished(); ++i) frame();
        // A few frames more: the first frames that draw what has come.
        for (int i = 0; i < 5; ++i) frame();
        // NET_BENCH_TRACE=1 lists the frames over 4 ms, to see which they are.
        if (std::getenv("NET_BENCH_TRACE")) {
            std::string line;
            for (size_t i = 0; i < times.ms.size(); ++i)
                if (times.ms[i] > 4) line += " #" + std::to_string(i) + "=" + std::to_string(times.ms[i]);
            std::fprintf(stderr, "scenario %d, drawn %d, %zu frames:%s\n", scenario, static_cast<int>(state.range(1)),
                         times.ms.size(), line.c_str());
        }
        done += finished() ? 1 : 0;
        longest = std::max(longest, times.longest(kStartFrames, times.ms.size()));
        startup = std::max(startup, times.longest(0, kStartFrames));
        median += times.median();
        frames += static_cast<double>(times.ms.size());

        state.PauseTiming();
        eng->setBackground(true);  // resets the house ad's class-wide flags, as a new process has them
        eng->scene().unload();
        eng.reset();
        vantrel::GameContainer::player.reset();
        vantrel::assets::clearCache();
        engine::DataDir::instance().setOverride(std::nullopt);
        state.ResumeTiming();
    }
    fs::remove_all(data);
    const double n = static_cast<double>(state.iterations());
    state.counters["longest_ms"] = longest;
    state.counters["start_ms"] = startup;
    state.counters["median_ms"] = median / n;
    state.counters["frames"] = frames / n;
    state.counters["finished"] = done / n;
}
BENCHMARK(BM_LongestFrameWhileRepliesArrive)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
