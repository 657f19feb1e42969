/*
 * Turns a label into a cached texture of white glyphs, plus the line geometry that placing it and
 * its caret needs. prepare() compares the label's inputs with those kept in its raster and, on a
 * difference, runs layoutLines() for paragraphs or layoutFit() for a single line in a box, then
 * rasterise(). Layout, drawing and caret lookup share one shaper over one font stack, and that
 * stack's generation is part of the comparison. caretOffset() reads the first line
 * unconditionally, so it needs a raster that prepare() returned.
 */
#include "engine/ui/TextRenderer.h"

#include <hb.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/Log.h"
#include "engine/core/Utf8.h"
#include "engine/ui/FontStack.h"

namespace engine {

namespace {

constexpr int kMaxFontSize = 1000;
constexpr const char* kEllipsis = "\xE2\x80\xA6";

// 0 is left, 1 centre, 2 right; a value outside the listed ones also counts as right.
int horizontalOf(TextAlign a) {
    switch (a) {
        case TextAlign::UpperLeft: case TextAlign::MiddleLeft: case TextAlign::LowerLeft: return 0;
        case TextAlign::UpperCenter: case TextAlign::MiddleCenter: case TextAlign::LowerCenter: return 1;
        default: return 2;
    }
}

int verticalOf(TextAlign a) {
    switch (a) {
        case TextAlign::UpperLeft: case TextAlign::UpperCenter: case TextAlign::UpperRight: return 0;
        case TextAlign::MiddleLeft: case TextAlign::MiddleCenter: case TextAlign::MiddleRight: return 1;
        default: return 2;
    }
}

bool isMark(uint32_t cp) {
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), cp)) {
        case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
        // The zero-width joiner is a format character, so this stops a cut before it; cutPoints()
        // checks for a cut after it separately.
        case HB_UNICODE_GENERAL_CATEGORY_FORMAT: return true;
        default: return false;
    }
}

// Where a fitted line may be cut: before a letter, never between a letter and its marks, after
// a joiner or after a virama (which would leave half a conjunct). 0 is always one.
std::vector<size_t> cutPoints(const std::string& text) {
    std::vector<size_t> at{0};
    uint32_t prev = 0;
    for (size_t i = 0; i < text.size();) {
        const auto d = utf8::decode(text, i);
        // Devanagari KA, virama, SSA take bytes 0, 3 and 6: the virama is a mark and SSA follows a
        // virama, so only 0 is a cut.
        const bool joinsPrev = isMark(d.cp) || prev == 0x200D ||
                               hb_unicode_combining_class(hb_unicode_funcs_get_default(), prev) == HB_UNICODE_COMBINING_CLASS_VIRAMA;
        if (i > 0 && !joinsPrev) at.push_back(i);
        prev = d.cp;
        i += d.len;
    }
    return at;
}

}  // namespace

// The shaper keeps a reference to *fonts_, so fonts_ must stay declared before shaper_: it is then
// built first and destroyed last.
TextRenderer::TextRenderer(std::string defaultFont)
    : fonts_(std::make_unique<FontStack>()), shaper_(*fonts_), defaultFont_(std::move(defaultFont)) {}
TextRenderer::~TextRenderer() = default;

uint64_t TextRenderer::generation() const { return fonts_->generation(); }

bool TextRenderer::loadFont(const std::string& path) {
    std::string why;
    if (fonts_->setPrimary(path, why)) return true;
    logError("UI font could not be loaded from " + path + ": " + why);
    return false;
}

void TextRenderer::setFallbackFonts(const std::vector<std::string>& files) { fonts_->setFallbacks(files); }
void TextRenderer::setSystemFallback(bool on) { fonts_->setSystemFallback(on); }

bool TextRenderer::available() {
    if (fonts_->hasPrimary()) return true;
    if (triedDefault_) return false;
    // Set before the attempt, so a failure is remembered and later calls neither retry nor log
    // again. A later successful loadFont() still counts, because hasPrimary() is asked first.
    triedDefault_ = true;
    if (defaultFont_.empty()) {
        logError("No UI font was given; text labels will not be drawn");
        return false;
    }
    std::string why;
    if (fonts_->setPrimary(defaultFont_, why)) return true;
    logError("UI font could not be loaded from " + defaultFont_ + " (" + why + "); text labels will not be drawn");
    return false;
}

