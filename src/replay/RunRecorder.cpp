/*
 * Builds the record of the current run while the game is played and encodes it when the run ends.
 * Each scene load closes a run still open and begins a fresh record; the input phase then compares
 * the rules with their last seen values, and the static calls add the start, the jumps and the
 * death. The started and ended flags order all this: jumps and deaths count only between them, and
 * a scene load clears both.
 */
#include "src/replay/RunRecorder.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "src/game/ColorPlayer.h"
#include "src/game/GameContainer.h"

namespace vantrel {

namespace {
RunRecorder* g_current = nullptr;
}

RunRecorder::RunRecorder(engine::Engine& engine) : engine_(engine) {
    // Throwing here means this object's destructor never runs, so the recorder already installed
    // stays the current one.
    if (g_current) throw std::logic_error("Only one RunRecorder may exist at a time");
    g_current = this;
}

RunRecorder::~RunRecorder() { g_current = nullptr; }

RunRecorder* RunRecorder::current() { return g_current; }

int64_t RunRecorder::step() const { return engine_.time().stepCount - loadStep_; }

void RunRecorder::sceneUnloaded(engine::Engine& engine) {
    // Must run before the reset below, while run_ and loadStep_ still belong to the old scene. The
    // max keeps a run cut short in its starting step from ending before its start, which encode()
    // would refuse.
    if (started_ && !ended_) end(false, run_.score, std::max(run_.start, step() - 1));
    const auto& random = engine::Random::global();
    const engine::Time& time = engine.time();
    run_ = Replay{};
    run_.gameVersion = VANTREL_VERSION;
    run_.seed = random.seedValue();
    run_.draws = random.draws();
    run_.clock = time.time;
    run_.timeScale = time.timeScale;
    loadStep_ = time.stepCount;
    started_ = ended_ = false;
    player_.reset();
    timeScale_ = time.timeScale;
}

void RunRecorder::physicsPhase(engine::Engine&, float) {
    // The new scene's player has started by the first step's physics, with the scene's own
    // values: the rules every later change is told from.
    if (player_) return;
    if (ColorPlayer* p = GameContainer::player.tryGet()) {
        player_ = engine::Ref<ColorPlayer>(p);
        speed_ = p->speed;
        jumpPower_ = p->jumpPower;
    }
}

// Not gated on started_, so changes made on the title are recorded too.
void RunRecorder::inputPhase(engine::Engine& engine) {
    if (ended_) return;
    const int64_t at = step();
    if (ColorPlayer* p = player_.tryGet()) {
        if (p->speed != speed_) {
            speed_ = p->speed;
            run_.changes.push_back({at, Replay::Rule::Speed, speed_});
        }
        if (p->jumpPower != jumpPower_) {
            jumpPower_ = p->jumpPower;
            run_.changes.push_back({at, Replay::Rule::JumpPower, static_cast<double>(jumpPower_)});
        }
    }
    if (const float scale = engine.time().timeScale; scale != timeScale_) {
        timeScale_ = scale;
        run_.changes.push_back({at, Replay::Rule::TimeScale, scale});
    }
    // The points so far, for a run that is cut short (the game quits, the scene goes).
    if (const GameContainer* gc = GameContainer::Stored(); gc && started_) run_.score = gc->score;
}

void RunRecorder::noteStart() {
    RunRecorder* r = g_current;
    if (!r || r->started_) return;
    r->started_ = true;
    r->run_.start = r->step();
}

void RunRecorder::noteJump() {
    RunRecorder* r = g_current;
    if (!r || !r->started_ || r->ended_) return;
    r->run_.jumps.push_back(r->step());
}

std::optional<std::vector<uint8_t>> RunRecorder::noteDeath(int32_t score) {
    RunRecorder* r = g_current;
    if (!r || !r->started_ || r->ended_) return std::nullopt;
    return r->end(true, score, r->step());
}

void RunRecorder::stop() {
    if (!started_ || ended_) return;
    end(false, run_.score, std::max(run_.start, step() - 1));
}

// Setting ended_ first makes later jump, death and stop calls return early, so a run ends once. If
// encoding fails, the handler is not called and the result is empty.
std::optional<std::vector<uint8_t>> RunRecorder::end(bool died, int32_t score, int64_t atStep) {
    ended_ = true;
    run_.died = died;
    run_.score = score;
    run_.end = atStep;
    std::optional<std::vector<uint8_t>> bytes;
    try {
        bytes = run_.encode();
    } catch (const ReplayError& e) {
        engine::log(std::string("No replay of this run: ") + e.what());
    }
    if (bytes && runEnded_) runEnded_(run_);
    return bytes;
}

}  // namespace vantrel
