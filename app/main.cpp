// Command line: picks the platform (window or headless), prepares the data folder, preferences
// and log, adds the engine's systems, registers the game scene and runs the frame loop.
#include <charconv>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <CLI/CLI.hpp>

#include "app/VerifyReplay.h"
#include "engine/Assemble.h"
#include "engine/Engine.h"
#include "engine/ads/AdSdk.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/null/NullBackend.h"
#include "engine/platform/DataDir.h"
#include "engine/platform/Prefs.h"
#include "engine/render/RenderSystem.h"
#include "engine/desktop/DesktopBackend.h"
#include "engine/codec/Image.h"
#include "scenes/Assets.h"
#include "scenes/DesktopAds.h"
#include "scenes/GameScene.h"
#include "src/automation/AutoPlayer.h"
#include "src/automation/ScriptRunner.h"
#include "src/core/Settings.h"
#include "src/replay/Playback.h"
#include "src/replay/RunRecorder.h"

namespace {

// Who the game is to the desktop: its data folder's name and its window's title.
constexpr const char* kDataFolderName = "vantrel";
constexpr const char* kWindowTitle = "Vantrel";
// A headless run has no window to close, so without --frames it ends by itself (ten seconds).
constexpr long long kHeadlessFrames = 600;
// A replay watched in a window stays this many steps after its run ends (three seconds).
constexpr long long kWatchLingerSteps = 180;

struct Options {
    bool headless = false;
    std::optional<long long> frames;
    std::optional<unsigned long long> seed;
    std::optional<std::string> dataDir;
    std::optional<std::string> logFile;
    std::optional<std::string> script;
    std::optional<std::string> screenshot;
    std::optional<std::string> assets;
    std::optional<std::string> settings;
    std::optional<std::string> record;
    std::optional<std::string> replay;
    bool verify = false;
    bool autoplay = false;
    bool noRender = false;
};

int fail(const std::string& why) {
    std::fprintf(stderr, "vantrel: error: %s\n", engine::escapeControl(why).c_str());
    return 2;
}

// A whole number written plainly in decimal (no sign, no spaces, no exponent) up to `max`.
std::optional<unsigned long long> wholeNumber(const std::string& text, unsigned long long max) {
    unsigned long long v = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || p != end || v > max) return std::nullopt;
    return v;
}

constexpr unsigned long long kMaxFrames = 1'000'000'000;

// Turns the numbers' texts into values; one line and exit code 2 for one out of its range.
int readNumbers(const std::optional<std::string>& frames, const std::optional<std::string>& seed, Options& opt) {
    if (frames) {
        const auto v = wholeNumber(*frames, kMaxFrames);
        if (!v) return fail("--frames takes a whole number from 0 to 1000000000 (one billion); '" + *frames + "' is not one");
        opt.frames = static_cast<long long>(*v);
    }
    if (seed) {
        const auto v = wholeNumber(*seed, std::numeric_limits<unsigned long long>::max());
        if (!v)
            return fail("--seed takes a whole number from 0 to 18446744073709551615 (2 to the 64th, less one); '" + *seed +
                        "' is not one");
        opt.seed = *v;
    }
    return 0;
}

// Options that a replay cannot go with: it plays its own seed and presses.
int checkReplayOptions(const Options& opt) {
    if (opt.verify && !opt.replay) return fail("--verify needs --replay FILE");
    if (!opt.replay) return 0;
    if (opt.autoplay) return fail("--autoplay cannot be used with --replay: the replay's presses play");
    if (opt.seed) return fail("--seed cannot be used with --replay: the replay has its own");
    if (opt.verify && (opt.script || opt.screenshot || opt.record || opt.frames))
        return fail("--verify plays the replay alone: no --script, --screenshot, --record or --frames");
    return 0;
}

std::optional<vantrel::Replay> readReplay(const std::string& path, std::string& why) {
    const auto bytes = vantrel::readReplayFile(path, why);
    if (!bytes) return std::nullopt;
    try {
        vantrel::Replay r = vantrel::Replay::decode(*bytes);
        if (const auto no = vantrel::Playback::unplayable(r)) {
            why = *no;
            return std::nullopt;
        }
        return r;
    } catch (const vantrel::ReplayError& e) {
        why = e.what();
        return std::nullopt;
    }
}

