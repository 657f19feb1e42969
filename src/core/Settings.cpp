/*
 * Holds one set of values for the whole program and fills it from a JSON file. load puts the
 * defaults in place, then overwrites them key by key with what has the right kind, so one bad key
 * does not cost the others.
 */
#include "src/core/Settings.h"

#include <fstream>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"

namespace vantrel {

// Built on the first call, with the defaults set by the constructor, so the getters work before
// any load.
Settings& Settings::instance() {
    static Settings settings;
    return settings;
}

void Settings::reset() {
    scoreServerUrl_ = "http://127.0.0.1:8080";
    adsServerUrl_ = "http://127.0.0.1:8080";
    servicePassword_ = "00-00-00-00";
    storePackage_ = "com.vantrel.game";
    bannerAdUnit_ = "ca-app-pub-3940256099942544/6300978111";
    interstitialAdUnit_ = "ca-app-pub-3940256099942544/1033173712";
    adFill_ = true;
    adLoadSeconds_ = 1.0;
    deviceName_.clear();
}

bool Settings::load(const std::string& path) {
    // Comes first so that each early return leaves plain defaults and a second load keeps nothing
    // of the first.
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
    // Valid JSON of another kind, such as a list, is refused too, since the lookups below need an
    // object.
    if (doc.is_discarded() || !doc.is_object()) {
        engine::log("Settings file '" + path + "' is not a JSON object; using the defaults");
        return false;
    }
    const std::pair<const char*, std::string*> keys[] = {
        {"scoreServerUrl", &scoreServerUrl_}, {"adsServerUrl", &adsServerUrl_},
        {"servicePassword", &servicePassword_}, {"storePackage", &storePackage_},
        {"bannerAdUnit", &bannerAdUnit_},     {"interstitialAdUnit", &interstitialAdUnit_},
        {"deviceName", &deviceName_},
    };
    for (const auto& [key, slot] : keys) {
        const auto it = doc.find(key);
        if (it == doc.end()) continue;
        if (!it->is_string()) {
            // Names the key but not the value, which could be the password.
            engine::log(std::string("Settings file '") + path + "': " + key + " is not a text; using its default");
            continue;
        }
        *slot = it->get<std::string>();
    }
    // The desktop's stand-in of the ad network: whether it fills requests, and after how long.
    if (const auto it = doc.find("adFill"); it != doc.end()) {
        if (it->is_boolean()) adFill_ = it->get<bool>();
        else engine::log("Settings file '" + path + "': adFill is not true or false; using its default");
    }
    if (const auto it = doc.find("adLoadSeconds"); it != doc.end()) {
        // The kind is tested first because get would throw on a text. Whole numbers pass, as do 0
        // and 3600 themselves.
        const bool ok = it->is_number() && it->get<double>() >= 0 && it->get<double>() <= 3600;
        if (ok) adLoadSeconds_ = it->get<double>();
        else engine::log("Settings file '" + path + "': adLoadSeconds is not a number of seconds from 0 to 3600; using its default");
    }
    // True even when single keys were refused and kept their defaults.
    return true;
}

}  // namespace vantrel
