/*
 * Steps coroutine tasks and owns their frames until they finish, fail or are stopped. An await
 * records its wait on the promise; start runs the first step at once, and run later offers a phase
 * to the entries, where step resumes the innermost coroutine if its wait is over. While run
 * iterates, new tasks gather in a second list and removal is put off until the loop ends. Waits
 * read the clock of the scheduler given to setCurrentScheduler, so that must be the one running
 * the tasks.
 */
#include "engine/task/TaskScheduler.h"

#include <algorithm>
#include <string>

#include "engine/core/Log.h"
#include "engine/scene/Component.h"

namespace engine {

namespace {
TaskScheduler* g_scheduler = nullptr;

void beginWait(Task::Handle h, Task::Wait w, double seconds) {
    auto& p = h.promise();
    p.wait = w;
    const TaskScheduler* s = g_scheduler;
    // Outside a frame the wait counts as begun one frame earlier: with frameCount 7 it stores 6,
    // so a timed phase at count 7 may already resume it.
    p.frame = s ? s->time().frameCount - (s->time().inFrame ? 0 : 1) : 0;
    p.until = (s ? s->time().time : 0.0) + seconds;
    p.waitedInEndOfFrame = s && s->currentPhase() == TaskScheduler::Phase::EndOfFrame;
}
}  // namespace

TaskScheduler* currentScheduler() { return g_scheduler; }
void setCurrentScheduler(TaskScheduler* s) { g_scheduler = s; }

void WaitForSeconds::await_suspend(Task::Handle h) const noexcept { beginWait(h, Task::Wait::Seconds, seconds); }
void WaitForNextFrame::await_suspend(Task::Handle h) const noexcept { beginWait(h, Task::Wait::NextFrame, 0); }
void WaitForEndOfFrame::await_suspend(Task::Handle h) const noexcept { beginWait(h, Task::Wait::EndOfFrame, 0); }

TaskScheduler::~TaskScheduler() { clear(); }

void TaskScheduler::destroyChain(Task::Handle root) {
    // Destroy the innermost first; each frame owns nothing of the others.
    std::vector<Task::Handle> chain;
    // Awaiting an inner task moved its handle out of the Task object into child, so no outer frame
    // frees it and this walk must reach it.
    for (Task::Handle h = root; h; h = h.promise().child) chain.push_back(h);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) it->destroy();
}

void TaskScheduler::start(Component& owner, Task task) {
    Task::Handle h = task.release();
    if (!h) return;
    Entry e{h, &owner, owner.lifeToken(), false, false};
    // Run the first step now, inside the caller, up to the first wait.
    const Phase saved = phase_;
    phase_ = Phase::Start;
    e.running = true;
    const bool done = step(e, Phase::Start);
    e.running = false;
    phase_ = saved;
    // The first step may have destroyed or disabled the owner, so the life token is tested before
    // the owner is touched.
    if (done || e.cancelled || !e.life->alive || !owner.isActiveAndEnabled()) {
        destroyChain(e.root);
        return;
    }
    (iterating_ ? incoming_ : entries_).push_back(std::move(e));
}

void TaskScheduler::stopAll(const Component& owner) {
    auto stop = [&](std::vector<Entry>& list) {
        for (auto& e : list) {
            if (e.owner != &owner || e.cancelled) continue;
            e.cancelled = true;
            // A coroutine can't be destroyed while it executes; a running one is only marked, and
            // run destroys it once step returns.
            if (!e.running) {
                destroyChain(e.root);
                e.root = {};
            }
        }
    };
    stop(entries_);
    stop(incoming_);
    if (!iterating_) compact();
}

bool TaskScheduler::step(Entry& e, Phase phase) {
    Task::Handle cur = e.root;
    while (cur.promise().child) cur = cur.promise().child;
    auto& p = cur.promise();
    const int64_t frame = time_.frameCount;
    switch (p.wait) {
        case Task::Wait::None: break;
        case Task::Wait::Seconds:
            // A wait begun in frame 5 resumes in frame 6 at the earliest, even for zero seconds.
            // The small tolerance keeps rounding from costing a frame: time 0.9999999999 satisfies
            // until 1.0.
            if (phase != Phase::Timed || frame <= p.frame || time_.time + 1e-9 < p.until) return false;
            break;
        case Task::Wait::NextFrame:
            if (phase != Phase::Timed || frame <= p.frame) return false;
            break;
        case Task::Wait::EndOfFrame:
            // Begun during the update of frame 5, this wait ends in that frame's last phase; begun
            // in that phase itself, it holds until frame 6.
            if (phase != Phase::EndOfFrame || (frame == p.frame && p.waitedInEndOfFrame)) return false;
            break;
    }
    for (;;) {
        cur.promise().wait = Task::Wait::None;
        cur.resume();
        if (e.cancelled) return true;
        if (cur.done()) {
            if (auto err = cur.promise().error) {
                try {
                    std::rethrow_exception(err);
                } catch (const std::exception& ex) {
                    logError(std::string("Error: ") + ex.what());
                } catch (...) {
                    logError("Error: unknown failure in a task");
                }
                return true;  // a failed step ends the whole task
            }
            if (cur == e.root) return true;
            Task::Handle parent = cur.promise().parent;
            // Unlinked before the frame is freed, or the next walk down the chain would follow a
            // dangling handle.
            parent.promise().child = {};
            cur.destroy();
            cur = parent;  // the outer task goes on in the same step
            continue;
        }
        if (cur.promise().child) {  // it awaited an inner task: run that one's first step now
            cur = cur.promise().child;
            continue;
        }
        return false;  // suspended on a wait
    }
}

void TaskScheduler::run(Phase phase) {
    phase_ = phase;
    iterating_ = true;
    for (size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        if (e.cancelled || !e.root) continue;
        // Only marked here; compact destroys the chain after the loop.
        if (!e.life->alive) {
            e.cancelled = true;
            continue;
        }
        e.running = true;
        const bool done = step(e, phase);
        Entry& after = entries_[i];  // the vector does not grow while iterating
        after.running = false;
        if (done || after.cancelled) {
            destroyChain(after.root);
            after.root = {};
            after.cancelled = true;
        }
    }
    iterating_ = false;
    compact();
    // Merged only now, so a task started during this phase isn't stepped again in it, and
    // references into entries_ stayed valid.
    for (auto& e : incoming_) entries_.push_back(std::move(e));
    incoming_.clear();
    phase_ = Phase::Start;
}

void TaskScheduler::compact() {
    for (auto& e : entries_)
        if (e.cancelled && e.root && !e.running) {
            destroyChain(e.root);
            e.root = {};
        }
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.root; }),
                   entries_.end());
}

void TaskScheduler::clear() {
    for (auto& e : entries_)
        if (e.root) destroyChain(e.root);
    for (auto& e : incoming_)
        if (e.root) destroyChain(e.root);
    entries_.clear();
    incoming_.clear();
}

// Includes tasks waiting to be merged, but not stopped ones that still hold a frame.
size_t TaskScheduler::count() const {
    size_t n = 0;
    for (auto& e : entries_) n += (e.root && !e.cancelled) ? 1 : 0;
    for (auto& e : incoming_) n += (e.root && !e.cancelled) ? 1 : 0;
    return n;
}

}  // namespace engine
