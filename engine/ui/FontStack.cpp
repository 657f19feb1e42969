/*
 * Turns a code point into a face index, and a face index with a size into an open SDL_ttf font.
 * faceFor() tries the preferred face, then the style's chain, then a remembered fontconfig search
 * whose hits join the chain; font() opens and caches the sized font. Face indices are positions in
 * faces_, so a rebuild makes earlier ones stale and raises generation_. No face can open before
 * init() succeeds; setPrimary() and setFallbacks() call it themselves.
 */
#include "engine/ui/FontStack.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "engine/core/Log.h"

namespace engine {

namespace {

// Sized fonts kept open before trim() closes them; a steady screen uses far fewer.
constexpr size_t kMaxOpenFonts = 64;
constexpr size_t kMaxLookups = 4096;

// "dir/Name.ttf" gives "dir/Name-Bold.ttf", or an empty string when no regular file is there. The
// error_code form keeps a failed file check from throwing.
std::string boldSibling(const std::string& file) {
    const std::filesystem::path p(file);
    const std::filesystem::path bold = p.parent_path() / (p.stem().string() + "-Bold" + p.extension().string());
    std::error_code ec;
    return std::filesystem::is_regular_file(bold, ec) ? bold.string() : std::string();
}

std::string hex(uint32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    return buf;
}

}  // namespace

// The system's fonts in fontconfig's order for a sans-serif label, one list per style. Built
// the first time a code point is missing from every face.
struct FontStack::System {
    // Stacks holding fontconfig: the last one to go lets it go (what it loads for the process
    // is freed only then). Nothing else in the engine uses fontconfig.
    static inline int users = 0;
    // `tried` keeps a failed load from being repeated at each search; `holds` records that this
    // object is counted in `users`, so the destructor takes back only what load() added.
    bool tried = false, holds = false;
    FcFontSet* sorted[2] = {nullptr, nullptr};