// Greedy word wrap of one paragraph [begin, end) into lines no wider than the wrap width (0: no
// wrap). A word wider than the line is broken between code points.
void TextRenderer::breakParagraph(TextRaster& r, size_t begin, size_t end) {
    const std::string& text = r.shown;
    const int width = r.wrapWidth;
    // Measures the whole stretch from the line's start instead of adding up word widths, since
    // kerning and joined letters make the parts differ from the whole.
    auto measure = [&](size_t b, size_t e) { return shaper_.width(text, b, e, r.shownSize, r.bold); };
    auto emit = [&](size_t b, size_t e) {
        TextLine l;
        l.begin = b;
        l.end = e;
        l.shape = shaper_.shape(text, b, e, r.shownSize, r.bold);
        l.width = l.shape.width;
        r.lines.push_back(std::move(l));
    };
    if (width <= 0) {
        emit(begin, end);
        return;
    }
    const size_t firstLine = r.lines.size();
    size_t lineStart = begin, cursor = begin;
    // Between rounds [lineStart, cursor) is known to fit. A token is a word with the spaces before
    // it: if "aa bb cc" has room for five characters, "aa" and " bb" are taken, " cc" is refused,
    // [0, 5) is emitted and the next line starts at 6, past the space.
    while (cursor < end) {
        size_t tokenEnd = cursor;
        while (tokenEnd < end && text[tokenEnd] == ' ') ++tokenEnd;
        while (tokenEnd < end && text[tokenEnd] != ' ') ++tokenEnd;
        if (measure(lineStart, tokenEnd) <= width) {
            cursor = tokenEnd;
            continue;
        }
        if (cursor > lineStart) {
            emit(lineStart, cursor);
            lineStart = cursor;
            while (lineStart < end && text[lineStart] == ' ') ++lineStart;
            cursor = lineStart;
            continue;
        }
        // The longest run of whole code points that fits, and at least one.
        size_t lo = 1, hi = utf8::length(std::string_view(text).substr(lineStart, tokenEnd - lineStart));
        // lo starts at 1 without being measured, so a width too narrow for one code point still
        // advances and the outer loop ends. With 6 code points of which 4 fit, mid is 4 (fits),
        // then 5 (does not), leaving 4. mid rounds up because otherwise lo = 1, hi = 2 would
        // repeat forever.
        while (lo < hi) {
            const size_t mid = (lo + hi + 1) / 2;
            if (measure(lineStart, utf8::advance(text, lineStart, mid)) <= width) lo = mid;
            else hi = mid - 1;
        }
        const size_t cut = utf8::advance(text, lineStart, lo);
        emit(lineStart, cut);
        lineStart = cursor = cut;
    }
    // The second test gives an empty paragraph its own line, which keeps blank lines tall and
    // gives the caret a place. Trailing spaces dropped at a wrap add no line.
    if (lineStart < end || r.lines.size() == firstLine) emit(lineStart, end);
}

void TextRenderer::layoutLines(TextRaster& r, TextAlign align) {
    r.shown = r.text;
    r.shownSize = r.fontSize;
    const std::string& text = r.shown;
    // A closing newline yields one more, empty paragraph: "a\n" gives [0, 1) and [2, 2). The
    // newline byte itself belongs to no line.
    for (size_t b = 0;;) {
        size_t e = text.find('\n', b);
        if (e == std::string::npos) e = text.size();
        breakParagraph(r, b, e);
        if (e == text.size()) break;
        b = e + 1;
    }
    // The widest line must be known before any x is set, as lines are aligned within the block;
    // place() aligns the block within the rect.
    for (const TextLine& l : r.lines) r.width = std::max(r.width, l.width);
    const int h = horizontalOf(align);
    int y = 0;
    for (TextLine& l : r.lines) {
        l.x = h == 0 ? 0 : h == 1 ? (r.width - l.width) / 2 : r.width - l.width;
        l.y = y;
        y += l.shape.skip;
        r.lineHeight = std::max(r.lineHeight, l.shape.height);
        // The last line adds its height, not its skip: three lines of skip 20 and height 18 start
        // at 0, 20 and 40 and make 58.
        r.height = l.y + l.shape.height;
    }
}

