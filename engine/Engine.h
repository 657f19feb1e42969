#pragma once
// The engine: one scene, the game clock, input, the systems (physics, rendering, audio) and the
// frame loop. One Engine exists at a time; components reach it through Engine::current().
//
// One frame, in order:
//   1. input: edges cleared, platform events polled, frame hooks (script, bot) feed input
//   2. start of components that have not started (execution order, then scene order), so
//      the scene's components have started before their first contact
//   3. physics: fixed steps of game time; contacts dispatched after each step; then start of
//      components that the handlers brought to life
//   4. update of every active component, then the UI's events (clicks, typing)
//   5. tasks whose wait is over; timed destroys that are due; the systems' step end
//   6. render, then end-of-frame tasks (screen reads see the finished frame)
//   7. deferred destroys; a requested scene load happens here
// Steps 2 to 5 are one simulation step. Headless, a frame is one step of the platform's
// frame time (1/60 s). In a window (a real-time platform) the real time that passed fills an
// accumulator that runs whole steps of 1/60 s, zero or more a frame and at most
// kMaxStepsPerFrame (a stall is dropped, not caught up): the frame hooks, deferred destroys
// and scene loads go with each step, events are polled once a frame and belong to the next
// step, and the frame draws once after its steps. So a run in a window makes exactly the
// steps, clock and game state that the same presses make headless.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/platform/Platform.h"
#include "engine/scene/Scene.h"
#include "engine/task/JobQueue.h"

namespace engine {

class Engine;

// A subsystem that takes part in the frame. Hooks run in the order systems were added.
class System {
public:
    virtual ~System() = default;
    // After the components' updates: the UI routes the frame's pointer presses and typing here.
    virtual void inputPhase(Engine& /*engine*/) {}
    virtual void physicsPhase(Engine& /*engine*/, float /*scaledDelta*/) {}
    // At the end of every simulation step, after its tasks: what moves with game time but is
    // only seen (particles). It must not change the scene's objects.
    virtual void stepEnd(Engine& /*engine*/) {}
    virtual void renderPhase(Engine& /*engine*/) {}
    virtual void sceneUnloaded(Engine& /*engine*/) {}
};

class Engine {
public:
    // One simulation step of unscaled time, and the most steps a window's frame runs.
    static constexpr double kStepSeconds = 1.0 / 60.0;
    static constexpr int kMaxStepsPerFrame = 5;

    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& current();
    static bool hasCurrent();

    Scene& scene() { return *scene_; }
    Time& time() { return time_; }
    Input& input() { return input_; }
    // The worker threads, for work that must not hold up a frame. They outlive the scene and
    // the systems, whose jobs are dropped as they go.
    JobQueue& jobs() { return *jobs_; }

    // Systems.
    template <class T>
    T& addSystem(std::unique_ptr<T> s) {
        T& ref = *s;
        systemsByType_[std::type_index(typeid(T))] = s.get();
        systems_.push_back(std::move(s));
        return ref;
    }
    template <class T>
    T* system() const {
        auto it = systemsByType_.find(std::type_index(typeid(T)));
        return it == systemsByType_.end() ? nullptr : static_cast<T*>(it->second);
    }

    // The machine's services; until a backend is set, the null twins (no window, no clipboard).
    void setPlatform(std::unique_ptr<Platform> p) { platform_ = std::move(p); }
    Platform& platform() { return *platform_; }
    void setClipboard(std::unique_ptr<Clipboard> c) { clipboard_ = std::move(c); }
    Clipboard& clipboard() { return *clipboard_; }

    // Scenes by name. A load asked for during a frame happens at the end of that frame.
    void registerScene(const std::string& name, std::function<void(Scene&)> build);
    void loadScene(const std::string& name);
    const std::string& activeSceneName() const { return activeScene_; }
    bool hasScene(const std::string& name) const { return scenes_.count(name) != 0; }

    // Hooks that feed input after the platform's events (script runner, autoplay bot), once
    // before every simulation step.
    void addFrameHook(std::function<void(Engine&)> hook) { hooks_.push_back(std::move(hook)); }

    void frame();
    void runFrames(int64_t n);
    bool inFrame() const { return inFrame_; }

    // Application life.
    void requestQuit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }
    void quit();  // delivers onApplicationQuit once
    void setBackground(bool background);
    bool inBackground() const { return background_; }

    // Forced collection: nothing to collect in C++; kept so game code states its intent.
    void collectGarbage() {}

private:
    void doLoad(const std::string& name);
    void realTimeFrame();
    void runHooks();
    // Steps 2 to 5 over `dt` unscaled seconds.
    void simulate(double dt);
    void draw();
    // Deferred destroys, the frame (or step) counted, a requested load.
    void finish(bool stepped);

    static Engine* current_;
    std::unique_ptr<JobQueue> jobs_;  // first, so it goes last
    Time time_;
    Input input_;
    std::unique_ptr<Scene> scene_;
    std::vector<std::unique_ptr<System>> systems_;
    std::map<std::type_index, System*> systemsByType_;
    std::unique_ptr<Platform> platform_;
    std::unique_ptr<Clipboard> clipboard_;
    std::map<std::string, std::function<void(Scene&)>> scenes_;
    std::string activeScene_;
    std::string pendingLoad_;
    bool hasPendingLoad_ = false;
    std::vector<std::function<void(Engine&)>> hooks_;
    bool inFrame_ = false;
    bool quitRequested_ = false;
    bool quitDelivered_ = false;
    bool background_ = false;
    double accumulator_ = 0;   // real time not yet simulated (window)
    bool edgesRead_ = false;   // a step has seen the input's edges since they were last cleared
};

}  // namespace engine
