/*
 * Plays one case from a clean start to the bot's death or the last frame, and condenses the
 * outcome into events, a score and a digest. The preferences, random source, death count and
 * player are process-wide, so each run resets them before it builds its engine. The loop then
 * steps the engine frame by frame, with the bot acting through a frame hook, and learns of empty
 * chunk requests only from the captured log. The end state is hashed while the scene is still
 * loaded.
 */
#include "tools/sweep/SweepRunner.h"

#include <bit>
#include <memory>
#include <stdexcept>

#include "engine/Assemble.h"
#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/null/NullBackend.h"
#include "engine/platform/DataDir.h"
#include "engine/platform/Prefs.h"
#include "engine/render/RenderSystem.h"
#include "scenes/Assets.h"
#include "scenes/GameScene.h"
#include "src/automation/AutoPlayer.h"
#include "src/core/Settings.h"
#include "src/game/ColorPlayer.h"
#include "src/game/GameContainer.h"
#include "src/road/GameManager.h"

namespace sweep {

namespace {

// Matched as a prefix of the game's log lines, so the wording logged there and this text must stay
// identical or these events go uncounted.
constexpr std::string_view kNoChunk = "retry to generate Road: ";

struct Digest {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    // Takes eight bytes, lowest first, whatever the value: add(1) mixes in 0x01 and then seven
    // zero bytes, each of which still multiplies the hash.
    void add(uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xFFu;
            h *= 1099511628211ull;
        }
    }
    // Hashes the exact bits, with no rounding: the smallest drift in a position changes the
    // digest, and 0.0 and -0.0 differ.
    void add(float f) { add(static_cast<uint64_t>(std::bit_cast<uint32_t>(f))); }
};

}  // namespace

// One word without spaces: the sweep's parent process reads it back with >> and compares it with
// "death".
const char* kindName(SweepRunner::Event::Kind kind) {
    return kind == SweepRunner::Event::Kind::Death ? "death" : "no-chunk";
}

SweepRunner::SweepRunner(std::filesystem::path dataDir, const std::string& settingsFile)
    : dataDir_(std::move(dataDir)) {
    vantrel::Settings::instance().load(settingsFile);
}

SweepRunner::Result SweepRunner::play(const SweepCase& c, const Options& options) {
    using vantrel::GameContainer;
    engine::LogCapture log(!options.echoLog);
    // A fresh install every run: no best score, no name, no colour assist carried over.
    engine::Prefs::instance().openInMemory();
    engine::DataDir::instance().setOverride(dataDir_);
    engine::Random::global().seed(c.seed);
    GameContainer::deathCount = 0;
    GameContainer::player.reset();
    // Also when the scene cannot be built: nothing of this run reaches the next one.
    struct Restore {
        // Declared outside the engine's block, so it runs after the engine is gone, on a throw
        // too.
        ~Restore() {
            GameContainer::player.reset();
            engine::DataDir::instance().setOverride(std::nullopt);
        }
    } restore;

    Result result;
    {
        engine::Engine eng;
        engine::RenderSystem* render = nullptr;
        if (options.render) {
            render = &engine::assemble(eng, engine::nullBackend(), vantrel::assets::fontPath()).render;
        } else {
            engine::assembleUndrawn(eng, vantrel::assets::fontPath());
        }
        vantrel::AutoPlayer bot({.notBefore = c.tapFrame(), .by = c.tap});
        eng.addFrameHook([&bot](engine::Engine& e) { bot.beforeFrame(e); });
        vantrel::registerGameScene(eng);
        eng.loadScene(vantrel::kGameSceneName);

        auto score = [] {
            const GameContainer* gc = GameContainer::Stored();
            return gc ? gc->score : 0;
        };
        while (eng.time().frameCount < c.lastFrame()) {
            // Taken before the frame runs, so events carry the number of the frame they happened
            // in.
            const long long frame = eng.time().frameCount;
            eng.frame();
            for (const std::string& line : log.lines())
                if (line.starts_with(kNoChunk)) result.events.push_back({Event::Kind::NoChunk, frame, score(), line});
            // Without this, the next frame would report the same lines again.
            log.clear();
            const vantrel::ColorPlayer* p = GameContainer::player.tryGet();
            if (p && p->isDead) {
                // Pushed after the frame's log lines, which keeps a death last in the events.
                result.events.push_back({Event::Kind::Death, frame, score(), {}});
                break;
            }
        }
        result.frames = eng.time().frameCount;
        result.score = score();

        Digest d;
        d.add(static_cast<uint64_t>(result.frames));
        d.add(static_cast<uint64_t>(result.score));
        if (const vantrel::ColorPlayer* p = GameContainer::player.tryGet()) {
            const engine::Vec3 at = p->gameObject().position();
            d.add(at.x);
            d.add(at.y);
            d.add(static_cast<uint64_t>(p->currentRoadColor));
            d.add(static_cast<uint64_t>(p->Status));
        }
        if (const vantrel::GameManager* gm = vantrel::GameManager::Stored())
            d.add(static_cast<uint64_t>(gm->numRoadOnStage));
        result.digest = d.h;

        // A screenshot asked for without options.render leaves render null and throws as well.
        if (!options.screenshot.empty() && !(render && render->savePng(options.screenshot)))
            throw std::runtime_error("cannot write the screenshot " + options.screenshot);
        eng.quit();
        eng.scene().unload();
    }
    return result;
}

}  // namespace sweep
