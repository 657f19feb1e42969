/*
 * Works out the data folder afresh on each call, so a new name or override counts at once; path()
 * also creates it with any missing parents.
 */
#include "engine/platform/DataDir.h"

#include <cstdlib>
#include <stdexcept>

namespace engine {

DataDir& DataDir::instance() {
    static DataDir d;
    return d;
}

std::filesystem::path DataDir::resolve() const {
    if (override_) return *override_;
    if (name_.empty()) throw std::logic_error("the data folder has no name");
    // A variable set to nothing counts as unset.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / name_;
    const char* home = std::getenv("HOME");
    // Without HOME the folder is relative to the working directory.
    return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / name_;
}

std::filesystem::path DataDir::path() const {
    auto p = resolve();
    std::filesystem::create_directories(p);
    return p;
}

}  // namespace engine
