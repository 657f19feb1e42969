#include "server/http/AdsLocation.h"

namespace vantrel::server {

std::string locateAdsFile(const std::filesystem::path& exe) {
    namespace fs = std::filesystem;
    fs::path dir = exe.parent_path();
    for (int up = 0; up < 3 && !dir.empty(); ++up) {
        for (const char* sub : {"ads/ads.json", "share/vantrel-server/ads/ads.json"}) {
            std::error_code ec;
            if (fs::is_regular_file(dir / sub, ec)) return (dir / sub).lexically_normal().string();
        }
        if (dir == dir.parent_path()) break;
        dir = dir.parent_path();
    }
    return {};
}

std::string locateAdsFileForThisExecutable() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : locateAdsFile(exe);
}

}  // namespace vantrel::server