    ~System() {
        for (FcFontSet* s : sorted)
            if (s) FcFontSetDestroy(s);
        if (holds && --users == 0) FcFini();
    }
    void load() {
        tried = true;
        if (!FcInit()) return;
        holds = true;
        ++users;
        for (int bold = 0; bold < 2; ++bold) {
            FcPattern* pat = FcPatternCreate();
            FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
            FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
            FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
            // The sort expects a pattern that went through both substitutions: the configured
            // rules first, then defaults for what is still unset.
            FcConfigSubstitute(nullptr, pat, FcMatchPattern);
            FcDefaultSubstitute(pat);
            FcResult result = FcResultNoMatch;
            // FcFalse keeps fonts that add no coverage over earlier ones, so systemFace() can
            // still pass over a colour or bitmap font and find the same code point further down.
            sorted[bold] = FcFontSort(nullptr, pat, FcFalse, nullptr, &result);
            FcPatternDestroy(pat);
        }
    }
};

FontStack::FontStack() : system_(std::make_unique<System>()) {}

FontStack::~FontStack() {
    // Every font must be closed while the library is still running, so TTF_Quit comes last.
    clear();
    system_.reset();
    if (ready_) TTF_Quit();
}

bool FontStack::init() {
    if (ready_) return true;
    // A failed start is final for this stack: later calls neither retry nor log again.
    if (failed_) return false;
    if (TTF_Init() != 0) {
        failed_ = true;
        logError(std::string("UI text unavailable: ") + TTF_GetError());
        return false;
    }
    ready_ = true;
    return true;
}

void FontStack::clear() {
    for (auto& [key, f] : open_) TTF_CloseFont(f);
    open_.clear();
    for (Face& face : faces_)
        if (face.probe) TTF_CloseFont(face.probe);
    faces_.clear();
    chain_[0].clear();
    chain_[1].clear();
    lookedUp_.clear();
}

// Returns the index of a matching face or of a newly opened one, -1 when the file does not open.
// One file may be listed twice, plain and with synthetic bold, as happens for a UI font with no
// bold sibling.
int FontStack::addFace(const std::string& file, long index, bool syntheticBold) {
    for (size_t i = 0; i < faces_.size(); ++i)
        if (faces_[i].file == file && faces_[i].index == index && faces_[i].syntheticBold == syntheticBold)
            return static_cast<int>(i);
    TTF_Font* probe = TTF_OpenFontIndex(file.c_str(), 16, index);
    if (!probe) return -1;
    faces_.push_back({file, index, syntheticBold, probe});
    return static_cast<int>(faces_.size() - 1);
}

void FontStack::rebuild() {
    clear();
    // Raised even when no face gets loaded below, since labels laid out with the old faces are out
    // of date either way.
    ++generation_;
    if (primaryFile_.empty()) return;
    const std::string bold = boldSibling(primaryFile_);
    addFace(primaryFile_, 0, false);
    // The two faces differ in file or in syntheticBold, so addFace() never merges them and a count
    // of two means that both opened.
    addFace(bold.empty() ? primaryFile_ : bold, 0, bold.empty());
    if (faces_.size() != 2) {  // checked by setPrimary; a file that vanished since leaves no font
        clear();
        return;
    }
    chain_[0].push_back(0);
    chain_[1].push_back(1);
    for (const std::string& file : fallbackFiles_) {
        const std::string fb = boldSibling(file);
        const int regular = addFace(file, 0, false);
        const int heavy = addFace(fb.empty() ? file : fb, 0, fb.empty());
        // A fallback joins both chains or neither, so the two styles list the same fallback files
        // in the same order.
        if (regular < 0 || heavy < 0) {
            logError("UI fallback font could not be loaded from " + file + ": " + TTF_GetError());
            continue;
        }
        chain_[0].push_back(regular);
        chain_[1].push_back(heavy);
    }
}

bool FontStack::setPrimary(const std::string& file, std::string& why) {
    if (!init()) {
        why = "the font library did not start";
        return false;
    }
    // Opened only as a test, before anything is replaced, so a bad file leaves the present faces
    // untouched.
    TTF_Font* probe = TTF_OpenFont(file.c_str(), 16);
    if (!probe) {
        why = TTF_GetError();
        return false;
    }
    TTF_CloseFont(probe);
    primaryFile_ = file;
    rebuild();
    return true;
}

void FontStack::setFallbacks(const std::vector<std::string>& files) {
    fallbackFiles_ = files;
    if (init()) rebuild();
}

void FontStack::setSystemFallback(bool on) {
    if (on == systemFallback_) return;
    systemFallback_ = on;
    // The rebuild drops system faces already in the chains and the remembered searches, both of
    // which depend on the old setting.
    if (ready_) rebuild();
}

// The range check lets callers pass -1, as faceFor() does by default and systemFace() does after a
// failed addFace().
bool FontStack::provides(int face, uint32_t cp) const {
    return face >= 0 && static_cast<size_t>(face) < faces_.size() && TTF_GlyphIsProvided32(faces_[face].probe, cp) != 0;
}

int FontStack::faceFor(uint32_t cp, bool bold, int prefer) {
    if (faces_.empty()) return -1;
    if (provides(prefer, cp)) return prefer;
    for (int face : chain_[bold ? 1 : 0])
        if (provides(face, cp)) return face;
    if (systemFallback_) {
        // Names from outside may hold any code points: the memo of searches stays small.
        if (lookedUp_.size() >= kMaxLookups) lookedUp_.clear();
        // The style takes the lowest bit: U+4E00 gives 0x9C00 for regular and 0x9C01 for bold.
        const uint64_t key = (static_cast<uint64_t>(cp) << 1) | (bold ? 1 : 0);
        auto [it, fresh] = lookedUp_.try_emplace(key, -1);
        // A miss stays stored as -1, so a code point no font has is not searched for again until
        // the memo is cleared. systemFace() does not touch lookedUp_, which keeps `it` valid.
        if (fresh) it->second = systemFace(cp, bold);
        if (it->second >= 0) return it->second;
    }
    if (!missingLogged_) {
        missingLogged_ = true;
        logError("UI text: no font has " + hex(cp) + "; letters no font has are drawn as boxes");
    }
    return primary(bold);
}

int FontStack::systemFace(uint32_t cp, bool bold) {
    if (!system_->tried) system_->load();
    FcFontSet* set = system_->sorted[bold ? 1 : 0];
    if (!set) return -1;
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        FcCharSet* chars = nullptr;
        if (FcPatternGetCharSet(p, FC_CHARSET, 0, &chars) != FcResultMatch || !FcCharSetHasChar(chars, cp)) continue;
        FcBool flag = FcFalse;
        // Colour glyphs do not draw through the coverage mask that labels are made of.
        if (FcPatternGetBool(p, FC_COLOR, 0, &flag) == FcResultMatch && flag) continue;
        // Only a font that says it is not scalable is skipped; one without the property goes on.
        if (FcPatternGetBool(p, FC_SCALABLE, 0, &flag) == FcResultMatch && !flag) continue;
        FcChar8* file = nullptr;
        if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
        int index = 0, weight = FC_WEIGHT_REGULAR;
        FcPatternGetInteger(p, FC_INDEX, 0, &index);
        FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
        // A bold request may still land on a light font: below demibold the stroke is thickened
        // synthetically. A font that states no weight counts as regular.
        const int face = addFace(reinterpret_cast<const char*>(file), index, bold && weight < FC_WEIGHT_DEMIBOLD);
        // The opened face has the last word over fontconfig's character set; this also skips a
        // file that did not open.
        if (!provides(face, cp)) continue;
        auto& chain = chain_[bold ? 1 : 0];
        // Once in the chain, the face serves later code points it covers without another system
        // search.
        if (std::find(chain.begin(), chain.end(), face) == chain.end()) chain.push_back(face);
        return face;
    }
    return -1;
}

// The stack owns the returned font, one per face and size; callers must not close it.
TTF_Font* FontStack::font(int face, int size) {
    if (face < 0 || static_cast<size_t>(face) >= faces_.size()) return nullptr;
    const auto key = std::make_pair(face, size);
    if (auto it = open_.find(key); it != open_.end()) return it->second;
    const Face& f = faces_[face];
    TTF_Font* opened = TTF_OpenFontIndex(f.file.c_str(), size, f.index);
    if (!opened) return nullptr;
    if (f.syntheticBold) TTF_SetFontStyle(opened, TTF_STYLE_BOLD);
    open_.emplace(key, opened);
    return opened;
}

void FontStack::trim() {
    if (open_.size() <= kMaxOpenFonts) return;
    // All sized fonts go at once, so pointers from font() must not be held across this call. The
    // probes stay open, and face indices remain valid.
    for (auto& [key, f] : open_) TTF_CloseFont(f);
    open_.clear();
}

}  // namespace engine
