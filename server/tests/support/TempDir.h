// A fresh directory under the system's temporary folder, removed with its contents at the end.
#pragma once

#include <filesystem>
#include <string>

namespace vantrel::server::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace vantrel::server::testing
