#pragma once
// The build's settings: where the servers are, the store package and the ad units. Read once at
// start from a JSON object (the app's --settings FILE, else assets/settings.json); every key is
// optional and falls back to the default below. Unknown keys are ignored, so an older build
// reads a newer file.
//
//   key                  default
//   scoreServerUrl       "http://127.0.0.1:8080"
//   adsServerUrl         "http://127.0.0.1:8080"   (the same local server as the scores)
//   servicePassword      "00-00-00-00"   (a placeholder of the services' form, 11 digits and
//                                         marks; never a real secret; never logged)
//   storePackage         "com.vantrel.game"
//   bannerAdUnit         "ca-app-pub-3940256099942544/6300978111"  (the ad network's public
//   interstitialAdUnit   "ca-app-pub-3940256099942544/1033173712"   test units: test ads only)
//   deviceName           ""   (empty: "Player " and the first 4 digits of the install's id)
//   adFill               true   (the desktop's test ads: false makes every ad load fail)
//   adLoadSeconds        1      (the desktop's test ads: seconds from a request to the ad, 0..3600)
#include <string>

namespace vantrel {

class Settings {
public:
    static Settings& instance();

    // Replaces every value: defaults first, then what the file gives. A missing or malformed
    // file leaves the defaults, logs one line naming the file and gives false. A key whose
    // value is not of its kind keeps its default and is named (never its value) in one line.
    bool load(const std::string& path);
    // Back to the defaults, as before any load.
    void reset();
    // No servers: both addresses empty, so that every request fails at once and nothing
    // connects anywhere (a replay plays offline).
    void useNoServers() {
        scoreServerUrl_.clear();
        adsServerUrl_.clear();
    }

    const std::string& scoreServerUrl() const { return scoreServerUrl_; }
    const std::string& adsServerUrl() const { return adsServerUrl_; }
    const std::string& servicePassword() const { return servicePassword_; }
    const std::string& storePackage() const { return storePackage_; }
    const std::string& bannerAdUnit() const { return bannerAdUnit_; }
    const std::string& interstitialAdUnit() const { return interstitialAdUnit_; }
    bool adFill() const { return adFill_; }
    double adLoadSeconds() const { return adLoadSeconds_; }
    const std::string& deviceName() const { return deviceName_; }

private:
    Settings() { reset(); }

    std::string scoreServerUrl_;
    std::string adsServerUrl_;
    std::string servicePassword_;
    std::string storePackage_;
    std::string bannerAdUnit_;
    std::string interstitialAdUnit_;
    bool adFill_ = true;
    double adLoadSeconds_ = 1.0;
    std::string deviceName_;
};

}  // namespace vantrel
