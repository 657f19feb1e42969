#include "src/core/Settings.h"

#include <fstream>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"

namespace vantrel {

Settings& Settings::instance() {
    static Settings settings;
    return settings;
}

void Settings::reset() {
    scoreServerUrl_ = "http://127.0.0.1:8080";
    adsServerUrl_ = "http://127.0.0.1:8081";
    servicePassword_ = "change-me";
    storePackage_ = "com.vantrel.game";
    bannerAdUnit_ = "test-banner-unit-0000";
    interstitialAdUnit_ = "test-interstitial-unit-0000";
}

bool Settings::load(const std::string& path) {
    reset();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        engine::log("Settings file '" + path + "' not found; using the defaults");
        return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    // Parse without exceptions: the library's message quotes the text around the fault, and
    // that text may be the password.
    const nlohmann::json doc = nlohmann::json::parse(buffer.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        engine::log("Settings file '" + path + "' is not a JSON object; using the defaults");
        return false;
    }
    const std::pair<const char*, std::string*> keys[] = {
        {"scoreServerUrl", &scoreServerUrl_}, {"adsServerUrl", &adsServerUrl_},
        {"servicePassword", &servicePassword_}, {"storePackage", &storePackage_},
        {"bannerAdUnit", &bannerAdUnit_},     {"interstitialAdUnit", &interstitialAdUnit_},
    };
    for (const auto& [key, slot] : keys) {
        const auto it = doc.find(key);
        if (it == doc.end()) continue;
        if (!it->is_string()) {
            engine::log(std::string("Settings file '") + path + "': " + key + " is not a text; using its default");
            continue;
        }
        *slot = it->get<std::string>();
    }
    return true;
}

}  // namespace vantrel
