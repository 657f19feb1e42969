#pragma once
// Frame-stepped tasks as C++20 coroutines. A Task starts suspended; Component::startTask runs
// its first step at once, up to its first co_await. The scene's scheduler resumes it when its
// wait is over. A task may co_await another Task: the inner one runs to completion first.
//
// Write tasks as member functions (or free functions) taking parameters by value, never as
// capturing lambdas: the closure dies before the coroutine does. Build temporaries in their own
// statement before co_await.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace engine {

class Task {
public:
    enum class Wait { None, Seconds, NextFrame, EndOfFrame };

    struct promise_type {
        Wait wait = Wait::None;
        double until = 0;             // game time for Wait::Seconds
        int64_t frame = 0;            // frame count when the wait began
        bool waitedInEndOfFrame = false;
        std::coroutine_handle<promise_type> child;   // inner task being awaited
        std::coroutine_handle<promise_type> parent;  // outer task awaiting this one
        std::exception_ptr error;

        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : h_(h) {}
    Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (h_) h_.destroy();
    }

    Handle release() { return std::exchange(h_, {}); }
    explicit operator bool() const { return static_cast<bool>(h_); }

    // co_await on a Task runs it as a nested step of the awaiting task.
    bool await_ready() const noexcept { return !h_; }
    void await_suspend(Handle outer) noexcept {
        Handle inner = std::exchange(h_, {});
        outer.promise().child = inner;
        inner.promise().parent = outer;
    }
    void await_resume() const noexcept {}

private:
    Handle h_;
};

// Waits for `seconds` of scaled game time; resumes no earlier than the next frame.
struct WaitForSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

// Resumes in the task phase of the next frame.
struct WaitForNextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

// Resumes after the frame has been rendered (screen reads see the finished frame).
struct WaitForEndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

}  // namespace engine
