#pragma once
// What reading a reply as a record gave: the record, or the failure that reading raised, kept
// to be raised again where the reply is handled. A reply is read on one of the engine's
// workers (BaseOnline::ReadAs) and handled on the main loop, which raises the failure inside
// its own guarded block, just as if it had read the text there.
#include <exception>
#include <optional>
#include <utility>

namespace vantrel {

template <class R>
class Parsed {
public:
    // Runs `read`, keeping what it gives or raises.
    template <class Fn>
    static Parsed of(Fn&& read) {
        Parsed p;
        try {
            p.record_.emplace(std::forward<Fn>(read)());
        } catch (...) {
            p.error_ = std::current_exception();
        }
        return p;
    }

    // The record; raises what reading raised.
    const R& record() const {
        if (error_) std::rethrow_exception(error_);
        return *record_;
    }

private:
    Parsed() = default;
    std::optional<R> record_;
    std::exception_ptr error_;
};

}  // namespace vantrel
