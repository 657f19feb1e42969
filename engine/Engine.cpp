#include "engine/Engine.h"

#include <cmath>
#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/null/NullPlatform.h"

namespace engine {

Engine* Engine::current_ = nullptr;

Engine::Engine()
    : jobs_(std::make_unique<JobQueue>()),
      scene_(std::make_unique<Scene>(time_)),
      platform_(std::make_unique<NullPlatform>()),
      clipboard_(std::make_unique<NullClipboard>()) {
    if (current_) throw std::logic_error("Only one Engine may exist at a time");
    current_ = this;
    setCurrentScheduler(&scene_->tasks());
}

Engine::~Engine() {
    // The scene goes first: its components talk to the systems while they are destroyed.
    scene_.reset();
    systemsByType_.clear();
    while (!systems_.empty()) systems_.pop_back();
    setCurrentScheduler(nullptr);
    current_ = nullptr;
}

Engine& Engine::current() {
    if (!current_) throw std::logic_error("No Engine exists");
    return *current_;
}

bool Engine::hasCurrent() { return current_ != nullptr; }

void Engine::registerScene(const std::string& name, std::function<void(Scene&)> build) {
    scenes_[name] = std::move(build);
}

void Engine::loadScene(const std::string& name) {
    if (!scenes_.count(name)) {
        logError("Scene '" + name + "' couldn't be loaded because it has not been registered");
        return;
    }
    if (inFrame_) {
        pendingLoad_ = name;
        hasPendingLoad_ = true;
        return;
    }
    doLoad(name);
}

void Engine::doLoad(const std::string& name) {
    scene_->tasks().clear();
    scene_->unload();
    for (auto& s : systems_) s->sceneUnloaded(*this);
    activeScene_ = name;
    scene_->beginLoad();
    try {
        scenes_.at(name)(*scene_);
    } catch (...) {
        scene_->endLoad();
        throw;
    }
    scene_->endLoad();
}

void Engine::frame() {
    inFrame_ = true;
    time_.inFrame = true;
    if (platform_->realTime()) {
        realTimeFrame();
        return;
    }
    input_.beginFrame();
    platform_->pollEvents(*this);
    runHooks();
    const double dt = platform_->frameDelta(*this);
    if (!background_) {
        simulate(dt);
    } else {
        time_.deltaTime = 0;
        time_.unscaledDeltaTime = 0;
    }
    draw();
    finish(true);
}

void Engine::realTimeFrame() {
    // What was polled since the last step is the next step's: once a step has read the edges,
    // they go, and a press polled in a frame that runs no step waits for the next one.
    if (edgesRead_) {
        input_.beginFrame();
        edgesRead_ = false;
    }
    platform_->pollEvents(*this);
    const double dt = platform_->frameDelta(*this);
    int steps = 0;
    if (background_) {
        accumulator_ = 0;
        time_.deltaTime = 0;
        time_.unscaledDeltaTime = 0;
    } else {
        accumulator_ += dt;
        // A frame of exactly one step must not fall a rounding error short of it.
        const double eps = kStepSeconds * 1e-3;
        while (accumulator_ + eps >= kStepSeconds) {
            if (steps == kMaxStepsPerFrame) {
                accumulator_ -= kStepSeconds * std::floor((accumulator_ + eps) / kStepSeconds);
                break;
            }
            if (steps > 0) {
                finish(true);
                inFrame_ = true;
                time_.inFrame = true;
                input_.beginFrame();
            }
            runHooks();
            simulate(kStepSeconds);
            accumulator_ -= kStepSeconds;
            ++steps;
            edgesRead_ = true;
        }
    }
    draw();
    finish(steps > 0);
}

void Engine::runHooks() {
    for (auto& h : hooks_) h(*this);
}

void Engine::simulate(double dt) {
    time_.unscaledDeltaTime = static_cast<float>(dt);
    time_.unscaledTime += dt;
    time_.deltaTime = static_cast<float>(dt * time_.timeScale);
    time_.time += dt * time_.timeScale;
    // Components that are already in the scene start before their first contact; those that
    // physics handlers bring to life start right after the step.
    scene_->runStarts();
    for (auto& s : systems_) s->physicsPhase(*this, time_.deltaTime);
    scene_->runStarts();
    scene_->runUpdates();
    // UI events come after the updates: what a click starts takes effect from the next
    // frame, and the click's own press is not read again by this frame's updates.
    for (auto& s : systems_) s->inputPhase(*this);
    scene_->tasks().run(TaskScheduler::Phase::Timed);
    scene_->runTimedDestroys();
    for (auto& s : systems_) s->stepEnd(*this);
    ++time_.stepCount;
}

void Engine::draw() {
    for (auto& s : systems_) s->renderPhase(*this);
    scene_->tasks().run(TaskScheduler::Phase::EndOfFrame);
    platform_->present(*this);
}

void Engine::finish(bool stepped) {
    scene_->flushDestroys();
    if (stepped) ++time_.frameCount;
    inFrame_ = false;
    time_.inFrame = false;
    if (hasPendingLoad_) {
        hasPendingLoad_ = false;
        doLoad(pendingLoad_);
    }
}

void Engine::runFrames(int64_t n) {
    for (int64_t i = 0; i < n && !quitRequested_; ++i) frame();
}

void Engine::quit() {
    if (quitDelivered_) return;
    quitDelivered_ = true;
    scene_->broadcastQuit();
}

void Engine::setBackground(bool background) {
    if (background_ == background) return;
    background_ = background;
    scene_->broadcastPause(background);
}

}  // namespace engine
