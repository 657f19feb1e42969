#pragma once
// A headless engine with the HTTP client on the engine's workers, a data folder of its own and
// preferences in memory. settle() lets the network and the workers run in real time while no
// game time passes, so a test decides exactly at which check of the request runner a reply is
// already there (also when a test lets the workers' values land whenever they are ready).
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/net/HttpClient.h"
#include "engine/platform/DataDir.h"
#include "engine/platform/Prefs.h"
#include "engine/task/JobQueue.h"
#include "tests/support/ScratchDir.h"

namespace testsupport {

// Waits in real time until the client has no transfer running, without running a frame.
inline void settleNetwork(engine::net::HttpClient& client) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (client.running() > 0 && std::chrono::steady_clock::now() < until) {
        client.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(client.running(), 0u) << "the network did not settle";
}

// Waits in real time until the engine's workers have nothing left to do.
inline void settleWorkers(const engine::JobQueue& jobs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (jobs.pending() > 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    ASSERT_EQ(jobs.pending(), 0u) << "the workers did not settle";
}

// Holds every worker of the queue until release(), or until it goes, so that work given
// meanwhile waits its turn. Goes before the engine whose workers it holds.
class HoldWorkers {
public:
    explicit HoldWorkers(engine::JobQueue& jobs) : open_(std::make_shared<std::atomic<bool>>(false)) {
        auto entered = std::make_shared<std::atomic<int>>(0);
        for (int i = 0; i < jobs.workers(); ++i)
            held_.push_back(jobs.submit([open = open_, entered] {
                ++*entered;
                open->wait(false);
            }));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (*entered < jobs.workers() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        EXPECT_EQ(*entered, jobs.workers()) << "the workers were not all held";
    }
    ~HoldWorkers() { release(); }
    HoldWorkers(const HoldWorkers&) = delete;
    HoldWorkers& operator=(const HoldWorkers&) = delete;
    void release() {
        *open_ = true;
        open_->notify_all();
    }

private:
    std::shared_ptr<std::atomic<bool>> open_;
    std::vector<engine::Job<void>> held_;
};

class OnlineTest : public ::testing::Test {
protected:
    OnlineTest() {
        engine::DataDir::instance().setOverride(dataDir_);
        engine::Prefs::instance().openInMemory();
        startEngine();
    }
    ~OnlineTest() override {
        engine_.reset();
        engine::DataDir::instance().setOverride(std::nullopt);
    }

    // A fresh engine, as after a restart of the game (the data folder stays).
    void startEngine() {
        engine_.reset();
        engine_ = std::make_unique<engine::Engine>();
        client_ = &engine_->addSystem(std::make_unique<engine::net::HttpClient>(engine::net::Limits{}, &engine_->jobs()));
    }

    // Waits in real time until no transfer is running and the workers are idle, without
    // running a frame.
    void settle() {
        settleNetwork(*client_);
        settleWorkers(engine_->jobs());
    }
    // Runs frames, settling the network before each: what has been sent is answered by then.
    void framesSettled(int n) {
        for (int i = 0; i < n; ++i) {
            settle();
            engine_->frame();
        }
    }
    void frames(int n) { engine_->runFrames(n); }
    engine::Scene& scene() { return engine_->scene(); }
    engine::Engine& eng() { return *engine_; }
    std::size_t count(const std::string& line) const { return capture_.count(line); }
    std::size_t countPrefix(const std::string& prefix) const { return capture_.countPrefix(prefix); }

    engine::LogCapture capture_;
    ScratchDir scratch_{"online"};
    const std::filesystem::path dataDir_ = scratch_.path;
    std::unique_ptr<engine::Engine> engine_;
    engine::net::HttpClient* client_ = nullptr;
};

}  // namespace testsupport
