#include "engine/platform/UrlOpener.h"

#include <cctype>
#include <mutex>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/net/UrlParts.h"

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

// Why a web address may not go to the opener, or empty when it may. The network layer's parser
// decides what the scheme and the host are, the same way the HTTP client will read the address.
std::string webAddressFault(const std::string& url) {
    if (url.size() > kMaxUrlBytes) return "it is longer than 8 KiB";
    for (const char ch : url) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) return "it holds a control character";
    }
    // Spaces stay allowed: browsers take them, and the address goes as one argument anyway.
    const auto parts = net::parseUrl(url, net::UrlSpaces::Allowed);
    if (!parts) return "it is not a valid address";
    if (parts->scheme != "http" && parts->scheme != "https") return "it is not http, https or market";
    if (parts->host.empty()) return "it names no host";
    return {};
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
    if (const std::string fault = webAddressFault(url); !fault.empty()) {
        // A long address is cut in the line; the log escapes control characters.
        log("Refused to open the address '" + url.substr(0, 200) + (url.size() > 200 ? "...'" : "'") + ": " + fault);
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
