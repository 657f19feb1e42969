#pragma once
// The application's persistent data folder: $XDG_DATA_HOME/<name>, else ~/.local/share/<name>,
// unless overridden (--data-dir). The application gives the name; created on demand.
#include <filesystem>
#include <optional>
#include <string>

namespace engine {

class DataDir {
public:
    static DataDir& instance();
    void setFolderName(std::string name) { name_ = std::move(name); }
    void setOverride(std::optional<std::filesystem::path> dir) { override_ = std::move(dir); }
    // The folder, created if missing. Throws std::filesystem::filesystem_error if it cannot be.
    std::filesystem::path path() const;
    // Where it would be, without creating it. Throws std::logic_error when neither a folder name
    // nor an override was given (nothing would keep two applications' files apart).
    std::filesystem::path resolve() const;

private:
    std::string name_;
    std::optional<std::filesystem::path> override_;
};

}  // namespace engine
