#include "src/online/Identity.h"

#include <unistd.h>

#include <climits>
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
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) == 0 && host[0]) return host;
    return "Player";
}

std::string Identity::playerName() {
    auto& prefs = engine::Prefs::instance();
    return prefs.hasKey(TagDefine::PlayerName) ? prefs.getString(TagDefine::PlayerName) : deviceName();
}

}  // namespace vantrel
