#include "engine/Engine.h"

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
    input_.beginFrame();
    platform_->pollEvents(*this);
    for (auto& h : hooks_) h(*this);

    const double dt = platform_->frameDelta(*this);
    if (!background_) {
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
    } else {
        time_.deltaTime = 0;
        time_.unscaledDeltaTime = 0;
    }
    for (auto& s : systems_) s->renderPhase(*this);
    scene_->tasks().run(TaskScheduler::Phase::EndOfFrame);
    platform_->present(*this);
    scene_->flushDestroys();
    ++time_.frameCount;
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
