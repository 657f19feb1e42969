#pragma once
// Owns running tasks and steps them in the frame's task phases.
#include <memory>
#include <vector>

#include "engine/core/Time.h"
#include "engine/task/Task.h"

namespace engine {

class Component;
struct LifeToken;

class TaskScheduler {
public:
    enum class Phase { Start, Timed, EndOfFrame };

    explicit TaskScheduler(const Time& time) : time_(time) {}
    ~TaskScheduler();

    void start(Component& owner, Task task);
    void stopAll(const Component& owner);
    void run(Phase phase);
    void clear();
    size_t count() const;
    Phase currentPhase() const { return phase_; }
    const Time& time() const { return time_; }

private:
    struct Entry {
        Task::Handle root;
        const Component* owner = nullptr;
        std::shared_ptr<LifeToken> life;
        bool running = false;
        bool cancelled = false;
    };
    // Returns true when the task has finished (or failed) and may be dropped.
    bool step(Entry& e, Phase phase);
    static void destroyChain(Task::Handle root);
    void compact();

    const Time& time_;
    std::vector<Entry> entries_;
    std::vector<Entry> incoming_;  // tasks started while a phase iterates
    bool iterating_ = false;
    Phase phase_ = Phase::Start;
};

// The scheduler that waits read their clock from; set by the Engine.
TaskScheduler* currentScheduler();
void setCurrentScheduler(TaskScheduler* s);

}  // namespace engine
