#pragma once
// The faces that labels draw with (engine-internal): the UI font first, then fallback faces for
// the code points it lacks. Fallbacks are the files given, then the system's fonts as fontconfig
// orders them for "sans-serif". The system is asked only when no face so far has a code point,
// so a text that the UI font covers never pays for the search. A code point that no face has is
// drawn from the UI font (its box), with one log line in the stack's lifetime.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace engine {

class FontStack {
public:
    FontStack();
    ~FontStack();
    FontStack(const FontStack&) = delete;
    FontStack& operator=(const FontStack&) = delete;

    // Starts the font library; false (logged once) when it cannot start.
    bool init();
    // Makes `file` the UI font (its bold face: "<name>-Bold.<ext>" beside it, else a synthetic
    // bold). False with the reason in `why` when it cannot be opened; the previous one stays.
    bool setPrimary(const std::string& file, std::string& why);
    bool hasPrimary() const { return !faces_.empty(); }
    // Fallback files tried, in order, after the UI font and before the system's fonts.
    void setFallbacks(const std::vector<std::string>& files);
    // Whether the system's fonts are searched for a code point no face has (on by default).
    void setSystemFallback(bool on);
    // Changes whenever a label laid out before might now look different.
    uint64_t generation() const { return generation_; }

    // The face that draws `cp`: `prefer` when it has it (a run keeps its face for spaces and
    // marks), else the first face of the stack that has it, else the UI font.
    int faceFor(uint32_t cp, bool bold, int prefer = -1);
    // The UI font's face for the style.
    int primary(bool bold) const { return bold ? 1 : 0; }
    // `face` at a pixel size; nullptr when it cannot be opened. Valid until trim() or a change
    // of the stack.
    TTF_Font* font(int face, int size);
    // Closes the sized fonts when many have piled up (labels shrunk to many sizes).
    void trim();

private:
    struct Face {
        std::string file;
        long index = 0;
        bool syntheticBold = false;
        TTF_Font* probe = nullptr;  // for coverage checks, which do not depend on the size
    };
    struct System;

    int addFace(const std::string& file, long index, bool syntheticBold);
    bool provides(int face, uint32_t cp) const;
    int systemFace(uint32_t cp, bool bold);
    void clear();
    void rebuild();

    bool ready_ = false, failed_ = false;
    uint64_t generation_ = 1;
    std::string primaryFile_;
    std::vector<std::string> fallbackFiles_;
    std::vector<Face> faces_;            // 0, 1: the UI font, regular and bold
    std::vector<int> chain_[2];          // faces tried in order, per style (regular, bold)
    std::unordered_map<uint64_t, int> lookedUp_;  // system searches done: code point and style
    std::map<std::pair<int, int>, TTF_Font*> open_;  // (face, size)
    bool systemFallback_ = true;
    bool missingLogged_ = false;
    std::unique_ptr<System> system_;
};

}  // namespace engine
