#pragma once
// Lays out one line of UTF-8 text over a font stack (engine-internal). The line is cut into
// runs that one face draws in one direction and one script: directions come from the Unicode
// bidirectional algorithm (so a right-to-left name reads right to left, also inside a
// left-to-right one), scripts from the code points, and each code point goes to the first face
// that has it. Runs are measured and drawn through HarfBuzz in the font library, which joins
// Arabic letters and orders Indic clusters when it is told the direction and the script.
// Latin, Greek and Cyrillic runs are shaped as they always were (no script given), so their
// widths do not move. Runs sit on one baseline; a line's height grows for a taller face.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ui/FontStack.h"

namespace engine {

struct GlyphRun {
    size_t begin = 0, end = 0;  // bytes of the text
    int face = 0;
    bool rtl = false;
    uint32_t script = 0;        // ISO 15924 tag to shape with; 0: none given
    int x = 0, width = 0;       // from the line's left, pixels
    int ascent = 0;             // of the run's face
};

struct ShapedLine {
    std::vector<GlyphRun> runs;  // in visual order, left to right
    int width = 0;
    int ascent = 0;              // the baseline, from the line's top
    int height = 0;              // from the top to the lowest descent of its faces
    int skip = 0;                // from this line's top to the next one's
};

class TextShaper {
public:
    explicit TextShaper(FontStack& fonts) : fonts_(fonts) {}

    // Bytes [begin, end) of `text` on one line at pixel `size`. A line with nothing in it has
    // the UI font's height. Fails (no runs, zero size) only when no font opens.
    ShapedLine shape(const std::string& text, size_t begin, size_t end, int size, bool bold);
    int width(const std::string& text, size_t begin, size_t end, int size, bool bold) {
        return shape(text, begin, end, size, bold).width;
    }
    // The caret's x before byte `offset` of the line (logical order: in a right-to-left run it
    // moves leftwards).
    int caretX(const std::string& text, const ShapedLine& line, size_t offset, int size);
    // Draws the line with its top-left at (x, y) into an RGBA buffer of `w` x `h` white pixels,
    // keeping the larger coverage in alpha where runs overlap; what falls outside is cut off.
    void draw(const std::string& text, const ShapedLine& line, int size, uint8_t* rgba, int w, int h, int x, int y);

private:
    // Points the face's font at the run's direction and script before it measures or draws.
    TTF_Font* prepareFont(const GlyphRun& run, int size);
    FontStack& fonts_;
};

}  // namespace engine
