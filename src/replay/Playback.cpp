/*
 * Replays a recorded run on the engine. The first scene load restores the recorded random state,
 * clock and time scale, and replay steps count from there. The input phase then makes the recorded
 * tap, applies the rule changes that are due and decides whether the run is over, while pressNow
 * answers from the recorded jumps. The outcome stored at the finish is what matchesRecord compares
 * with the replay.
 */
#include "src/replay/Playback.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/Random.h"
#include "engine/platform/Prefs.h"
#include "protocol/Wire.h"
#include "src/core/Settings.h"
#include "src/game/ColorPlayer.h"
#include "src/game/GameContainer.h"
#include "src/ui/TitleMenuPanel.h"

namespace vantrel {

namespace {
Playback* g_current = nullptr;
}

Playback::Playback(engine::Engine& engine, Replay replay) : engine_(engine), replay_(std::move(replay)) {
    // A constructor that throws runs no destructor, so the existing Playback stays current.
    if (g_current) throw std::logic_error("Only one Playback may exist at a time");
    g_current = this;
}

Playback::~Playback() { g_current = nullptr; }

Playback* Playback::current() { return g_current; }

std::optional<std::string> Playback::unplayable(const Replay& replay) {
    if (replay.gameVersion != VANTREL_VERSION)
        return "made by vantrel " + replay.gameVersion + "; this is vantrel " + VANTREL_VERSION;
    return std::nullopt;
}

void Playback::isolate() {
    engine::Prefs::instance().openInMemory();
    Settings::instance().useNoServers();
}

// If the scene loaded at engine step 120, engine step 150 is replay step 30.
int64_t Playback::step() const { return engine_.time().stepCount - loadStep_; }

int64_t Playback::bound() const {
    // A recorded death may come up to kMarginSteps late; the protocol's maximum caps both cases.
    const int64_t end = replay_.died ? replay_.end + kMarginSteps : replay_.end;
    return std::min(end, protocol::kMaxReplaySteps);
}

bool Playback::pressNow() const {
    // The binary search needs the jumps in ascending order.
    return !finished_ && std::binary_search(replay_.jumps.begin(), replay_.jumps.end(), step());
}

bool Playback::matchesRecord() const {
    // A run stopped by the bound never matches, even with equal numbers.
    return finished_ && !outcome_.atBound && outcome_.died == replay_.died && outcome_.end == replay_.end &&
           outcome_.score == replay_.score;
}

void Playback::sceneUnloaded(engine::Engine& engine) {
    // Only the first load is the replay's; the scene is built right after this.
    if (loaded_) return;
    loaded_ = true;
    engine::Random::global().restore(replay_.seed, replay_.draws);
    engine::Time& time = engine.time();
    time.time = replay_.clock;
    time.timeScale = replay_.timeScale;
    loadStep_ = time.stepCount;
}

void Playback::physicsPhase(engine::Engine& engine, float) {
    // After the frame hooks and the window's events, before anything reads them: whatever was
    // pressed, the replay alone plays.
    engine.input().beginFrame();
}

void Playback::inputPhase(engine::Engine& engine) {
    if (!loaded_ || finished_) return;
    const int64_t at = step();
    // The tap and the changes land where the UI put them in the recorded run: after the
    // updates of their step.
    if (at == replay_.start && !tapped_) {
        tapped_ = true;
        TitleMenuPanel* title = TitleMenuPanel::Stored();
        if (!title) title = engine.scene().findObjectOfType<TitleMenuPanel>();
        if (title) title->onTap();
    }
    // Changes must be in step order, since the loop stops at the first one not yet due. The index
    // only moves forward, so each is applied once; a player change that falls due without a player
    // is used up without effect.
    for (; nextChange_ < replay_.changes.size() && replay_.changes[nextChange_].step <= at; ++nextChange_) {
        const Replay::Change& c = replay_.changes[nextChange_];
        ColorPlayer* p = GameContainer::player.tryGet();
        switch (c.rule) {
            case Replay::Rule::Speed:
                if (p) p->speed = static_cast<float>(c.value);
                break;
            case Replay::Rule::JumpPower:
                if (p) p->jumpPower = static_cast<int32_t>(c.value);
                break;
            case Replay::Rule::TimeScale: engine.time().timeScale = static_cast<float>(c.value); break;
        }
    }
    const ColorPlayer* p = GameContainer::player.tryGet();
    // Death is tested first, so one on the last allowed step still counts as a death. Without a
    // recorded death, reaching the recorded end is a normal finish; the bound stops such a run
    // only when that end lies beyond the protocol's maximum.
    if (p && p->isDead) finish(true, false);
    else if (!replay_.died && at >= replay_.end) finish(false, false);
    else if (at >= bound()) finish(false, true);
}

void Playback::finish(bool died, bool atBound) {
    finished_ = true;
    outcome_.died = died;
    outcome_.atBound = atBound;
    outcome_.end = step();
    const GameContainer* gc = GameContainer::Stored();
    outcome_.score = gc ? gc->score : 0;
}

}  // namespace vantrel
