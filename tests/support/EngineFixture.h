#pragma once
// Shared setup: a fresh Engine per test, headless, with log lines captured and kept off stderr.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/core/Log.h"

namespace testsupport {

// Records lifecycle calls into a shared journal: "name:event".
struct Journal {
    std::vector<std::string> entries;
    void add(const std::string& s) { entries.push_back(s); }
    size_t count(const std::string& s) const {
        size_t n = 0;
        for (auto& e : entries) n += (e == s);
        return n;
    }
    long indexOf(const std::string& s) const {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i] == s) return static_cast<long>(i);
        return -1;
    }
};

class EngineTest : public ::testing::Test {
protected:
    EngineTest() : engine_(std::make_unique<engine::Engine>()) {}
    ~EngineTest() override { engine_.reset(); }

    engine::Engine& eng() { return *engine_; }
    engine::Scene& scene() { return engine_->scene(); }
    engine::LogCapture& logs() { return capture_; }
    void frames(int n) { engine_->runFrames(n); }

    engine::LogCapture capture_;
    Journal journal_;  // outlives the engine, so onDestroy may still write to it
    std::unique_ptr<engine::Engine> engine_;
};



}  // namespace testsupport
