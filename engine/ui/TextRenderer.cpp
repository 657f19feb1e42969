#include "engine/ui/TextRenderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <utility>

#include "engine/core/Log.h"
#include "engine/core/Utf8.h"

namespace engine {

namespace {

constexpr int kMaxFontSize = 1000;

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

int measure(TTF_Font* f, const std::string& text, size_t begin, size_t end) {
    if (end <= begin) return 0;
    const std::string part = text.substr(begin, end - begin);
    int w = 0, h = 0;
    if (TTF_SizeUTF8(f, part.c_str(), &w, &h) != 0) return 0;
    return w;
}

// Greedy word wrap of one paragraph [begin, end) into lines no wider than `width` (0: no wrap).
// A word wider than the line is broken between code points.
void breakParagraph(TTF_Font* f, const std::string& text, size_t begin, size_t end, int width,
                    std::vector<TextLine>& out) {
    auto emit = [&](size_t b, size_t e) { out.push_back({b, e, 0, 0, measure(f, text, b, e)}); };
    if (width <= 0) {
        emit(begin, end);
        return;
    }
    const size_t firstLine = out.size();
    size_t lineStart = begin, cursor = begin;
    while (cursor < end) {
        size_t tokenEnd = cursor;
        while (tokenEnd < end && text[tokenEnd] == ' ') ++tokenEnd;
        while (tokenEnd < end && text[tokenEnd] != ' ') ++tokenEnd;
        if (measure(f, text, lineStart, tokenEnd) <= width) {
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
        const std::string word = text.substr(lineStart, tokenEnd - lineStart);
        int extent = 0, count = 0;
        TTF_MeasureUTF8(f, word.c_str(), width, &extent, &count);
        const size_t cut = utf8::advance(text, lineStart, static_cast<size_t>(std::max(count, 1)));
        emit(lineStart, cut);
        lineStart = cursor = cut;
    }
    if (lineStart < end || out.size() == firstLine) emit(lineStart, end);
}

}  // namespace

struct TextRenderer::Fonts {
    bool ttfReady = false;
    bool ttfFailed = false;
    bool triedDefault = false;
    std::string path, boldPath;
    uint64_t generation = 1;
    std::map<std::pair<int, bool>, TTF_Font*> open;

