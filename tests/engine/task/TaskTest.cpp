/*
 * Runs coroutine tasks through whole frames and checks when each step resumes and what ends a task
 * early. Runner's coroutines write to the fixture's journal or count in `ticks`, so the order of
 * entries and the frame numbers in them show when each part ran. A test gets a component from
 * runner(), which sets the journal pointer the coroutines write through, then passes a coroutine
 * to startTask() and advances with frames().
 */
#include <gtest/gtest.h>

#include "engine/task/Task.h"
#include "tests/support/EngineFixture.h"

using namespace engine;
using testsupport::EngineTest;
using testsupport::Journal;

namespace {

struct Runner : ComponentT<Runner> {
    Journal* j = nullptr;
    Task waitSeconds(double s) {
        j->add("begin");
        co_await WaitForSeconds{s};
        j->add("after " + std::to_string(Engine::current().time().frameCount));
    }
    Task nextFrames(int n) {
        for (int i = 0; i < n; ++i) {
            j->add("step " + std::to_string(Engine::current().time().frameCount));
            co_await WaitForNextFrame{};
        }
        j->add("done");
    }
    Task endOfFrame() {
        co_await WaitForEndOfFrame{};
        j->add("eof " + std::to_string(Engine::current().time().frameCount));
        // Begun while the end-of-frame stage is running, this wait must last until the next
        // frame's stage; otherwise both entries would carry the same frame number.
        co_await WaitForEndOfFrame{};
        j->add("eof " + std::to_string(Engine::current().time().frameCount));
    }
    Task inner() {
        j->add("inner begin");
        co_await WaitForNextFrame{};
        j->add("inner end");
    }
    Task outer() {
        j->add("outer begin");
        // Awaiting starts the inner task at once, so "inner begin" is logged before any frame has
        // run.
        co_await inner();
        j->add("outer end");
    }
    Task forever() {
        for (;;) {
            ++ticks;
            co_await WaitForNextFrame{};
        }
    }
    Task failing() {
        co_await WaitForNextFrame{};
        throw std::runtime_error("task broke");
    }
    Task selfDestroy() {
        co_await WaitForNextFrame{};
        // Destroys the component this coroutine belongs to while its body is still executing, so
        // nothing from here to the next suspension may use a member.
        scene().destroyImmediate(gameObject());
        co_await WaitForNextFrame{};
        j->add("never");
    }
    int ticks = 0;
};

class Tasks : public EngineTest {
protected:
    Runner& runner() {
        auto& o = scene().createObject("R");
        auto& r = o.addComponent<Runner>();
        r.j = &j;
        return r;
    }
    Journal& j = journal_;
};

}  // namespace

TEST_F(Tasks, FirstStepRunsInsideStartCall) {
    auto& r = runner();
    r.startTask(r.nextFrames(2));
    ASSERT_EQ(j.entries.size(), 1u);
    EXPECT_EQ(j.entries[0], "step 0");
    frames(1);
    EXPECT_EQ(j.entries, (std::vector<std::string>{"step 0", "step 0"})) << "started between frames: the next frame is frame 0";
    frames(1);
    EXPECT_EQ(j.entries.back(), "done");

    // Started inside a frame, the next frame is the one after it.
    struct Starter : ComponentT<Starter> {
        Runner* r = nullptr;
        void start() override { r->startTask(r->nextFrames(1)); }
    };
    j.entries.clear();
    scene().createObject("S").addComponent<Starter>().r = &r;
    frames(1);
    EXPECT_EQ(j.entries, (std::vector<std::string>{"step 2"}));
    frames(1);
    EXPECT_EQ(j.entries, (std::vector<std::string>{"step 2", "done"}));
}

TEST_F(Tasks, WaitForSecondsUsesScaledGameTime) {
    auto& r = runner();
    frames(1);
    r.startTask(r.waitSeconds(0.5));
    // Half a second is 30 fixed frames here. Frame 0 has already run, so these are frames 1 to 29
    // and the wait ends in frame 30.
    frames(29);
    EXPECT_EQ(j.entries.size(), 1u);
    frames(1);
    ASSERT_EQ(j.entries.size(), 2u);
    EXPECT_EQ(j.entries[1], "after 30");

    j.entries.clear();
    eng().time().timeScale = 0;
    r.startTask(r.waitSeconds(0.1));
    frames(100);
    EXPECT_EQ(j.entries.size(), 1u) << "time scale 0 stops game time";
    eng().time().timeScale = 2;
    // At normal speed 0.1 s takes 6 frames; at scale 2 it takes 3. The 100 frames at scale 0 added
    // nothing to the wait.
    frames(3);
    EXPECT_EQ(j.entries.size(), 2u);
}

TEST_F(Tasks, EndOfFrameResumesAfterRenderOncePerFrame) {
    auto& r = runner();
    r.startTask(r.endOfFrame());
    frames(1);
    ASSERT_EQ(j.entries.size(), 1u);
    EXPECT_EQ(j.entries[0], "eof 0");
    frames(1);
    ASSERT_EQ(j.entries.size(), 2u);
    EXPECT_EQ(j.entries[1], "eof 1");
}

TEST_F(Tasks, NestedTaskRunsToCompletionFirst) {
    auto& r = runner();
    r.startTask(r.outer());
    EXPECT_EQ(j.entries, (std::vector<std::string>{"outer begin", "inner begin"}));
    // Two frames are allowed, so this fixes the order of the entries but not whether the outer
    // task resumes in the same frame as the inner one ends.
    frames(2);
    EXPECT_EQ(j.entries, (std::vector<std::string>{"outer begin", "inner begin", "inner end", "outer end"}));
}

TEST_F(Tasks, StopWhenDestroyedOrDeactivated) {
    auto& r = runner();
    r.startTask(r.forever());
    frames(3);
    // One tick from the start call, which runs up to the first wait, plus one for each of the
    // three frames.
    EXPECT_EQ(r.ticks, 4);
    r.gameObject().setActive(false);
    EXPECT_EQ(scene().tasks().count(), 0u);
    r.gameObject().setActive(true);
    frames(3);
    EXPECT_EQ(r.ticks, 4) << "reactivation does not bring a stopped task back";

    r.startTask(r.forever());
    EXPECT_EQ(scene().tasks().count(), 1u);
    scene().destroyImmediate(r.gameObject());
    EXPECT_EQ(scene().tasks().count(), 0u);
    // Further frames would resume a task left behind. `r` refers to a destroyed component by now,
    // so its ticks can't be read.
    frames(2);
}

TEST_F(Tasks, TaskThatDestroysItsOwnObjectEndsSafely) {
    auto& r = runner();
    r.startTask(r.selfDestroy());
    frames(4);
    EXPECT_EQ(j.count("never"), 0u);
    EXPECT_EQ(scene().tasks().count(), 0u);
}

TEST_F(Tasks, FailureIsLoggedAndEndsTheTask) {
    auto& r = runner();
    // The throw comes after a wait, so it is raised inside a frame and not out of this call. Three
    // frames with a single log entry show that the task isn't resumed again.
    r.startTask(r.failing());
    frames(3);
    EXPECT_EQ(logs().count("Error: task broke"), 1u);
    EXPECT_EQ(scene().tasks().count(), 0u);
}

TEST_F(Tasks, InactiveComponentCannotStartTasks) {
    auto& r = runner();
    r.gameObject().setActive(false);
    // Calling forever() only creates the coroutine; its body waits for startTask() to run it,
    // which is why ticks stays 0.
    r.startTask(r.forever());
    EXPECT_EQ(r.ticks, 0);
    EXPECT_EQ(scene().tasks().count(), 0u);
}