void TextRenderer::layoutFit(TextRaster& r) {
    // One line: breaks and other control characters show as spaces (byte for byte, so offsets
    // into the text still hold).
    r.shown = r.text;
    // Bytes of multi-byte UTF-8 sequences are 0x80 or above, so none of them is touched.
    for (char& c : r.shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    const int boxW = r.boxWidth, boxH = r.boxHeight;
    auto fits = [&](const ShapedLine& l) { return l.width <= boxW && (boxH <= 0 || l.height <= boxH); };
    auto shapeAt = [&](const std::string& s, int size) { return shaper_.shape(s, 0, s.size(), size, r.bold); };

    int size = r.fontSize;
    ShapedLine line = shapeAt(r.shown, size);
    if (!fits(line) && r.minFontSize < size) {
        // Widths and heights scale about with the size: start from that guess, then step to the
        // largest size that fits (hinting makes the guess a pixel or so off either way).
        double ratio = line.width > 0 ? static_cast<double>(boxW) / line.width : 1.0;
        if (boxH > 0 && line.height > 0) ratio = std::min(ratio, static_cast<double>(boxH) / line.height);
        int guess = std::clamp(static_cast<int>(std::floor(size * ratio)), r.minFontSize, size - 1);
        ShapedLine at = shapeAt(r.shown, guess);
        if (fits(at)) {
            while (guess + 1 < size) {
                ShapedLine up = shapeAt(r.shown, guess + 1);
                if (!fits(up)) break;
                ++guess;
                at = std::move(up);
            }
        } else {
            while (guess > r.minFontSize && !fits(at)) at = shapeAt(r.shown, --guess);
        }
        size = guess;
        line = std::move(at);
    }
    // Reached when even the smallest allowed size is too wide, or at once when shrinking is off,
    // since minFontSize then equals the size.
    if (line.width > boxW && !r.editing) {
        // The longest head that fits with the ellipsis after it.
        const std::vector<size_t> cuts = cutPoints(r.shown);
        auto headOf = [&](size_t cut) {
            // Spaces before the cut are dropped so that the ellipsis sits right against the last
            // word.
            std::string head = r.shown.substr(0, cut);
            while (!head.empty() && head.back() == ' ') head.pop_back();
            return head + kEllipsis;
        };
        // The search relies on longer heads being wider. Index 0, the bare ellipsis, is never
        // measured and is the fallback when nothing fits; cutPoints() always returns it, so size()
        // - 1 cannot wrap around.
        size_t lo = 0, hi = cuts.size() - 1;
        while (lo < hi) {
            const size_t mid = (lo + hi + 1) / 2;
            if (shapeAt(headOf(cuts[mid]), size).width <= boxW) lo = mid;
            else hi = mid - 1;
        }
        r.shown = headOf(cuts[lo]);
        line = shapeAt(r.shown, size);
    }
    // Drawing and caret lookup measure again at shownSize, so it must be the size this line was
    // shaped at.
    r.shownSize = size;
    TextLine l;
    l.begin = 0;
    l.end = r.shown.size();
    l.width = line.width;
    l.shape = std::move(line);
    r.width = l.width;
    r.height = l.shape.height;
    r.lineHeight = l.shape.height;
    r.lines.push_back(std::move(l));
}

void TextRenderer::rasterise(TextRaster& r) {
    // An empty text has no width and gets no texture, but its line stays for the caret.
    if (r.width <= 0 || r.height <= 0) return;
    // draw() writes alpha only, so the colour bytes must be white beforehand and alpha must start
    // at 0.
    std::vector<uint8_t> px(static_cast<size_t>(r.width) * r.height * 4, 255);
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 0;
    for (const TextLine& l : r.lines) shaper_.draw(r.shown, l.shape, r.shownSize, px.data(), r.width, r.height, l.x, l.y);
    r.texture = std::make_shared<Texture>(0, 0);
    r.texture->reset(r.width, r.height, Texture::Format::RGBA32, std::move(px));
    r.texture->name = "Text";
}

TextRaster* TextRenderer::prepare(Text& label, float width, float height, bool editing) {
    if (!available()) return nullptr;
    const int size = std::clamp(label.fontSize, 1, kMaxFontSize);
    const bool fit = label.fitLine;
    const int floorSize = fit && label.minFontSize > 0 ? std::min(label.minFontSize, size) : size;
    // Inputs that do not matter in the current mode become 0 here, so resizing an unwrapped label
    // rebuilds nothing. Rounding does the same for small changes: 199.6 and 200.3 both give 200. A
    // width that rounds to 0 turns wrapping off.
    const int wrapWidth = !fit && label.wrap ? std::max(0, static_cast<int>(std::lround(width))) : 0;
    const int boxW = fit ? std::max(0, static_cast<int>(std::lround(width))) : 0;
    const int boxH = fit ? std::max(0, static_cast<int>(std::lround(height))) : 0;
    const bool edit = fit && editing;
    // Each value compared here is stored in the new raster below; one left unstored could force a
    // rebuild on every call.
    if (auto& r = label.raster_; r && r->text == label.text && r->fontSize == size && r->bold == label.bold &&
                                 r->wrap == label.wrap && r->wrapWidth == wrapWidth && r->fitLine == fit &&
                                 r->minFontSize == floorSize && r->boxWidth == boxW && r->boxHeight == boxH &&
                                 r->editing == edit && r->fontGeneration == fonts_->generation())
        return r.get();

    fonts_->trim();
    // A fresh raster also resets scrollX and the remembered caret, so a caret position measured
    // for the old text is not reused.
    auto r = std::make_shared<TextRaster>();
    r->text = label.text;
    r->fontSize = size;
    r->bold = label.bold;
    r->wrap = label.wrap;
    r->wrapWidth = wrapWidth;
    r->fitLine = fit;
    r->minFontSize = floorSize;
    r->boxWidth = boxW;
    r->boxHeight = boxH;
    r->editing = edit;
    r->fontGeneration = fonts_->generation();
    if (fit) layoutFit(*r);
    else layoutLines(*r, label.alignment);
    // The label's raster is left as it was, so the next call tries again.
    if (r->lines.empty() || r->height <= 0) return nullptr;  // no font would open
    rasterise(*r);
    label.raster_ = std::move(r);
    // The label owns the raster; the pointer must not be kept across a later prepare() that may
    // replace it.
    return label.raster_.get();
}

Vec2 TextRenderer::caretOffset(TextRaster& r, size_t offset) {
    if (r.caretByte == offset) return r.caretAt;
    const TextLine* line = &r.lines.front();
    // The last line starting at or before the offset wins: where a long word is broken at byte 4,
    // offset 4 is the start of the second line. An offset among spaces skipped at a wrap stays on
    // the line before, at its right edge.
    for (const TextLine& l : r.lines)
        if (l.begin <= offset) line = &l;
    float x = static_cast<float>(line->x + line->width);
    if (offset <= line->end) x = static_cast<float>(line->x + shaper_.caretX(r.shown, line->shape, offset, r.shownSize));
    r.caretByte = offset;
    r.caretAt = {x, static_cast<float>(line->y)};
    return r.caretAt;
}

Rect TextRenderer::place(const TextRaster& r, Rect rect, TextAlign align) {
    const float w = static_cast<float>(r.width), h = static_cast<float>(r.height);
    const int ha = horizontalOf(align), va = verticalOf(align);
    const float x = ha == 0 ? rect.x : ha == 1 ? rect.x + (rect.w - w) / 2 : rect.x + rect.w - w;
    // y grows upwards, so top alignment subtracts the raster's height from the rect's upper edge.
    // A raster larger than the rect sticks out, on both sides when centred.
    const float y = va == 0 ? rect.y + rect.h - h : va == 1 ? rect.y + (rect.h - h) / 2 : rect.y;
    return {std::round(x), std::round(y), w, h};
}

}  // namespace engine
