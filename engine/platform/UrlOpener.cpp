#include "engine/platform/UrlOpener.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

#include "engine/core/Log.h"

extern char** environ;

namespace engine {

namespace {

// The opener exits quickly (it hands the address to a browser and returns), but its exit
// status still has to be collected or it lingers as a zombie. A thread per open is cheap at
// the rate anyone clicks links, and works whatever the application does with SIGCHLD.
bool spawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) return false;
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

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
    const bool started = launcher ? launcher(argv) : spawnDetached(argv);
    if (!started) log("Could not start xdg-open for " + url);
    return started;
}

}  // namespace engine
