/*
 * Plays a replay's bytes through the real game scene, with nothing drawn, and compares the end
 * with the record. readReplayFile gets the bytes, verifyReplay decodes and plays them into a
 * VerifyResult, and notes() words the differences for the caller to print. Failures they foresee
 * come back as text, in `error` or `why`.
 */
#include "app/VerifyReplay.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/Assemble.h"
#include "engine/Engine.h"
#include "protocol/Wire.h"
#include "scenes/Assets.h"
#include "scenes/GameScene.h"
#include "src/game/GameContainer.h"

namespace vantrel {

namespace {

std::string describe(bool died, int64_t step, int32_t score) {
    return std::string(died ? "died" : "stopped") + " at step " + std::to_string(step) + " with " +
           std::to_string(score) + " points";
}

}  // namespace

std::vector<std::string> VerifyResult::notes() const {
    std::vector<std::string> out;
    if (!played) return out;
    if (!record.ranked()) out.push_back("unranked: the tuning panel changed the rules of this run");
    // Tested first, so a run stopped at the bound gets this line alone, whatever matchesRecord
    // says. The unranked line can stand before either one.
    if (outcome.atBound)
        out.push_back("stopped at the bound, step " + std::to_string(outcome.end) +
                      ": the run went on past the end its record gives (" +
                      describe(record.died, record.end, record.score) + ")");
    else if (!matchesRecord)
        out.push_back("the replay " + describe(outcome.died, outcome.end, outcome.score) + "; its record says " +
                      describe(record.died, record.end, record.score));
    return out;
}

VerifyResult verifyReplay(std::span<const uint8_t> bytes) {
    VerifyResult result;
    try {
        result.record = Replay::decode(bytes);
    } catch (const ReplayError& e) {
        result.error = e.what();
        return result;
    }
    if (const auto why = Playback::unplayable(result.record)) {
        result.error = *why;
        return result;
    }
    Playback::isolate();
    GameContainer::player.reset();
    // A static count outlives its engine: deaths from an earlier game in this process would carry
    // into this run.
    GameContainer::deathCount = 0;
    {
        // The block destroys the engine before the last player.reset(). The playback belongs to
        // it, so its results are copied out in here.
        engine::Engine eng;
        engine::assembleUndrawn(eng, assets::fontPath());
        auto& playback = eng.addSystem(std::make_unique<Playback>(eng, result.record));
        registerGameScene(eng);
        try {
            eng.loadScene(kGameSceneName);
        } catch (const std::exception& e) {
            result.error = std::string("the game scene could not be built: ") + e.what();
            eng.scene().unload();
            return result;
        }
        // The bound ends every playback; a quit would end it sooner.
        while (!playback.finished() && !eng.quitRequested()) eng.frame();
        // Asks the playback, not why the loop ended: a quit requested in the very frame that
        // finishes the run still counts as played.
        result.played = playback.finished();
        result.outcome = playback.outcome();
        result.matchesRecord = playback.matchesRecord();
        if (!result.played) result.error = "the playback was stopped before the run ended";
        eng.quit();
        eng.scene().unload();
    }
    GameContainer::player.reset();
    return result;
}

std::optional<std::vector<uint8_t>> readReplayFile(const std::string& path, std::string& why) {
    std::error_code ec;
    // With `ec` a missing path does not throw; it is no folder, so the open below reports it.
    if (std::filesystem::is_directory(path, ec)) {
        why = "is a folder, not a replay";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot be read";
        return std::nullopt;
    }
    // One byte past the longest replay is enough to tell that it is too long.
    std::vector<uint8_t> bytes(protocol::kMaxReplayBytes + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer sets eof and fail, which is normal here; only bad means a
    // read error.
    if (in.bad()) {
        why = "cannot be read";
        return std::nullopt;
    }
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (bytes.size() > protocol::kMaxReplayBytes) {
        why = "over-long: a replay is at most " + std::to_string(protocol::kMaxReplayBytes) + " bytes";
        return std::nullopt;
    }
    return bytes;
}

}  // namespace vantrel
