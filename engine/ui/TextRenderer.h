#pragma once
// Lays out and rasterises text labels with the UI font and its fallbacks (engine-internal;
// SDL_ttf stays in the .cpp files). A raster holds white glyphs whose alpha is their coverage, so
// one raster serves every colour: the painter multiplies it by the label's colour. A label is
// laid out and rasterised when what it shows changes, never per frame.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Texture.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/TextShaper.h"

namespace engine {

struct TextLine {
    size_t begin = 0, end = 0;  // bytes of `shown` on this line
    int x = 0, y = 0;           // top-left of the line in the raster, pixels
    int width = 0;
    ShapedLine shape;
};

struct TextRaster {
    // What it was built from; any change means a rebuild.
    std::string text;
    int fontSize = 0;
    bool bold = false;
    bool wrap = false;
    int wrapWidth = 0;
    bool fitLine = false;
    int minFontSize = 0;
    int boxWidth = 0, boxHeight = 0;  // the rect a fitted line must fit
    bool editing = false;             // a fitted line being edited is never cut
    uint64_t fontGeneration = 0;

    // What is drawn: the text, or (fitted) the text on one line, maybe cut and ended with "…",
    // at the size it fitted at.
    std::string shown;
    int shownSize = 0;
    int width = 0, height = 0;
    TexturePtr texture;  // RGBA, width x height; none when nothing shows
    std::vector<TextLine> lines;  // at least one, even for an empty text (the caret needs it)
    int lineHeight = 0;
    // A line wider than its rect while it is edited shows the part from here, so the caret
    // stays in view; kept from frame to frame.
    float scrollX = 0;

    // The last caret position asked for, so a focused field does not measure every frame.
    size_t caretByte = std::numeric_limits<size_t>::max();
    Vec2 caretAt{};
};

class TextRenderer {
public:
    // `defaultFont`: the TTF file loaded the first time a label needs a font and none was loaded.
    explicit TextRenderer(std::string defaultFont = {});
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // Replaces the font (and its bold face: "<name>-Bold.ttf" beside it, else a synthetic bold).
    // False with one log line when the file cannot be used; the previous font stays.
    bool loadFont(const std::string& path);
    // Fonts for the code points the UI font lacks, tried in order before the system's fonts.
    void setFallbackFonts(const std::vector<std::string>& files);
    // Whether the system's fonts (fontconfig) are searched for code points no font given has.
    void setSystemFallback(bool on);
    // Whether a font is there, loading the default one the first time none was loaded. Without
    // one, a single line is logged and labels draw nothing.
    bool available();
    uint64_t generation() const;

    // The label laid out for a rect of `width` x `height` pixels; rebuilt only when its text,
    // size, bold, wrap, fit or the part of the rect that matters to it changed (the width when
    // wrapping; both when fitting, a height of 0 setting no limit). A fitted label being edited
    // (`editing`) shrinks but is not cut: the caret needs all of it. nullptr when there is no
    // font.
    TextRaster* prepare(Text& label, float width, float height = 0, bool editing = false);
    // Top-left of the caret before byte `offset` of the raster's shown text, in raster pixels.
    Vec2 caretOffset(TextRaster& raster, size_t offset);
    // Where the raster goes inside `rect` (target pixels, origin bottom-left), snapped to pixels.
    static Rect place(const TextRaster& raster, Rect rect, TextAlign align);

private:
    void layoutLines(TextRaster& r, TextAlign align);
    void layoutFit(TextRaster& r);
    void breakParagraph(TextRaster& r, size_t begin, size_t end);
    void rasterise(TextRaster& r);

    std::unique_ptr<FontStack> fonts_;
    TextShaper shaper_;
    std::string defaultFont_;
    bool triedDefault_ = false;
};

}  // namespace engine
