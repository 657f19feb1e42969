#pragma once
// A headless engine with the HTTP client, a data folder of its own and preferences in memory.
// settle() lets the network run in real time while no game time passes, so a test decides
// exactly at which check of the request runner a reply is already there.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/net/HttpClient.h"
#include "engine/platform/DataDir.h"
#include "engine/platform/Prefs.h"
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
        client_ = &engine_->addSystem(std::make_unique<engine::net::HttpClient>());
    }

    // Waits in real time until no transfer is running, without running a frame.
    void settle() { settleNetwork(*client_); }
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
