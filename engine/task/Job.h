#pragma once
// A value that one of the engine's worker threads works out (see JobQueue.h), held on the main
// loop until it takes it. Only the holder and the worker ever touch a job, and they meet at one
// flag: the worker sets it once the value (or what the work raised) is in place, the holder
// reads the value only after it has seen the flag.
//
// Dropping a Job abandons it: work that has not begun never runs, work under way finishes on
// its worker and its value is thrown away there. Nothing is ever called back.
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

namespace engine {

class JobQueue;

namespace jobdetail {

struct StateBase {
    virtual ~StateBase() = default;
    // On a worker: does the work, keeps what it gave or raised, then sets `done`.
    virtual void run() noexcept = 0;
    void finish() noexcept {
        done.store(true, std::memory_order_release);
        done.notify_all();
    }

    std::atomic<bool> done{false};
    std::atomic<bool> dropped{false};  // the holder has let go: nobody will take the value
    bool abandoned = false;            // the queue went before the work began (written before done)
    bool waitAtPickup = false;         // fixed at submit, from the queue's pickup
};

template <class T>
struct State final : StateBase {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    explicit State(std::function<T()> w) : work(std::move(w)) {}
    void run() noexcept override {
        try {
            if constexpr (std::is_void_v<T>) {
                work();
                value.emplace();
            } else {
                value.emplace(work());
            }
        } catch (...) {
            error = std::current_exception();
        }
        // What the work holds (a reply's text, an image) goes now, on the worker, not whenever
        // the holder gets round to taking the value.
        work = nullptr;
        finish();
    }

    std::function<T()> work;
    std::optional<Stored> value;
    std::exception_ptr error;
};

}  // namespace jobdetail

template <class T>
class Job {
public:
    Job() = default;
    Job(Job&& o) noexcept = default;
    Job& operator=(Job&& o) noexcept {
        if (this != &o) {
            drop();
            state_ = std::move(o.state_);
        }
        return *this;
    }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    ~Job() { drop(); }

    // True while the job is held: submitted and not yet taken.
    explicit operator bool() const { return state_ != nullptr; }

    // True once the value can be taken. Under JobQueue::Pickup::Wait (fixed-step runs) this
    // waits for the job instead of answering false, so what a run sees never depends on how
    // fast the machine is; under Pickup::WhenReady it never waits.
    bool ready() const {
        if (!state_) return false;
        if (state_->done.load(std::memory_order_acquire)) return true;
        if (!state_->waitAtPickup) return false;
        state_->done.wait(false, std::memory_order_acquire);
        return true;
    }

    // The value, once ready(); the job is then no longer held. Raises what the work raised,
    // std::runtime_error when the queue went before the work began, std::logic_error when
    // called too early.
    T take() {
        if (!ready()) throw std::logic_error("the job's value was taken before it was ready");
        std::shared_ptr<jobdetail::State<T>> s = std::move(state_);
        if (s->abandoned) throw std::runtime_error("the job was abandoned: the engine's workers had stopped");
        if (s->error) std::rethrow_exception(s->error);
        if constexpr (!std::is_void_v<T>) return std::move(*s->value);
    }

private:
    friend class JobQueue;
    explicit Job(std::shared_ptr<jobdetail::State<T>> s) : state_(std::move(s)) {}
    void drop() {
        if (state_) state_->dropped.store(true, std::memory_order_relaxed);
        state_.reset();
    }

    std::shared_ptr<jobdetail::State<T>> state_;
};

}  // namespace engine
