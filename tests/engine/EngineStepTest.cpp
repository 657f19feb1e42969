// The frame loop's simulation steps: a window turns real time into whole steps of 1/60 s, so
// the game's clock, its components and its particles go through exactly the states they go
// through headless, whatever the window's frame times are.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderSystem.h"
#include "engine/scene/Scene.h"
#include "tests/support/EngineFixture.h"

using namespace engine;

namespace {

// A window's clock, scripted: each frame covers the next of `deltas` seconds of real time, and
// presses the pointer in the frames listed in `pressIn`.
struct ScriptedWindow : Platform {
    std::vector<double> deltas;
    std::vector<size_t> pressIn;
    size_t frame = 0;
    bool realTime() const override { return true; }
    void pollEvents(Engine& e) override {
        for (size_t f : pressIn)
            if (f == frame) {
                e.input().pressPointer({1, 1});
                e.input().releasePointer({1, 1});
            }
    }
    double frameDelta(Engine&) override { return frame < deltas.size() ? deltas[frame++] : 0.0; }
};

// What each step shows a component.
struct StepProbe : ComponentT<StepProbe> {
    std::vector<float> deltas;
    std::vector<double> clock;
    int pressesSeen = 0;
    void update() override {
        const Time& t = Engine::current().time();
        deltas.push_back(t.deltaTime);
        clock.push_back(t.time);
        if (Engine::current().input().pointerDown()) ++pressesSeen;
    }
};

}  // namespace

class SimulationSteps : public testsupport::EngineTest {
protected:
    ScriptedWindow& window(std::vector<double> deltas) {
        auto w = std::make_unique<ScriptedWindow>();
        w->deltas = std::move(deltas);
        ScriptedWindow& ref = *w;
        eng().setPlatform(std::move(w));
        return ref;
    }
};

TEST_F(SimulationSteps, AWindowRunsWholeStepsOfTheRealTimeThatPassed) {
    constexpr double s = Engine::kStepSeconds;
    struct Case {
        const char* name;
        std::vector<double> deltas;
        std::vector<int> stepsPerFrame;
    } cases[] = {
        {"one step a frame", {s, s, s}, {1, 1, 1}},
        {"a slow window runs two", {2 * s, 2 * s}, {2, 2}},
        {"a fast one runs a step every other frame", {s / 2, s / 2, s / 2, s / 2}, {0, 1, 0, 1}},
        {"a frame a hair short of a step still runs it", {s * 0.9999, s * 1.0001}, {1, 1}},
        // A stall runs the most a frame may, then carries on at the pace of real time.
        {"a stall is dropped, not caught up", {0.5, s, s}, {Engine::kMaxStepsPerFrame, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine_.reset();
        engine_ = std::make_unique<Engine>();
        window(c.deltas);
        auto& probe = scene().createObject("Probe").addComponent<StepProbe>();
        int hooks = 0;
        eng().addFrameHook([&](Engine&) { ++hooks; });
        std::vector<int> steps;
        for (size_t f = 0; f < c.deltas.size(); ++f) {
            const int64_t before = eng().time().stepCount;
            eng().frame();
            steps.push_back(static_cast<int>(eng().time().stepCount - before));
        }
        EXPECT_EQ(steps, c.stepsPerFrame);
        int total = 0;
        for (int n : c.stepsPerFrame) total += n;
        EXPECT_EQ(hooks, total) << "the frame hooks feed every step";
        EXPECT_EQ(eng().time().frameCount, total) << "a window counts its steps";
        ASSERT_EQ(static_cast<int>(probe.deltas.size()), total);
        for (float d : probe.deltas) EXPECT_EQ(d, static_cast<float>(s));
    }
}

// The clock after n steps is the one a headless run has after n frames, to the last bit, with
// the time scale applied the same way.
TEST_F(SimulationSteps, TheClockOfAWindowIsTheHeadlessClock) {
    auto clockAfter = [](bool windowed) {
        Engine eng;
        eng.time().timeScale = 1.25f;
        if (windowed) {
            auto w = std::make_unique<ScriptedWindow>();
            for (int i = 0; i < 200; ++i) w->deltas.push_back(i % 3 == 0 ? 0.03 : 0.011);
            eng.setPlatform(std::move(w));
        }
        auto& probe = eng.scene().createObject("Probe").addComponent<StepProbe>();
        while (eng.time().stepCount < 150) eng.frame();
        return std::vector<double>(probe.clock.begin(), probe.clock.begin() + 150);
    };
    engine_.reset();
    const auto headless = clockAfter(false);
    const auto windowed = clockAfter(true);
    EXPECT_EQ(windowed, headless);
}

// A press polled in a frame that runs no step is not lost, and in a frame of two steps it
// reaches only the first.
TEST_F(SimulationSteps, APressReachesExactlyOneStep) {
    constexpr double s = Engine::kStepSeconds;
    struct Case {
        const char* name;
        std::vector<double> deltas;
        size_t pressIn;
        std::vector<int> seenAfterFrame;  // presses the steps have seen, after each frame
    } cases[] = {
        {"a frame without a step keeps it for the next", {s / 2, s / 2, s}, 0, {0, 1, 1}},
        {"two steps: the first has it", {2 * s, s}, 0, {1, 1}},
        {"polled after a step", {s, s, s}, 1, {0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine_.reset();
        engine_ = std::make_unique<Engine>();
        window(c.deltas).pressIn = {c.pressIn};
        auto& probe = scene().createObject("Probe").addComponent<StepProbe>();
        std::vector<int> seen;
        for (size_t f = 0; f < c.deltas.size(); ++f) {
            eng().frame();
            seen.push_back(probe.pressesSeen);
        }
        EXPECT_EQ(seen, c.seenAfterFrame);
    }
}

// Particles move by steps, not frames: a window's particles after n steps are headless ones.
TEST_F(SimulationSteps, ParticlesMoveWithTheStepsAWindowRuns) {
    auto particlesAfter = [](bool windowed) {
        Engine eng;
        eng.addSystem(std::make_unique<RenderSystem>()).setEnabled(false);
        if (windowed) {
            // Frames of two steps, none, one and three: ninety steps in all.
            constexpr double s = Engine::kStepSeconds;
            auto w = std::make_unique<ScriptedWindow>();
            for (int i = 0; i < 15; ++i) w->deltas.insert(w->deltas.end(), {2 * s, 0.0, s, 3 * s, 0.0});
            eng.setPlatform(std::move(w));
        }
        auto& o = eng.scene().createObject("Sparks");
        auto& ps = o.addComponent<ParticleSystem>();
        ps.emissionRate = 40;
        ps.gravityModifier = 1;
        ps.spreadDegrees = 0;  // each system has a random stream of its own: keep it out
        // The emitter moves before every step, as a bird's trail does.
        eng.addFrameHook([&o](Engine& e) { o.setPosition({static_cast<float>(e.time().stepCount) * 0.1f, 0, 0}); });
        while (eng.time().stepCount < 90) eng.frame();
        EXPECT_EQ(eng.time().stepCount, 90);
        std::vector<float> state;
        for (int i = 0; i < ps.particleCount(); ++i) {
            const auto& p = ps.particles()[static_cast<size_t>(i)];
            state.insert(state.end(), {p.pos.x, p.pos.y, p.age});
        }
        return state;
    };
    engine_.reset();
    const auto headless = particlesAfter(false);
    ASSERT_FALSE(headless.empty());
    EXPECT_EQ(particlesAfter(true), headless);
}
