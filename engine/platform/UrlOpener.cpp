#include "engine/platform/UrlOpener.h"

#include <cctype>
#include <mutex>
#include <string_view>

#include "engine/core/Log.h"

namespace engine {

namespace {

std::mutex& launcherMutex() {
    static std::mutex m;
    return m;
}
UrlLauncher& launcherSlot() {
    static UrlLauncher l;
    return l;
}

bool startsWithScheme(std::string_view url, std::string_view scheme) {
    if (url.size() <= scheme.size() || url[scheme.size()] != ':') return false;
    for (size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
}

}  // namespace

void setUrlLauncher(UrlLauncher launcher) {
    std::lock_guard lock(launcherMutex());
    launcherSlot() = std::move(launcher);
}

bool openUrl(const std::string& url) {
    if (startsWithScheme(url, "market")) {
        log("No store app on this desktop; not opened: " + url);
        return false;
    }
    if (!startsWithScheme(url, "http") && !startsWithScheme(url, "https")) {
        log("Refused to open an address that is not http, https or market: '" + url + "'");
        return false;
    }
    UrlLauncher launcher;
    {
        std::lock_guard lock(launcherMutex());
        launcher = launcherSlot();
    }
    const std::vector<std::string> argv{"xdg-open", url};
    const bool started = launcher && launcher(argv);
    if (!started) log("Could not start xdg-open for " + url);
    return started;
}

}  // namespace engine