// --replay FILE --verify: the score the replay reaches as the last line of standard output,
// after a line for each way it differs from its record; exit 2 and one line for a replay that
// cannot be played. Nothing is drawn or heard, no preference or server is touched, and the
// game's log stays off standard error (--log FILE keeps it).
int verify(const Options& opt) {
    auto& log = engine::Log::instance();
    log.setStderr(false);
    if (opt.logFile && !log.openFile(*opt.logFile)) return fail("cannot open log file " + *opt.logFile);
    if (opt.assets) vantrel::assets::setRoot(*opt.assets);
    std::string why;
    const auto bytes = vantrel::readReplayFile(*opt.replay, why);
    if (!bytes) return fail("replay " + *opt.replay + " " + why);
    const vantrel::VerifyResult result = vantrel::verifyReplay(*bytes);
    vantrel::assets::clearCache();
    if (!result.played) return fail("replay " + *opt.replay + ": " + result.error);
    for (const std::string& note : result.notes()) std::printf("%s\n", note.c_str());
    std::printf("%d\n", result.outcome.score);
    return 0;
}

int run(const Options& opt) {
    if (const int code = checkReplayOptions(opt)) return code;
    if (opt.verify) return verify(opt);
    std::optional<vantrel::Replay> replay;
    if (opt.replay) {
        std::string why;
        replay = readReplay(*opt.replay, why);
        if (!replay) return fail("replay " + *opt.replay + ": " + why);
    }
    std::vector<vantrel::ScriptLine> script;
    if (opt.script) {
        try {
            script = vantrel::ScriptRunner::parseFile(*opt.script);
        } catch (const std::exception& e) {
            return fail("script " + *opt.script + ": " + e.what());
        }
    }
    auto& log = engine::Log::instance();
    if (opt.logFile && !log.openFile(*opt.logFile)) return fail("cannot open log file " + *opt.logFile);
    auto& dataDir = engine::DataDir::instance();
    dataDir.setFolderName(kDataFolderName);
    if (opt.dataDir) dataDir.setOverride(*opt.dataDir);
    try {
        engine::Prefs::instance().open(dataDir.path() / "prefs.json");
    } catch (const std::exception& e) {
        return fail("cannot use data folder " + dataDir.resolve().string() + ": " + e.what());
    }
    if (opt.seed) engine::Random::global().seed(*opt.seed);
    if (opt.assets) vantrel::assets::setRoot(*opt.assets);
    // Before anything is loaded: a file or folder the game may not read would otherwise show
    // deep in the scene's build, as a placeholder, a misleading error or an abort.
    if (const std::string why = vantrel::assets::unreadable(vantrel::assets::root()); !why.empty())
        return fail("cannot read the game's assets: " + why);
    vantrel::Settings::instance().load(opt.settings.value_or(vantrel::assets::path("settings.json")));
    if (replay) vantrel::Playback::isolate();
    vantrel::useDesktopAds();

    int code = 0;
    {
        std::optional<engine::Backend> backend;
        if (opt.headless) {
            backend = engine::nullBackend();
        } else {
            backend = engine::desktopBackend({.title = kWindowTitle});
            if (!backend) return fail("no window could be opened (no display?); try --headless");
        }
        engine::Engine eng;
        auto& render = engine::assemble(eng, std::move(*backend), vantrel::assets::fontPath()).render;
        render.setEnabled(!opt.noRender);
        vantrel::ScriptRunner runner(std::move(script));
        vantrel::AutoPlayer bot;
        eng.addFrameHook([&](engine::Engine& e) { runner.beforeFrame(e); });
        if (opt.autoplay) eng.addFrameHook([&](engine::Engine& e) { bot.beforeFrame(e); });
        // The playback makes its changes to the rules before the recorder looks at them.
        vantrel::Playback* playback =
            replay ? &eng.addSystem(std::make_unique<vantrel::Playback>(eng, std::move(*replay))) : nullptr;
        // Every run is recorded: its replay is posted after its score, and --record keeps the first.
        auto& recorder = eng.addSystem(std::make_unique<vantrel::RunRecorder>(eng));
        bool recordWritten = false, firstRunEnded = false;
        if (opt.record)
            recorder.onRunEnded([&](const vantrel::Replay& r) {
                if (std::exchange(firstRunEnded, true)) return;
                recordWritten = engine::codec::writeFile(*opt.record, r.encode());
                if (!recordWritten) engine::log("Replay could not be written to " + *opt.record);
            });

        vantrel::registerGameScene(eng);
        try {
            eng.loadScene(vantrel::kGameSceneName);
        } catch (const std::exception& e) {
            code = fail(std::string("the game scene could not be built: ") + e.what());
        }
        // Frames headless; steps of 1/60 s in a window (where a frame may run several). A
        // replay without --frames ends with its run, after a moment to see it in a window.
        const long long limit = opt.frames.value_or(opt.headless && !playback ? kHeadlessFrames : -1);
        long long lingerUntil = -1;
        while (code == 0 && (limit < 0 || eng.time().frameCount < limit) && !eng.quitRequested()) {
            eng.frame();
            runner.afterFrame(eng);
            if (playback && playback->finished() && !opt.frames) {
                if (lingerUntil < 0) lingerUntil = eng.time().frameCount + (opt.headless ? 0 : kWatchLingerSteps);
                if (eng.time().frameCount >= lingerUntil) break;
            }
        }
        if (playback) {
            if (playback->finished()) {
                vantrel::VerifyResult r;
                r.played = true;
                r.record = playback->replay();
                r.outcome = playback->outcome();
                r.matchesRecord = playback->matchesRecord();
                for (const std::string& note : r.notes()) engine::log("Replay: " + note);
                engine::log("Replay: " + std::to_string(r.outcome.score) + " points at step " +
                            std::to_string(r.outcome.end));
            } else {
                engine::log("Replay: stopped before its run ended");
            }
        }
        recorder.stop();
        if (opt.record && !recordWritten) engine::log("No replay written to " + *opt.record);
        if (code == 0 && opt.screenshot) {
            // Without drawing the frame is black: say so rather than write it.
            if (!render.enabled()) engine::log("No screenshot written: nothing is drawn with --no-render");
            if (!render.enabled() || !render.savePng(*opt.screenshot)) code = 1;
        }
        if (opt.autoplay) {
            const auto& st = bot.stats();
            std::string scores;
            for (int s : st.scores) scores += (scores.empty() ? "" : " ") + std::to_string(s);
            engine::log("Autoplay: runs " + std::to_string(st.runs) + ", deaths " + std::to_string(st.deaths) +
                        ", scores [" + scores + "]");
        }
        eng.quit();
        eng.scene().unload();
        engine::ads::setSdk(nullptr);
        vantrel::assets::clearCache();
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Vantrel: a one-touch endless runner"};
    app.set_version_flag("--version", std::string("vantrel ") + VANTREL_VERSION);
    Options opt;
    app.add_flag("--headless", opt.headless,
                 "Run with no window and no audio device (frames of exactly 1/60 s); stops after " +
                     std::to_string(kHeadlessFrames) + " frames unless --frames says otherwise");
    std::optional<std::string> frames, seed;
    app.add_option("--frames", frames,
                   "Run this many frames (0 to one billion), then exit (default: until quit in a window, " +
                       std::to_string(kHeadlessFrames) + " headless)");
    app.add_option("--seed", seed, "Seed for every random draw (0 to 2^64 - 1)");
    app.add_option("--data-dir", opt.dataDir, "Folder for preferences and saved files");
    app.add_option("--log", opt.logFile, "Also write the log to this file");
    app.add_option("--script", opt.script, "Timed actions, one per line: FRAME ACTION [ARG]");
    app.add_flag("--autoplay", opt.autoplay, "Let the bot play (it taps play, jumps and retries)");
    app.add_option("--screenshot", opt.screenshot, "Write the last frame as a PNG");
    app.add_option("--assets", opt.assets, "Folder of the game's assets (default: found beside the executable)");
    app.add_flag("--no-render", opt.noRender, "Skip drawing (logic-only runs)");
    app.add_option("--settings", opt.settings, "Build settings file (default: settings.json in the assets)");
    app.add_option("--record", opt.record, "Write the replay of the session's first run to this file");
    app.add_option("--replay", opt.replay, "Play a replay file (its seed and presses; the player's own are ignored)");
    app.add_flag("--verify", opt.verify,
                 "With --replay: play it headless and undrawn, print the score it reaches as the last line "
                 "(exit 2 for a replay that cannot be played)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "vantrel: error: %s (see --help)\n", engine::escapeControl(e.what()).c_str());
        return 2;
    }
    if (const int code = readNumbers(frames, seed, opt)) return code;
    return run(opt);
}
