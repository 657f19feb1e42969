// The engine's workers: values and failures come back to the holder, a real-time pickup never
// waits and a fixed-step one always does, a dropped job is never run or kept, and the queue
// quits cleanly with work queued and under way.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/task/JobQueue.h"

using engine::Job;
using engine::JobQueue;

namespace {

// Holds workers until opened, and opens when it goes: declared after the queue, it lets the
// workers go before the queue waits for them, so a failed test cannot hang. Work passes it
// through passer(), which shares its state.
class Gate {
public:
    ~Gate() { release(); }
    std::function<void()> passer() const {
        return [s = s_] {
            ++s->entered;
            s->open.wait(false);
        };
    }
    void release() {
        s_->open = true;
        s_->open.notify_all();
    }
    // Until `n` workers are held here.
    bool holding(int n) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (s_->entered.load() < n && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        return s_->entered.load() >= n;
    }

private:
    struct State {
        std::atomic<bool> open{false};
        std::atomic<int> entered{0};
    };
    std::shared_ptr<State> s_ = std::make_shared<State>();
};

bool idle(const JobQueue& q) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (q.pending() > 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    return q.pending() == 0;
}

// Says on which thread it was destroyed.
struct Marker {
    std::shared_ptr<std::atomic<std::thread::id>> goneOn;
    explicit Marker(std::shared_ptr<std::atomic<std::thread::id>> g) : goneOn(std::move(g)) {}
    Marker(Marker&& o) noexcept : goneOn(std::move(o.goneOn)) {}
    Marker& operator=(Marker&&) = delete;
    ~Marker() {
        if (goneOn) *goneOn = std::this_thread::get_id();
    }
};

}  // namespace

TEST(JobQueue, ValuesAndFailuresComeBackToTheHolderFromAnotherThread) {
    for (const auto pickup : {JobQueue::Pickup::Wait, JobQueue::Pickup::WhenReady}) {
        SCOPED_TRACE(pickup == JobQueue::Pickup::Wait ? "wait" : "when ready");
        JobQueue q;
        q.setPickup(pickup);
        Job<std::thread::id> where = q.submit([] { return std::this_thread::get_id(); });
        Job<std::string> text = q.submit([] { return std::string(100000, 'x'); });
        Job<int> failing = q.submit([]() -> int { throw std::out_of_range("no such entry"); });
        std::atomic<bool> ran{false};
        Job<void> plain = q.submit([&ran] { ran = true; });
        ASSERT_TRUE(idle(q));

        ASSERT_TRUE(where.ready());
        EXPECT_NE(where.take(), std::this_thread::get_id());
        EXPECT_FALSE(where) << "taken";
        ASSERT_TRUE(text.ready());
        EXPECT_EQ(text.take().size(), 100000u);
        ASSERT_TRUE(failing.ready());
        EXPECT_THROW(failing.take(), std::out_of_range) << "the same failure, raised where it is taken";
        ASSERT_TRUE(plain.ready());
        plain.take();
        EXPECT_TRUE(ran);
        EXPECT_FALSE(Job<int>().ready()) << "no job is never ready";
        EXPECT_THROW(Job<int>().take(), std::logic_error);
    }
}

TEST(JobQueue, WhenReadyNeverWaitsAndWaitAlwaysDoes) {
    JobQueue q(1);
    Gate gate;
    q.setPickup(JobQueue::Pickup::WhenReady);
    Job<int> held = q.submit([pass = gate.passer()] {
        pass();
        return 7;
    });
    ASSERT_TRUE(gate.holding(1));
    EXPECT_FALSE(held.ready()) << "answered at once while the work goes on";
    EXPECT_THROW(held.take(), std::logic_error);
    gate.release();
    ASSERT_TRUE(idle(q));
    ASSERT_TRUE(held.ready());
    EXPECT_EQ(held.take(), 7);

    // Given while the pickup waits: the holder's first look finds the value, however long the
    // work takes. The gate opens from another thread only once the work is under way.
    q.setPickup(JobQueue::Pickup::Wait);
    Gate slow;
    Job<int> waited = q.submit([pass = slow.passer()] {
        pass();
        return 8;
    });
    std::thread opener([&slow] {
        if (slow.holding(1)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        slow.release();
    });
    const bool found = waited.ready();
    opener.join();
    ASSERT_TRUE(found);
    EXPECT_EQ(waited.take(), 8);
}

TEST(JobQueue, ADroppedJobIsNeverRunAndWhatItHeldGoesOffTheMainThread) {
    JobQueue q(1);
    q.setPickup(JobQueue::Pickup::WhenReady);
    Gate gate;
    Job<void> blocker = q.submit(gate.passer());
    ASSERT_TRUE(gate.holding(1));

    std::atomic<bool> ran{false};
    auto queuedGone = std::make_shared<std::atomic<std::thread::id>>();
    {
        Job<void> queued = q.submit([&ran, m = std::make_shared<Marker>(queuedGone)] { ran = true; });
    }
    gate.release();
    ASSERT_TRUE(idle(q));
    EXPECT_FALSE(ran) << "dropped before a worker came to it";
    EXPECT_NE(queuedGone->load(), std::thread::id()) << "and its work is gone";

    // Under way when dropped: it finishes, and its value goes on the worker.
    Gate running;
    auto valueGone = std::make_shared<std::atomic<std::thread::id>>();
    {
        Job<Marker> busy = q.submit([pass = running.passer(), valueGone] {
            pass();
            return Marker(valueGone);
        });
        ASSERT_TRUE(running.holding(1));
    }
    running.release();
    ASSERT_TRUE(idle(q));
    EXPECT_NE(valueGone->load(), std::thread::id());
    EXPECT_NE(valueGone->load(), std::this_thread::get_id());
}

TEST(JobQueue, QuittingFinishesWorkUnderWayAndAbandonsTheRest) {
    std::atomic<bool> finished{false};
    auto q = std::make_unique<JobQueue>(1);
    q->setPickup(JobQueue::Pickup::Wait);
    Gate gate;
    Job<int> running = q->submit([pass = gate.passer(), &finished] {
        pass();
        finished = true;
        return 1;
    });
    Job<int> queued = q->submit([] { return 2; });
    ASSERT_TRUE(gate.holding(1));
    std::thread quitting([&q] { q.reset(); });
    const bool abandoned = queued.ready();
    const bool finishedMeanwhile = finished;
    gate.release();
    quitting.join();
    ASSERT_TRUE(abandoned) << "a holder that waits is not left waiting for work that will never run";
    EXPECT_THROW(queued.take(), std::runtime_error);
    EXPECT_FALSE(finishedMeanwhile);
    EXPECT_TRUE(finished) << "the queue went only after the work under way";
    ASSERT_TRUE(running.ready());
    EXPECT_EQ(running.take(), 1);
}

TEST(JobQueue, TheEngineOwnsOneThatWaitsUntilABackendSaysOtherwise) {
    engine::Engine eng;
    EXPECT_EQ(eng.jobs().pickup(), JobQueue::Pickup::Wait) << "fixed frames repeat exactly";
    Job<int> j = eng.jobs().submit([] { return 3; });
    EXPECT_TRUE(j.ready());
    EXPECT_EQ(j.take(), 3);
}
