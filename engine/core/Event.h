#pragma once
// A list of handlers added in code (UI clicks, end-of-edit). Handlers may add or remove
// handlers while the event is raised; changes apply from the next raise.
#include <functional>
#include <vector>

namespace engine {

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;
    int addListener(Handler h) {
        handlers_.push_back({++nextId_, std::move(h)});
        return nextId_;
    }
    void removeListener(int id) {
        for (auto it = handlers_.begin(); it != handlers_.end(); ++it)
            if (it->id == id) {
                handlers_.erase(it);
                return;
            }
    }
    void removeAllListeners() { handlers_.clear(); }
    size_t listenerCount() const { return handlers_.size(); }
    void invoke(Args... args) const {
        const auto snapshot = handlers_;
        for (auto& h : snapshot) h.fn(args...);
    }

private:
    struct Entry {
        int id;
        Handler fn;
    };
    std::vector<Entry> handlers_;
    int nextId_ = 0;
};

}  // namespace engine
