#include "engine/platform/UrlOpener.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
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

// Why a web address may not go to the opener, or empty when it may. curl's parser decides what
// the scheme and the host are, the same way the HTTP client will read the address.
std::string webAddressFault(const std::string& url) {
    if (url.size() > kMaxUrlBytes) return "it is longer than 8 KiB";
    for (const char ch : url) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) return "it holds a control character";
    }
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
    if (!u) return "it could not be parsed";
    // Spaces stay allowed: browsers take them, and the address goes as one argument anyway.
    if (curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_ALLOW_SPACE) != CURLUE_OK)
        return "it is not a valid address";
    char* scheme = nullptr;
    char* host = nullptr;
    curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(u.get(), CURLUPART_HOST, &host, 0);
    const std::string s = scheme ? scheme : "";
    const bool hasHost = host && *host;
    curl_free(scheme);
    curl_free(host);
    if (s != "http" && s != "https") return "it is not http, https or market";
    if (!hasHost) return "it names no host";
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
