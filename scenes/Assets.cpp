#include "scenes/Assets.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "engine/codec/Image.h"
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
bool& spritesPreloaded() {
    static bool done = false;
    return done;
}

// Pixels of a PNG from its header (0 when it does not look like one).
uint64_t pngPixels(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char h[24] = {};
    if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return 0;
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!std::equal(sig, sig + 8, h) || !std::equal(h + 12, h + 16, "IHDR")) return 0;
    auto be32 = [](const unsigned char* p) { return (uint64_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; };
    return be32(h + 16) * be32(h + 20);
}

// Decoding the game's images is most of the time to the first frame, and nearly all of them
// are drawn at start: the first request decodes the whole sprites folder at once. Large images
// go one after another on this thread while the small ones share a few others: a decode holds
// a few full-size buffers for a moment, and two large ones at once would raise the peak memory
// of the whole run. A file that fails here is left to the ordinary path, which logs it.
void preloadSprites() {
    bool& done = spritesPreloaded();
    if (done) return;
    done = true;
    constexpr uint64_t kLarge = 512 * 1024;  // pixels
    std::vector<std::string> large, small;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(path("sprites"), ec)) {
        if (!e.is_regular_file(ec) || e.path().extension() != ".png") continue;
        std::string name = "sprites/" + e.path().filename().string();
        (pngPixels(e.path().string()) >= kLarge ? large : small).push_back(std::move(name));
    }
    std::vector<engine::TexturePtr> smallDone(small.size()), largeDone(large.size());
    std::atomic<size_t> next{0};
    auto decodeSmall = [&] {
        for (size_t i; (i = next.fetch_add(1)) < small.size();)
            if (auto r = engine::codec::loadImageFile(path(small[i]))) smallDone[i] = std::move(r.texture);
    };
    const size_t threads = std::min<size_t>({small.size(), std::max(1u, std::thread::hardware_concurrency()), 3});
    std::vector<std::thread> pool;
    for (size_t t = 0; t < threads; ++t) pool.emplace_back(decodeSmall);
    for (size_t i = 0; i < large.size(); ++i)
        if (auto r = engine::codec::loadImageFile(path(large[i]))) largeDone[i] = std::move(r.texture);
    decodeSmall();
    for (auto& t : pool) t.join();
    // What the decoders freed sits in the worker threads' malloc arenas, which the game never
    // allocates from again: hand it back rather than keep it resident.
    malloc_trim(0);
    auto& cache = textures();
    auto keep = [&](std::vector<std::string>& names, std::vector<engine::TexturePtr>& done) {
        for (size_t i = 0; i < names.size(); ++i)
            if (done[i]) {
                done[i]->name = names[i];
                cache.emplace(names[i], std::move(done[i]));
            }
    };
    keep(large, largeDone);
    keep(small, smallDone);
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
    spritesPreloaded() = false;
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
