#include "src/online/Identity.h"

#include <fstream>
#include <random>

#include "engine/codec/Image.h"
#include "engine/platform/DataDir.h"
#include "engine/platform/Prefs.h"
#include "src/core/Settings.h"
#include "src/core/TagDefine.h"

namespace vantrel {

namespace {

bool isUid(const std::string& s) {
    if (s.size() != 32) return false;
    for (const char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string makeUid() {
    std::random_device rd;
    static const char hex[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 4; ++i) {  // 128 random bits
        const uint32_t word = rd();
        for (int k = 0; k < 4; ++k) {
            const unsigned byte = (word >> (8 * k)) & 0xFFu;
            s += hex[byte >> 4];
            s += hex[byte & 0x0Fu];
        }
    }
    return s;
}

}  // namespace

std::string Identity::uid() {
    static std::string unsaved;  // made this run when the data folder would not take it
    std::string path;
    try {
        path = (engine::DataDir::instance().path() / "uid").string();
    } catch (const std::exception&) {
        if (unsaved.empty()) unsaved = makeUid();
        return unsaved;
    }
    {
        std::ifstream in(path);
        std::string stored;
        if (in && std::getline(in, stored) && isUid(stored)) return stored;
    }
    if (unsaved.empty()) unsaved = makeUid();
    const std::string made = unsaved;
    const std::string line = made + "\n";
    if (engine::codec::writeFile(path, std::vector<uint8_t>(line.begin(), line.end()))) unsaved.clear();
    return made;
}

std::string Identity::deviceName() {
    const std::string& configured = Settings::instance().deviceName();
    if (!configured.empty()) return configured;
    // Not the host's name: on a desktop that is often its owner's own name, and this one goes
    // onto a public board unless the player types another. The install's random id gives a
    // name that stays the same across runs and says nothing about the machine.
    return "Player " + uid().substr(0, 4);
}

std::string Identity::playerName() {
    auto& prefs = engine::Prefs::instance();
    return prefs.hasKey(TagDefine::PlayerName) ? prefs.getString(TagDefine::PlayerName) : deviceName();
}

}  // namespace vantrel
