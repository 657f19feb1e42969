#pragma once
// Runs a step that may raise and gives the description of what it raised, if anything; the
// online code logs it with its own prefix and goes on to its fallback.
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace vantrel {

template <class Fn>
std::optional<std::string> failureOf(Fn&& fn) {
    try {
        std::forward<Fn>(fn)();
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (...) {
        return std::string("unknown failure");
    }
    return std::nullopt;
}

}  // namespace vantrel
