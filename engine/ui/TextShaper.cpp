#include "engine/ui/TextShaper.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fribidi.h>
#include <hb.h>

#include <algorithm>

#include "engine/core/Utf8.h"

namespace engine {

namespace {

struct CodePoint {
    uint32_t cp;
    size_t at, len;
};

hb_unicode_funcs_t* unicode() { return hb_unicode_funcs_get_default(); }

// Scripts that read the same whatever script the shaper is told; they keep the metrics they have
// always had (no script given), which a script would change through kerning.
bool plainScript(hb_script_t s) {
    return s == HB_SCRIPT_LATIN || s == HB_SCRIPT_GREEK || s == HB_SCRIPT_CYRILLIC || s == HB_SCRIPT_COMMON ||
           s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN || s == HB_SCRIPT_INVALID;
}

bool neutralScript(hb_script_t s) {
    return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
}

// Joiners, bidi marks, variation selectors and control characters draw nothing of their own:
// they stay with the face before them whether or not it lists them (a run cut at a joiner would
// shape both halves wrongly), and no font is searched for them.
bool clings(uint32_t cp) {
    const hb_unicode_general_category_t c = hb_unicode_general_category(unicode(), cp);
    return c == HB_UNICODE_GENERAL_CATEGORY_FORMAT || c == HB_UNICODE_GENERAL_CATEGORY_CONTROL ||
           (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0100 && cp <= 0xE01EF);
}

// Marks and common signs (spaces, digits, punctuation) stay with the face before them when it
// has them, so a name in one script is one run.
bool follows(uint32_t cp) {
    switch (hb_unicode_general_category(unicode(), cp)) {
        case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK: return true;
        default: return neutralScript(hb_unicode_script(unicode(), cp));
    }
}

bool needsBidi(const std::vector<CodePoint>& cps) {
    for (const CodePoint& c : cps) {
        const FriBidiCharType t = fribidi_get_bidi_type(c.cp);
        if (FRIBIDI_IS_RTL(t) || FRIBIDI_IS_ARABIC(t) || FRIBIDI_IS_EXPLICIT(t) || FRIBIDI_IS_ISOLATE(t)) return true;
    }
    return false;
}

// Embedding levels of the code points: even left to right, odd right to left. The direction of
// the line is that of its first strong letter.
std::vector<uint8_t> levelsOf(const std::vector<CodePoint>& cps) {
    std::vector<uint8_t> levels(cps.size(), 0);
    if (cps.empty() || !needsBidi(cps)) return levels;
    std::vector<FriBidiChar> chars(cps.size());
    for (size_t i = 0; i < cps.size(); ++i) chars[i] = cps[i].cp;
    const auto n = static_cast<FriBidiStrIndex>(chars.size());
    std::vector<FriBidiCharType> types(chars.size());
    std::vector<FriBidiBracketType> brackets(chars.size());
    std::vector<FriBidiLevel> out(chars.size());
    fribidi_get_bidi_types(chars.data(), n, types.data());
    fribidi_get_bracket_types(chars.data(), n, types.data(), brackets.data());
    FriBidiParType base = FRIBIDI_PAR_ON;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, out.data()) == 0) return levels;
    for (size_t i = 0; i < out.size(); ++i) levels[i] = static_cast<uint8_t>(std::clamp<int>(out[i], 0, 125));
    return levels;
}

// The script each code point is shaped in: signs and marks take the script of the letters
// before them (or, at the start, after them).
std::vector<hb_script_t> scriptsOf(const std::vector<CodePoint>& cps) {
    std::vector<hb_script_t> scripts(cps.size(), HB_SCRIPT_COMMON);
    hb_script_t current = HB_SCRIPT_INVALID;
    size_t firstReal = cps.size();
    for (size_t i = 0; i < cps.size(); ++i) {
        const hb_script_t s = hb_unicode_script(unicode(), cps[i].cp);
        if (!neutralScript(s)) {
            current = s;
            if (firstReal == cps.size()) firstReal = i;
        }
        scripts[i] = current == HB_SCRIPT_INVALID ? HB_SCRIPT_COMMON : current;
    }
    for (size_t i = 0; i < firstReal && firstReal < cps.size(); ++i) scripts[i] = scripts[firstReal];
    return scripts;
}

// Rule L2 on whole runs: from the highest level down to the lowest odd one, every stretch of
// runs at that level or above is reversed.
void reorder(std::vector<GlyphRun>& runs, const std::vector<uint8_t>& runLevels) {
    if (runs.size() < 2) return;
    std::vector<size_t> order(runs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    const int highest = *std::max_element(runLevels.begin(), runLevels.end());
    int lowestOdd = 127;
    for (uint8_t l : runLevels)
        if (l % 2) lowestOdd = std::min<int>(lowestOdd, l);
    for (int level = highest; level >= lowestOdd; --level) {
        for (size_t i = 0; i < order.size();) {
            if (runLevels[order[i]] < level) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < order.size() && runLevels[order[j]] >= level) ++j;
            std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
    }
    std::vector<GlyphRun> visual;
    visual.reserve(runs.size());
    for (size_t i : order) visual.push_back(runs[i]);
    runs = std::move(visual);
}

int measured(TTF_Font* f, const std::string& part) {
    int w = 0, h = 0;
    if (part.empty() || TTF_SizeUTF8(f, part.c_str(), &w, &h) != 0) return 0;
    return w;
}

}  // namespace

