/*
 * Finds the asset folder, turns relative names into paths under it and keeps what is loaded in two
 * maps keyed by relative name. The folder is settled on the first root() call unless setRoot came
 * first, and texture(), clip() and fontPath() reach it through path(). The maps do not follow a
 * later setRoot: what was loaded stays until clearCache(). Nothing here locks this shared state,
 * so calls must not overlap across threads.
 */
#include "scenes/Assets.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "engine/core/Log.h"

namespace vantrel::assets {

namespace {
namespace fs = std::filesystem;
constexpr const char* kMarker = "scene/game.json";

// A plain file where a folder was expected counts as missing too, since nothing can exist beneath
// it.
bool missing(const std::error_code& ec) {
    return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

std::string problem(const fs::path& p, const std::error_code& ec) { return p.string() + " (" + ec.message() + ")"; }

// unreadable() for `folder`, looking into its folders `depth` levels down.
std::string unreadableIn(const fs::path& folder, int depth) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        if (missing(ec)) return {};
        // A folder that may be entered but not listed ends the check here, as the names in it
        // cannot be learned.
        if (ec == std::errc::permission_denied && ::access(folder.c_str(), X_OK) == 0) return {};
        return problem(folder, ec);
    }
    // A failed increment(ec) ends the iteration and leaves its error in ec for the return below; a
    // successful one clears what status() left there.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path p = it->path();
        const fs::file_status st = fs::status(p, ec);
        if (ec) {
            if (missing(ec)) continue;  // a link to nothing: as good as missing
            return problem(p, ec);
        }
        if (fs::is_directory(st)) {
            // status() follows links, so the depth limit also stops a link that points back up
            // from recursing for ever.
            if (depth > 0)
                if (std::string why = unreadableIn(p, depth - 1); !why.empty()) return why;
        } else if (fs::is_regular_file(st)) {
            // Only regular files are opened: a pipe or a device there could block the start.
            const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
            if (fd < 0) return problem(p, std::error_code(errno, std::generic_category()));
            ::close(fd);
        }
    }
    return ec ? problem(folder, ec) : std::string();
}

// Set by --assets, else found beside the running executable on first use.
std::optional<std::string>& rootRef() {
    // An empty optional means not chosen yet, so setRoot("") still counts as a choice and starts
    // no search.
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
        // Relative to the working directory; root() keeps it, so the search and its log line are
        // not repeated.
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
    fs::path dir = exe.parent_path();
    // For /usr/bin/game the first tries are /usr/bin/assets, /usr/bin/share/vantrel, /usr/assets
    // and /usr/share/vantrel.
    for (int up = 0; up < 3 && !dir.empty(); ++up) {
        for (const char* sub : {"assets", "share/vantrel"}) {
            std::error_code ec;
            const fs::path candidate = dir / sub;
            if (fs::is_regular_file(candidate / kMarker, ec)) return candidate.lexically_normal().string();
            // Rather than search on and settle for another tree, or none, a folder that is
            // there but closed to this user is the one the start names.
            std::error_code seen;
            if (ec && !missing(ec) && fs::is_directory(candidate, seen)) return candidate.lexically_normal().string();
        }
        if (dir == dir.parent_path()) break;
        dir = dir.parent_path();
    }
    return {};
}

std::string unreadable(const std::string& dir) { return unreadableIn(dir, 1); }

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

// The placeholder is cached as well, so the size from the first call stands: after a miss at 64 by
// 64, a request for 128 by 128 gets the 64 by 64 one.
engine::TexturePtr texture(const std::string& relative, int fallbackW, int fallbackH) {
    auto& cache = textures();
    if (auto it = cache.find(relative); it != cache.end()) return it->second;
    engine::TexturePtr t;
    const std::string full = path(relative);
    std::error_code ec;  // a file that cannot be looked at is drawn as a placeholder too
    if (fs::exists(full, ec)) t = engine::loadTexture(full);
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

// A null result is cached too, so a clip that failed to load is not tried again until
// clearCache().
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
