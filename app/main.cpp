// Command line: picks the platform (window or headless), prepares the data folder, preferences
// and log, registers the game scene and runs the frame loop.
#include <cstdio>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/platform/DataDir.h"
#include "engine/platform/Prefs.h"
#include "scenes/GameScene.h"

namespace {

struct Options {
    bool headless = false;
    std::optional<long long> frames;
    std::optional<unsigned long long> seed;
    std::optional<std::string> dataDir;
    std::optional<std::string> logFile;
};

int run(const Options& opt) {
    auto& log = engine::Log::instance();
    if (opt.logFile && !log.openFile(*opt.logFile)) {
        std::fprintf(stderr, "vantrel: error: cannot open log file %s\n", opt.logFile->c_str());
        return 2;
    }
    auto& dataDir = engine::DataDir::instance();
    if (opt.dataDir) dataDir.setOverride(*opt.dataDir);
    try {
        engine::Prefs::instance().open(dataDir.path() / "prefs.json");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantrel: error: cannot use data folder %s: %s\n", dataDir.resolve().c_str(), e.what());
        return 2;
    }
    if (opt.seed) engine::Random::global().seed(*opt.seed);

    if (!opt.headless) {
        std::fprintf(stderr, "vantrel: error: this build has no window yet; run with --headless\n");
        return 2;
    }
    engine::Engine eng;
    vantrel::registerGameScene(eng);
    eng.loadScene(vantrel::kGameSceneName);
    const long long frames = opt.frames.value_or(600);
    eng.runFrames(frames);
    eng.quit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Vantrel: a one-touch endless runner"};
    app.set_version_flag("--version", std::string("vantrel ") + VANTREL_VERSION);
    Options opt;
    app.add_flag("--headless", opt.headless, "Run with no window and no audio device");
    app.add_option("--frames", opt.frames, "Run this many frames, then exit")->check(CLI::NonNegativeNumber);
    app.add_option("--seed", opt.seed, "Seed for every random draw");
    app.add_option("--data-dir", opt.dataDir, "Folder for preferences and saved files");
    app.add_option("--log", opt.logFile, "Also write the log to this file");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "vantrel: error: %s (see --help)\n", e.what());
        return 2;
    }
    return run(opt);
}