TTF_Font* TextShaper::prepareFont(const GlyphRun& run, int size) {
    TTF_Font* f = fonts_.font(run.face, size);
    if (!f) return nullptr;
    // Both fail alike when the font library has no HarfBuzz: text is then drawn in storage order.
    TTF_SetFontDirection(f, run.rtl ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
    char tag[5] = "Zzzz";
    if (run.script) hb_tag_to_string(run.script, tag);
    TTF_SetFontScriptName(f, tag);
    return f;
}

ShapedLine TextShaper::shape(const std::string& text, size_t begin, size_t end, int size, bool bold) {
    ShapedLine line;
    if (!fonts_.hasPrimary()) return line;
    end = std::min(end, text.size());
    std::vector<CodePoint> cps;
    for (size_t i = begin; i < end;) {
        const auto d = utf8::decode(text, i);
        cps.push_back({d.cp, i, d.len});
        i += d.len;
    }
    const std::vector<uint8_t> levels = levelsOf(cps);
    const std::vector<hb_script_t> scripts = scriptsOf(cps);

    std::vector<GlyphRun> runs;
    std::vector<uint8_t> runLevels;
    int prevFace = -1;
    for (size_t i = 0; i < cps.size(); ++i) {
        const uint32_t cp = cps[i].cp;
        int face;
        if (clings(cp)) face = prevFace >= 0 ? prevFace : fonts_.primary(bold);
        else face = fonts_.faceFor(cp, bold, follows(cp) ? prevFace : -1);
        prevFace = face;
        const uint32_t script = plainScript(scripts[i]) ? 0 : hb_script_to_iso15924_tag(scripts[i]);
        const bool rtl = levels[i] % 2 != 0;
        if (!runs.empty() && runs.back().face == face && runs.back().script == script && runLevels.back() == levels[i]) {
            runs.back().end = cps[i].at + cps[i].len;
            continue;
        }
        GlyphRun run;
        run.begin = cps[i].at;
        run.end = cps[i].at + cps[i].len;
        run.face = face;
        run.rtl = rtl;
        run.script = script;
        runs.push_back(run);
        runLevels.push_back(levels[i]);
    }
    reorder(runs, runLevels);

    int below = 0, belowSkip = 0;
    for (GlyphRun& run : runs) {
        TTF_Font* f = prepareFont(run, size);
        if (!f) return {};
        run.width = measured(f, text.substr(run.begin, run.end - run.begin));
        run.ascent = TTF_FontAscent(f);
        run.x = line.width;
        line.width += run.width;
        line.ascent = std::max(line.ascent, run.ascent);
        below = std::max(below, TTF_FontHeight(f) - run.ascent);
        belowSkip = std::max(belowSkip, TTF_FontLineSkip(f) - run.ascent);
    }
    if (runs.empty()) {
        TTF_Font* f = fonts_.font(fonts_.primary(bold), size);
        if (!f) return line;
        line.ascent = TTF_FontAscent(f);
        below = TTF_FontHeight(f) - line.ascent;
        belowSkip = TTF_FontLineSkip(f) - line.ascent;
    }
    line.height = line.ascent + below;
    line.skip = std::max(line.ascent + belowSkip, 1);
    line.runs = std::move(runs);
    return line;
}

int TextShaper::caretX(const std::string& text, const ShapedLine& line, size_t offset, int size) {
    const GlyphRun* last = nullptr;
    for (const GlyphRun& run : line.runs) {
        if (!last || run.end > last->end) last = &run;
        if (offset < run.begin || offset >= run.end) continue;
        TTF_Font* f = prepareFont(run, size);
        const int part = f ? measured(f, text.substr(run.begin, offset - run.begin)) : 0;
        return run.rtl ? run.x + run.width - part : run.x + part;
    }
    if (!last) return 0;
    return last->rtl ? last->x : last->x + last->width;
}

void TextShaper::draw(const std::string& text, const ShapedLine& line, int size, uint8_t* rgba, int w, int h, int x,
                      int y) {
    for (const GlyphRun& run : line.runs) {
        TTF_Font* f = prepareFont(run, size);
        if (!f || run.end <= run.begin) continue;
        const std::string part = text.substr(run.begin, run.end - run.begin);
        SDL_Surface* s = TTF_RenderUTF8_Blended(f, part.c_str(), SDL_Color{255, 255, 255, 255});
        if (!s) continue;
        if (s->format->format != SDL_PIXELFORMAT_ARGB8888) {
            SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_FreeSurface(s);
            s = c;
            if (!s) continue;
        }
        SDL_LockSurface(s);
        const int left = x + run.x, top = y + line.ascent - run.ascent;
        const int x0 = std::max(0, -left), y0 = std::max(0, -top);
        const int cols = std::min(s->w, w - left), rows = std::min(s->h, h - top);
        for (int sy = y0; sy < rows; ++sy) {
            const auto* src =
                reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + sy * s->pitch);
            uint8_t* dst = rgba + (static_cast<size_t>(top + sy) * w + left) * 4;
            for (int sx = x0; sx < cols; ++sx) {
                const auto a = static_cast<uint8_t>(src[sx] >> 24);
                dst[sx * 4 + 3] = std::max(dst[sx * 4 + 3], a);
            }
        }
        SDL_UnlockSurface(s);
        SDL_FreeSurface(s);
    }
}

}  // namespace engine