    ~Fonts() {
        closeAll();
        if (ttfReady) TTF_Quit();
    }
    void closeAll() {
        for (auto& [key, f] : open) TTF_CloseFont(f);
        open.clear();
    }
    bool init() {
        if (ttfReady) return true;
        if (ttfFailed) return false;
        if (TTF_Init() != 0) {
            ttfFailed = true;
            logError(std::string("UI text unavailable: ") + TTF_GetError());
            return false;
        }
        ttfReady = true;
        return true;
    }
    // Tries a font file; on failure `why` holds the reason.
    bool use(const std::string& file, std::string& why) {
        if (!init()) {
            why = "the font library did not start";
            return false;
        }
        TTF_Font* probe = TTF_OpenFont(file.c_str(), 16);
        if (!probe) {
            why = TTF_GetError();
            return false;
        }
        TTF_CloseFont(probe);
        closeAll();
        path = file;
        boldPath.clear();
        std::filesystem::path p(file);
        std::filesystem::path bold = p.parent_path() / (p.stem().string() + "-Bold" + p.extension().string());
        std::error_code ec;
        if (std::filesystem::is_regular_file(bold, ec)) boldPath = bold.string();
        ++generation;
        return true;
    }
    TTF_Font* font(int size, bool bold) {
        const auto key = std::make_pair(size, bold);
        if (auto it = open.find(key); it != open.end()) return it->second;
        const bool ownFace = bold && !boldPath.empty();
        TTF_Font* f = TTF_OpenFont((ownFace ? boldPath : path).c_str(), size);
        if (f && bold && !ownFace) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
        if (f) open.emplace(key, f);
        return f;
    }
};

TextRenderer::TextRenderer(std::string defaultFont) : fonts_(std::make_unique<Fonts>()), defaultFont_(std::move(defaultFont)) {}
TextRenderer::~TextRenderer() = default;

uint64_t TextRenderer::generation() const { return fonts_->generation; }

bool TextRenderer::loadFont(const std::string& path) {
    std::string why;
    if (fonts_->use(path, why)) return true;
    logError("UI font could not be loaded from " + path + ": " + why);
    return false;
}

bool TextRenderer::available() {
    if (!fonts_->path.empty()) return true;
    if (fonts_->triedDefault) return false;
    fonts_->triedDefault = true;
    if (defaultFont_.empty()) {
        logError("No UI font was given; text labels will not be drawn");
        return false;
    }
    std::string why;
    if (fonts_->use(defaultFont_, why)) return true;
    logError("UI font could not be loaded from " + defaultFont_ + " (" + why + "); text labels will not be drawn");
    return false;
}

TextRaster* TextRenderer::prepare(Text& label, float width) {
    if (!available()) return nullptr;
    const int size = std::clamp(label.fontSize, 1, kMaxFontSize);
    const int wrapWidth = label.wrap ? std::max(0, static_cast<int>(std::lround(width))) : 0;
    if (auto& r = label.raster_; r && r->text == label.text && r->fontSize == size && r->bold == label.bold &&
                                 r->wrap == label.wrap && r->wrapWidth == wrapWidth &&
                                 r->fontGeneration == fonts_->generation)
        return r.get();

    TTF_Font* f = fonts_->font(size, label.bold);
    if (!f) return nullptr;
    auto r = std::make_shared<TextRaster>();
    r->text = label.text;
    r->fontSize = size;
    r->bold = label.bold;
    r->wrap = label.wrap;
    r->wrapWidth = wrapWidth;
    r->fontGeneration = fonts_->generation;
    r->lineHeight = TTF_FontHeight(f);
    const int skip = std::max(TTF_FontLineSkip(f), 1);

    const std::string& text = r->text;
    for (size_t b = 0;;) {
        size_t e = text.find('\n', b);
        if (e == std::string::npos) e = text.size();
        breakParagraph(f, text, b, e, wrapWidth, r->lines);
        if (e == text.size()) break;
        b = e + 1;
    }

    for (auto& l : r->lines) r->width = std::max(r->width, l.width);
    r->height = static_cast<int>(r->lines.size() - 1) * skip + r->lineHeight;
    const int h = horizontalOf(label.alignment);
    for (size_t i = 0; i < r->lines.size(); ++i) {
        TextLine& l = r->lines[i];
        l.x = h == 0 ? 0 : h == 1 ? (r->width - l.width) / 2 : r->width - l.width;
        l.y = static_cast<int>(i) * skip;
    }

    if (r->width > 0 && r->height > 0) {
        std::vector<uint8_t> px(static_cast<size_t>(r->width) * r->height * 4, 255);
        for (size_t i = 3; i < px.size(); i += 4) px[i] = 0;
        for (const TextLine& l : r->lines) {
            if (l.end <= l.begin) continue;
            const std::string part = text.substr(l.begin, l.end - l.begin);
            SDL_Surface* s = TTF_RenderUTF8_Blended(f, part.c_str(), SDL_Color{255, 255, 255, 255});
            if (!s) continue;
            if (s->format->format != SDL_PIXELFORMAT_ARGB8888) {
                SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
                SDL_FreeSurface(s);
                s = c;
                if (!s) continue;
            }
            SDL_LockSurface(s);
            const int w = std::min(s->w, r->width - l.x), rows = std::min(s->h, r->height - l.y);
            for (int y = 0; y < rows; ++y) {
                const auto* src = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
                uint8_t* dst = px.data() + (static_cast<size_t>(l.y + y) * r->width + l.x) * 4;
                for (int x = 0; x < w; ++x) {
                    const auto a = static_cast<uint8_t>(src[x] >> 24);
                    dst[x * 4 + 3] = std::max(dst[x * 4 + 3], a);
                }
            }
            SDL_UnlockSurface(s);
            SDL_FreeSurface(s);
        }
        r->texture = std::make_shared<Texture>(0, 0);
        r->texture->reset(r->width, r->height, Texture::Format::RGBA32, std::move(px));
        r->texture->name = "Text";
    }
    label.raster_ = std::move(r);
    return label.raster_.get();
}

Vec2 TextRenderer::caretOffset(TextRaster& r, size_t offset) {
    if (r.caretByte == offset) return r.caretAt;
    const TextLine* line = &r.lines.front();
    for (const TextLine& l : r.lines)
        if (l.begin <= offset) line = &l;
    float x = static_cast<float>(line->x + line->width);
    if (offset <= line->end)
        if (TTF_Font* f = fonts_->font(r.fontSize, r.bold))
            x = static_cast<float>(line->x + measure(f, r.text, line->begin, offset));
    r.caretByte = offset;
    r.caretAt = {x, static_cast<float>(line->y)};
    return r.caretAt;
}

Rect TextRenderer::place(const TextRaster& r, Rect rect, TextAlign align) {
    const float w = static_cast<float>(r.width), h = static_cast<float>(r.height);
    const int ha = horizontalOf(align), va = verticalOf(align);
    const float x = ha == 0 ? rect.x : ha == 1 ? rect.x + (rect.w - w) / 2 : rect.x + rect.w - w;
    const float y = va == 0 ? rect.y + rect.h - h : va == 1 ? rect.y + (rect.h - h) / 2 : rect.y;
    return {std::round(x), std::round(y), w, h};
}

}  // namespace engine
