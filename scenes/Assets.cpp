#include "scenes/Assets.h"

#include <filesystem>
#include <map>
#include <optional>

#include "engine/core/Log.h"

namespace vantrel::assets {

namespace {
constexpr const char* kMarker = "scene/game.json";

// Set by --assets, else found beside the running executable on first use.
std::optional<std::string>& rootRef() {
    static std::optional<std::string> r;
    return r;
}

std::string locateForThisExecutable() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::string found = ec ? std::string() : locateRoot(exe);
    if (found.empty()) {
        engine::log("No game assets found beside " + (ec ? std::string("the executable") : exe.string()) +
                    "; give their folder with --assets DIR");
        found = "assets";
    }
    return found;
}

std::map<std::string, engine::TexturePtr>& textures() {
    static std::map<std::string, engine::TexturePtr> m;
    return m;
}
std::map<std::string, engine::AudioClipPtr>& clips() {
    static std::map<std::string, engine::AudioClipPtr> m;
    return m;
}
}  // namespace

std::string locateRoot(const std::filesystem::path& exe) {
    namespace fs = std::filesystem;
    fs::path dir = exe.parent_path();
    for (int up = 0; up < 3 && !dir.empty(); ++up) {
        for (const char* sub : {"assets", "share/vantrel"}) {
            std::error_code ec;
            if (fs::is_regular_file(dir / sub / kMarker, ec)) return (dir / sub).lexically_normal().string();
        }
        if (dir == dir.parent_path()) break;
        dir = dir.parent_path();
    }
    return {};
}

void setRoot(const std::string& dir) {
    rootRef() = dir;
}
const std::string& root() {
    auto& r = rootRef();
    if (!r) r = locateForThisExecutable();
    return *r;
}
std::string path(const std::string& relative) { return (std::filesystem::path(root()) / relative).string(); }
std::string fontPath() { return path("fonts/DejaVuSans.ttf"); }

engine::TexturePtr texture(const std::string& relative, int fallbackW, int fallbackH) {
    auto& cache = textures();
    if (auto it = cache.find(relative); it != cache.end()) return it->second;
    engine::TexturePtr t;
    const std::string full = path(relative);
    if (std::filesystem::exists(full)) t = engine::loadTexture(full);
    if (!t) {
        engine::log("Missing art " + relative + "; drawing a placeholder");
        t = std::make_shared<engine::Texture>(fallbackW, fallbackH);
        t->fill(engine::Color::white());
    }
    t->name = relative;
    cache[relative] = t;
    return t;
}

engine::Sprite sprite(const std::string& relative, float ppu, int fallbackW, int fallbackH) {
    engine::Sprite s = engine::Sprite::whole(texture(relative, fallbackW, fallbackH), ppu);
    s.name = relative;
    return s;
}

engine::AudioClipPtr clip(const std::string& relative) {
    auto& cache = clips();
    if (auto it = cache.find(relative); it != cache.end()) return it->second;
    engine::AudioClipPtr c = engine::AudioClip::load(path(relative));
    cache[relative] = c;
    return c;
}

void clearCache() {
    textures().clear();
    clips().clear();
}

}  // namespace vantrel::assets
