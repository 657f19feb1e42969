#pragma once
// Records every run of the session as a Replay (src/replay/Replay.h): at each scene load, where
// the random source stands, the game clock and the time scale; then the step of the tap on
// play, the steps of the presses that make the bird jump, every change the tuning panel makes
// to the run speed, the jump power or the time scale (with its step), and the end.
//
// It is a system of the engine, so it sees each scene load before the scene is built, and
// it looks at the rules once a step, after the UI's events (which is where the tuning panel
// changes them). The game reports its moments through the static note* calls, which do
// nothing while no recorder is installed. One recorder at a time.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/Engine.h"
#include "engine/scene/Ref.h"
#include "src/replay/Replay.h"

namespace vantrel {

class ColorPlayer;

class RunRecorder : public engine::System {
public:
    explicit RunRecorder(engine::Engine& engine);
    ~RunRecorder() override;
    RunRecorder(const RunRecorder&) = delete;
    RunRecorder& operator=(const RunRecorder&) = delete;

    static RunRecorder* current();

    // The tap on play started the run, in this step.
    static void noteStart();
    // A press made the bird jump, in this step.
    static void noteJump();
    // The run ended in a death, in this step, with `score` points: the run's replay, or none
    // when nothing records, no run had started or the run cannot be written (one log line).
    static std::optional<std::vector<uint8_t>> noteDeath(int32_t score);

    // Ends a run still going at the last step run, with the score it has (the game quits).
    // Call between frames.
    void stop();
    // Called with each run's replay when the run ends (a death, stop(), or a scene load that
    // cuts it short), unless it cannot be written.
    void onRunEnded(std::function<void(const Replay&)> handler) { runEnded_ = std::move(handler); }

    void sceneUnloaded(engine::Engine& engine) override;
    void physicsPhase(engine::Engine& engine, float scaledDelta) override;
    void inputPhase(engine::Engine& engine) override;

private:
    int64_t step() const;
    std::optional<std::vector<uint8_t>> end(bool died, int32_t score, int64_t atStep);

    engine::Engine& engine_;
    Replay run_;
    int64_t loadStep_ = 0;
    bool started_ = false;
    bool ended_ = false;
    std::function<void(const Replay&)> runEnded_;
    // The rules as last seen, to tell a change.
    engine::Ref<ColorPlayer> player_;
    float speed_ = 0;
    int32_t jumpPower_ = 0;
    float timeScale_ = 1;
};

}  // namespace vantrel
