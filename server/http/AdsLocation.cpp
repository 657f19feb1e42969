/*
 * Finds the ads file and the console pages by walking up from the executable's folder and testing
 * fixed relative paths in each folder. Failure is an empty result, not an exception, whether the
 * executable's own path or the file is missing.
 */
#include "server/http/AdsLocation.h"

namespace vantrel::server {

namespace {

// The nearest of `subs` (paths of files) beside `exe` or up to two folders above it.
std::filesystem::path nearest(const std::filesystem::path& exe, std::initializer_list<const char*> subs) {
    namespace fs = std::filesystem;
    fs::path dir = exe.parent_path();
    // For /opt/v/bin/server this tries /opt/v/bin, /opt/v and /opt. Both names are tried in a
    // folder before going up, so a nearer folder wins over an earlier name.
    for (int up = 0; up < 3 && !dir.empty(); ++up) {
        for (const char* sub : subs) {
            std::error_code ec;
            if (fs::is_regular_file(dir / sub, ec)) return (dir / sub).lexically_normal();
        }
        // The root is its own parent.
        if (dir == dir.parent_path()) break;
        dir = dir.parent_path();
    }
    return {};
}

std::filesystem::path thisExecutable() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe;
}

}  // namespace

std::string locateAdsFile(const std::filesystem::path& exe) {
    return nearest(exe, {"ads/ads.json", "share/vantrel-server/ads/ads.json"}).string();
}

std::string locateAdsFileForThisExecutable() {
    const auto exe = thisExecutable();
    return exe.empty() ? std::string() : locateAdsFile(exe);
}

std::string locateConsoleFolder(const std::filesystem::path& exe) {
    // An empty path has an empty parent, so "not found" stays empty.
    return nearest(exe, {"console/index.html", "share/vantrel-server/console/index.html"}).parent_path().string();
}

std::string locateConsoleFolderForThisExecutable() {
    const auto exe = thisExecutable();
    return exe.empty() ? std::string() : locateConsoleFolder(exe);
}

}  // namespace vantrel::server
