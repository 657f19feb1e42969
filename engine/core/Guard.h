#pragma once
#include <exception>
#include <utility>

#include "engine/core/Log.h"

namespace engine {

// Runs one component callback. A failure is reported to the log with its text and does not stop
// the callbacks after it, as the engine on a phone does; the failing step is simply abandoned.
template <class Fn>
void guardedInvoke(Fn&& fn) {
    try {
        std::forward<Fn>(fn)();
    } catch (const std::exception& e) {
        logError(e.what());
    } catch (...) {
        logError("Unknown error in a component callback");
    }
}

}  // namespace engine
