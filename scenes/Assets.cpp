#include "scenes/Assets.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <malloc.h>
#include <map>
#include <thread>
#include <vector>

#include "engine/codec/Image.h"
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
bool& spritesPreloaded() {
    static bool done = false;
    return done;
}

// Decoding the game's images is most of the time to the first frame, and nearly all of them
// are drawn at start: the first request decodes the whole sprites folder on a few threads.
// A file that fails here is left to the ordinary path, which logs it.
void preloadSprites() {
    bool& done = spritesPreloaded();
    if (done) return;
    done = true;
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(path("sprites"), ec))
        if (e.is_regular_file(ec) && e.path().extension() == ".png") names.push_back("sprites/" + e.path().filename().string());
    if (names.empty()) return;
    // Largest first, so the big ones start at once and the small ones fill in around them.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        std::error_code e1, e2;
        return std::filesystem::file_size(path(a), e1) > std::filesystem::file_size(path(b), e2);
    });
    std::vector<engine::TexturePtr> decoded(names.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < names.size();) {
            auto result = engine::codec::loadImageFile(path(names[i]));
            if (result) decoded[i] = std::move(result.texture);
        }
    };
    const size_t threads = std::min<size_t>({names.size(), std::max(1u, std::thread::hardware_concurrency()), 4});
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    // What the decoders freed sits in the worker threads' malloc arenas, which the game never
    // allocates from again: hand it back rather than keep it resident.
    malloc_trim(0);
    auto& cache = textures();
    for (size_t i = 0; i < names.size(); ++i)
        if (decoded[i]) {
            decoded[i]->name = names[i];
            cache.emplace(names[i], std::move(decoded[i]));
        }
}

}  // namespace

void setRoot(const std::string& dir) {
    rootRef() = dir;
    spritesPreloaded() = false;
}
const std::string& root() { return rootRef(); }
std::string path(const std::string& relative) { return (std::filesystem::path(root()) / relative).string(); }
std::string fontPath() { return path("fonts/DejaVuSans.ttf"); }

engine::TexturePtr texture(const std::string& relative, int fallbackW, int fallbackH) {
    auto& cache = textures();
    if (auto it = cache.find(relative); it != cache.end()) return it->second;
    if (relative.starts_with("sprites/") && !spritesPreloaded()) {
        preloadSprites();
        if (auto it = cache.find(relative); it != cache.end()) return it->second;
    }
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
    spritesPreloaded() = false;
    clips().clear();
}

}  // namespace vantrel::assets
