#pragma once
// The application's persistent data folder: $XDG_DATA_HOME/vantrel, else ~/.local/share/vantrel,
// unless overridden (--data-dir). Created on demand.
#include <filesystem>
#include <optional>
#include <string>

namespace engine {

class DataDir {
public:
    static DataDir& instance();
    void setOverride(std::optional<std::filesystem::path> dir) { override_ = std::move(dir); }
    // The folder, created if missing. Throws std::filesystem::filesystem_error if it cannot be.
    std::filesystem::path path() const;
    // Where it would be, without creating it.
    std::filesystem::path resolve() const;

private:
    std::optional<std::filesystem::path> override_;
};

}  // namespace engine
