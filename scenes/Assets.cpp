#include "scenes/Assets.h"

#include <filesystem>
#include <map>

#include "engine/core/Log.h"

namespace vantrel::assets {

namespace {
std::string& rootRef() {
    static std::string r = VANTREL_ASSET_DIR;
    return r;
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

void setRoot(const std::string& dir) { rootRef() = dir; }
const std::string& root() { return rootRef(); }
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
