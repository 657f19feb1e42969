#pragma once
// Lays out and rasterises text labels with the UI font (engine-internal; SDL_ttf stays in the
// .cpp). A raster holds white glyphs whose alpha is their coverage, so one raster serves every
// colour: the painter multiplies it by the label's colour.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Texture.h"
#include "engine/ui/Graphic.h"

namespace engine {

struct TextLine {
    size_t begin = 0, end = 0;  // bytes of the label's text on this line
    int x = 0, y = 0;           // top-left of the line in the raster, pixels
    int width = 0;
};

struct TextRaster {
    // What it was built from; any change means a rebuild.
    std::string text;
    int fontSize = 0;
    bool bold = false;
    bool wrap = false;
    int wrapWidth = 0;
    uint64_t fontGeneration = 0;

    int width = 0, height = 0;
    TexturePtr texture;  // RGBA, width x height; none when nothing shows
    std::vector<TextLine> lines;  // at least one, even for an empty text (the caret needs it)
    int lineHeight = 0;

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
    // Whether a font is there, loading the default one the first time none was loaded. Without
    // one, a single line is logged and labels draw nothing.
    bool available();
    uint64_t generation() const;

    // The label laid out for a rect `width` pixels wide; rebuilt only when its text, size, bold,
    // wrap or (when wrapping) the width changed. nullptr when there is no font.
    TextRaster* prepare(Text& label, float width);
    // Top-left of the caret before byte `offset` of the raster's text, in raster pixels.
    Vec2 caretOffset(TextRaster& raster, size_t offset);
    // Where the raster goes inside `rect` (target pixels, origin bottom-left), snapped to pixels.
    static Rect place(const TextRaster& raster, Rect rect, TextAlign align);

private:
    struct Fonts;
    std::unique_ptr<Fonts> fonts_;
    std::string defaultFont_;
};

}  // namespace engine
