// Text past the Latin alphabet and past its rect: fitted one-line labels (shrink, then cut with
// an ellipsis, never inside a cluster), letters drawn from a fallback font when the UI font
// lacks them, right-to-left runs and complex scripts shaped, and a field that keeps the end of
// a long text in view while it is typed.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/InputField.h"
#include "engine/ui/TextRenderer.h"
#include "engine/core/Utf8.h"
#include "tests/engine/ui/UIFixture.h"

using namespace engine;

namespace {

const std::string kUiFont = VANTREL_TEST_FONT_DIR "/DejaVuSans.ttf";
// Debian's fonts that scripts/install-deps.sh installs: CJK and Hangul, Devanagari.
const std::string kCjkFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
const std::string kDevanagariFont = "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf";
const std::string kEllipsis = "\xE2\x80\xA6";

std::string times(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

const std::vector<uint8_t>& pixelsOf(const TextRaster& r) { return std::as_const(*r.texture).pixels(); }

// A one-line label of `text`, not fitted: how wide the text is at a size.
int naturalWidth(TextRenderer& tr, const std::string& text, int size) {
    Text t;
    t.text = text;
    t.wrap = false;
    t.fontSize = size;
    return tr.prepare(t, 0)->width;
}

Text fitted(const std::string& text, int size, int floor) {
    Text t;
    t.text = text;
    t.fontSize = size;
    t.fitLine = true;
    t.minFontSize = floor;
    return t;
}

// Devanagari's signs that belong to the letter before them (vowel signs, nukta, virama...).
bool isDevanagariMark(uint32_t cp) {
    return (cp >= 0x0900 && cp <= 0x0903) || (cp >= 0x093A && cp <= 0x094F && cp != 0x093D) ||
           (cp >= 0x0951 && cp <= 0x0957) || cp == 0x0962 || cp == 0x0963;
}

class FontsInstalled : public ::testing::Test {
protected:
    void SetUp() override {
        for (const std::string& f : {kCjkFont, kDevanagariFont})
            ASSERT_TRUE(std::filesystem::exists(f)) << f << " is missing: run scripts/install-deps.sh";
    }
};

}  // namespace

TEST(TextFit, ALineTooWideShrinksToTheLargestSizeThatFitsThenIsCutAtTheFloor) {
    LogCapture capture;
    TextRenderer tr(kUiFont);
    enum class Then { Fits, Shrinks, Cuts };
    struct Case {
        const char* what;
        std::string text;
        float width, height;
        int size, floor;
        Then then;
        std::string shown;  // for Fits and Cuts: what is drawn, when it is known
    };
    const Case cases[] = {
        {"fits as it is", "Ann Lee", 400, 90, 46, 24, Then::Fits, "Ann Lee"},
        {"a line break shows as a space", "Ann\nLee", 400, 90, 46, 24, Then::Fits, "Ann Lee"},
        {"too wide: smaller", times("W", 10), 300, 90, 46, 10, Then::Shrinks, ""},
        {"too tall: smaller", "Ann", 400, 30, 46, 10, Then::Shrinks, ""},
        {"still too wide at the floor: cut", times("W", 20), 300, 90, 46, 24, Then::Cuts, ""},
        {"no floor: cut at its own size", times("W", 20), 300, 90, 46, 0, Then::Cuts, ""},
        {"spaces before the cut go", "WWWW     WWWWWWWWWWWW", 250, 90, 46, 46, Then::Cuts, "WWWW" + kEllipsis},
        {"room for the ellipsis alone", "WWW", 5, 90, 46, 46, Then::Cuts, kEllipsis},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Text t = fitted(c.text, c.size, c.floor);
        const TextRaster* r = tr.prepare(t, c.width, c.height);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->lines.size(), 1u);
        if (c.then != Then::Cuts || c.shown != kEllipsis) {
            EXPECT_LE(r->width, c.width);
        }
        switch (c.then) {
            case Then::Fits:
                EXPECT_EQ(r->shownSize, c.size);
                EXPECT_EQ(r->shown, c.shown);
                break;
            case Then::Shrinks: {
                EXPECT_LT(r->shownSize, c.size);
                EXPECT_GE(r->shownSize, c.floor);
                EXPECT_EQ(r->shown, c.text);
                EXPECT_LE(r->height, c.height);
                // The largest size that fits: one size up does not.
                Text up;
                up.text = c.text;
                up.wrap = false;
                up.fontSize = r->shownSize + 1;
                const TextRaster* u = tr.prepare(up, 0);
                EXPECT_TRUE(u->width > c.width || u->height > c.height);
                break;
            }
            case Then::Cuts: {
                EXPECT_EQ(r->shownSize, c.floor > 0 ? c.floor : c.size);
                ASSERT_TRUE(endsWith(r->shown, kEllipsis)) << r->shown;
                if (!c.shown.empty()) {
                    EXPECT_EQ(r->shown, c.shown);
                }
                const std::string head = r->shown.substr(0, r->shown.size() - kEllipsis.size());
                EXPECT_EQ(c.text.compare(0, head.size(), head), 0) << "the start of the text";
                // The longest head that fits: one more letter does not.
                size_t next = head.size();
                while (next < c.text.size() && c.text[next] == ' ') ++next;
                if (next < c.text.size()) {
                    const std::string more = c.text.substr(0, utf8::next(c.text, next)) + kEllipsis;
                    EXPECT_GT(naturalWidth(tr, more, r->shownSize), c.width);
                }
                break;
            }
        }
    }
    EXPECT_TRUE(capture.lines().empty());
}

TEST_F(FontsInstalled, ACutFallsBetweenClustersNeverInsideOne) {
    TextRenderer tr(kUiFont);
    tr.setSystemFallback(false);
    tr.setFallbackFonts({kDevanagariFont});
    // "Kshatriya" and "rashtriya": conjuncts, a reph and vowel signs.
    const std::string text =
        "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7\xE0\xA4\xA4\xE0\xA5\x8D\xE0\xA4\xB0\xE0\xA4\xBF\xE0\xA4\xAF "
        "\xE0\xA4\xB0\xE0\xA4\xBE\xE0\xA4\xB7\xE0\xA5\x8D\xE0\xA4\x9F\xE0\xA5\x8D\xE0\xA4\xB0\xE0\xA5\x80\xE0\xA4\xAF";
    int cuts = 0;
    for (float width = 40; width < 400; width += 8) {
        SCOPED_TRACE(width);
        Text t = fitted(text, 48, 48);
        const TextRaster* r = tr.prepare(t, width, 100);
        if (!endsWith(r->shown, kEllipsis)) continue;
        ++cuts;
        const std::string head = r->shown.substr(0, r->shown.size() - kEllipsis.size());
        ASSERT_EQ(text.compare(0, head.size(), head), 0);
        if (head.empty()) continue;
        const uint32_t last = utf8::decode(head, utf8::prev(head, head.size())).cp;
        const uint32_t next = utf8::decode(text, head.size()).cp;
        EXPECT_NE(last, 0x094Du) << "no half conjunct before the ellipsis";
        EXPECT_FALSE(isDevanagariMark(next)) << "no vowel sign torn from its letter";
    }
    EXPECT_GT(cuts, 10);
}

TEST(TextFit, AFittedLabelIsLaidOutOncePerChangeOfItsTextOrRectAndNotCutWhileEdited) {
    TextRenderer tr(kUiFont);
    Text t = fitted(times("W", 20), 46, 24);
    const TextRaster* first = tr.prepare(t, 300, 90);
    EXPECT_EQ(tr.prepare(t, 300, 90), first) << "a steady frame reuses it";
    EXPECT_TRUE(endsWith(first->shown, kEllipsis));

    const TextRaster* wider = tr.prepare(t, 320, 90);
    EXPECT_NE(wider, first);
    const TextRaster* lower = tr.prepare(t, 320, 40);
    EXPECT_NE(lower, wider);

    const TextRaster* editing = tr.prepare(t, 320, 40, true);
    EXPECT_NE(editing, lower);
    EXPECT_EQ(editing->shown, t.text) << "the caret needs all of it";
    EXPECT_EQ(editing->shownSize, 24) << "still as small as it may be";
    EXPECT_EQ(tr.prepare(t, 320, 40, true), editing);
    EXPECT_TRUE(endsWith(tr.prepare(t, 320, 40, false)->shown, kEllipsis));

    t.fitLine = false;  // a plain label: the height and editing do not matter to it
    const TextRaster* plain = tr.prepare(t, 320, 40);
    EXPECT_EQ(tr.prepare(t, 320, 90, true), plain);
}

TEST_F(FontsInstalled, ALetterTheUIFontLacksIsDrawnFromTheFallbackFont) {
    LogCapture capture;
    TextRenderer boxes(kUiFont);
    boxes.setSystemFallback(false);
    TextRenderer withFallback(kUiFont);
    withFallback.setSystemFallback(false);
    withFallback.setFallbackFonts({kCjkFont});
    TextRenderer cjkOnly(kCjkFont);
    cjkOnly.setSystemFallback(false);

    Text t;
    t.text = "\xE4\xB8\xAD";  // a Han letter, not in DejaVu
    t.wrap = false;
    t.fontSize = 64;
    Text u = t, v = t;
    const TextRaster* fromFallback = withFallback.prepare(t, 0);
    const TextRaster* fromItsFont = cjkOnly.prepare(u, 0);
    EXPECT_TRUE(capture.lines().empty());
    const TextRaster* box = boxes.prepare(v, 0);
    ASSERT_TRUE(fromFallback && fromItsFont && box && fromFallback->texture && box->texture);
    // The same pixels as the letter drawn with its own font, and not the UI font's box.
    EXPECT_EQ(fromFallback->width, fromItsFont->width);
    EXPECT_EQ(fromFallback->height, fromItsFont->height);
    EXPECT_EQ(pixelsOf(*fromFallback), pixelsOf(*fromItsFont));
    EXPECT_NE(pixelsOf(*fromFallback), pixelsOf(*box));

    // With a letter of each font the line is two runs on one baseline, as tall as the taller.
    t.text = "Ab\xE4\xB8\xAD";
    const TextRaster* mixed = withFallback.prepare(t, 0);
    ASSERT_EQ(mixed->lines.size(), 1u);
    const ShapedLine& line = mixed->lines[0].shape;
    ASSERT_EQ(line.runs.size(), 2u);
    EXPECT_NE(line.runs[0].face, line.runs[1].face);
    EXPECT_EQ(line.runs[1].x, line.runs[0].width);
    EXPECT_EQ(mixed->width, naturalWidth(withFallback, "Ab", 64) + fromItsFont->width);
    EXPECT_GE(mixed->height, std::max(box->height, fromItsFont->height));
}

TEST_F(FontsInstalled, WithoutAFontThatHasALetterItIsABoxAndOneLineIsLogged) {
    LogCapture capture;
    TextRenderer tr(kUiFont);
    tr.setSystemFallback(false);
    for (const char* s : {"\xE4\xB8\xAD", "\xEA\xB9\x80", "\xEF\xB7\xBA", "A\xE4\xB8\xAD"}) {
        Text t;
        t.text = s;
        t.fontSize = 40;
        const TextRaster* r = tr.prepare(t, 500);
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->texture) << "drawn, as boxes";
    }
    EXPECT_EQ(capture.countPrefix("UI text: no font has U+4E2D"), 1u);
    EXPECT_EQ(capture.lines().size(), 1u);
}

TEST_F(FontsInstalled, TheSystemsFontsAreSearchedForALetterNoGivenFontHas) {
    LogCapture capture;
    TextRenderer boxes(kUiFont);
    boxes.setSystemFallback(false);
    TextRenderer system(kUiFont);
    for (const char* s : {"\xEA\xB9\x80", "\xE0\xA4\x95"}) {  // a Hangul syllable, a Devanagari letter
        SCOPED_TRACE(s);
        Text t;
        t.text = s;
        t.fontSize = 64;
        Text u = t;
        const TextRaster* found = system.prepare(t, 0);
        const TextRaster* box = boxes.prepare(u, 0);
        ASSERT_TRUE(found && found->texture && box && box->texture);
        EXPECT_NE(found->lines[0].shape.runs.at(0).face, 0) << "not the UI font";
        EXPECT_NE(pixelsOf(*found), pixelsOf(*box));
    }
    EXPECT_EQ(capture.countPrefix("UI text: no font has"), 1u) << "only from the renderer without fallbacks";
}

TEST_F(FontsInstalled, RightToLeftRunsReadRightToLeftAndComplexScriptsAreShaped) {
    TextRenderer tr(kUiFont);
    tr.setSystemFallback(false);
    tr.setFallbackFonts({kDevanagariFont});
    std::deque<Text> labels;  // a raster lives in its label
    auto oneLine = [&](const std::string& s) {
        Text& t = labels.emplace_back();
        t.text = s;
        t.wrap = false;
        t.fontSize = 48;
        return tr.prepare(t, 0);
    };
    // Hebrew is drawn right to left: the same picture as its letters reversed and forced left
    // to right with an override.
    const std::string alefBetGimel = "\xD7\x90\xD7\x91\xD7\x92";
    TextRaster* rtl = oneLine(alefBetGimel);
    const TextRaster* forced = oneLine("\xE2\x80\xAD\xD7\x92\xD7\x91\xD7\x90\xE2\x80\xAC");
    EXPECT_EQ(rtl->width, forced->width);
    EXPECT_EQ(pixelsOf(*rtl), pixelsOf(*forced));
    // The caret moves leftwards through it: before the first letter is the right edge.
    EXPECT_EQ(tr.caretOffset(*rtl, 0).x, static_cast<float>(rtl->width));
    EXPECT_EQ(tr.caretOffset(*rtl, alefBetGimel.size()).x, 0.0f);

    // Mixed: the paragraph takes the direction of its first strong letter; runs keep theirs.
    const TextRaster* ltrFirst = oneLine("abc " + alefBetGimel);
    const TextRaster* rtlFirst = oneLine(alefBetGimel + " abc");
    ASSERT_GE(ltrFirst->lines[0].shape.runs.size(), 2u);
    ASSERT_GE(rtlFirst->lines[0].shape.runs.size(), 2u);
    EXPECT_FALSE(ltrFirst->lines[0].shape.runs.front().rtl);
    EXPECT_EQ(ltrFirst->lines[0].shape.runs.front().begin, 0u) << "abc on the left";
    EXPECT_FALSE(rtlFirst->lines[0].shape.runs.front().rtl);
    EXPECT_EQ(rtlFirst->lines[0].shape.runs.front().begin, alefBetGimel.size() + 1) << "abc on the left";
    EXPECT_TRUE(rtlFirst->lines[0].shape.runs.back().rtl);
    EXPECT_EQ(rtlFirst->lines[0].shape.runs.back().begin, 0u) << "the Hebrew on the right";

    // Arabic letters join (a joined beh is narrower than an isolated one), and Devanagari
    // clusters form (ra and virama before ka become a reph on top of the ka).
    const std::string beh = "\xD8\xA8";
    EXPECT_LT(oneLine(beh + beh + beh)->width, 3 * oneLine(beh)->width);
    const std::string raVirama = "\xE0\xA4\xB0\xE0\xA5\x8D", ka = "\xE0\xA4\x95";
    EXPECT_EQ(oneLine(raVirama + ka)->width, oneLine(ka)->width);
}

class FieldDrawing : public testsupport::UITest {
protected:
    FieldDrawing() { rs_ = &eng().addSystem(std::make_unique<RenderSystem>()); }

    // Lit pixels (the green label and caret) inside and outside a rect of the frame.
    std::pair<int, int> litInOut(Rect r) {
        int in = 0, out = 0;
        for (int y = 0; y < RenderSystem::kTargetHeight; ++y)
            for (int x = 0; x < RenderSystem::kTargetWidth; ++x)
                if (rs_->pixelAt(x, y).g > 0.5f) ++(r.contains({static_cast<float>(x), static_cast<float>(y)}) ? in : out);
        return {in, out};
    }
    int litColumn(int x, Rect r) {
        int n = 0;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h); ++y) n += rs_->pixelAt(x, y).g > 0.5f;
        return n;
    }

    RenderSystem* rs_ = nullptr;
};

TEST_F(FieldDrawing, AFieldShowsItsTextOnOneLineAndTheEndOfWhatIsTypedStaysInView) {
    const Rect box{100, 500, 300, 100};
    auto& o = element("Field", box);
    auto& f = o.addComponent<InputField>();
    auto& label = element("Text", {0, 0, 300, 100}, &o).addComponent<Text>();
    label.fontSize = 60;
    label.minFontSize = 40;
    label.alignment = TextAlign::MiddleLeft;
    label.color = {0, 1, 0, 1};
    f.textComponent = &label;  // a wrapping label: the field keeps it to one line
    frames(1);
    f.focus();
    for (int i = 0; i < 20; ++i) type("W");
    ASSERT_EQ(f.text(), times("W", 20));

    // Typing: all of it, at the smallest size, seen through the rect up to the caret.
    auto [in, out] = litInOut(box);
    EXPECT_EQ(out, 0) << "nothing drawn outside the field";
    EXPECT_GT(in, 2000);
    EXPECT_GT(litColumn(static_cast<int>(box.x + box.w) - 2, box), 40) << "the caret, at the right edge";
    EXPECT_TRUE(rs_->savePng(testing::TempDir() + "vantrel-field-typing.png"));
    f.unfocus();
    frames(1);

    // Done: cut with an ellipsis inside the rect, from the start of the text.
    std::tie(in, out) = litInOut(box);
    EXPECT_EQ(out, 0);
    EXPECT_GT(in, 2000);
    EXPECT_FALSE(label.wrap);
    EXPECT_TRUE(label.fitLine);
    EXPECT_TRUE(rs_->savePng(testing::TempDir() + "vantrel-field.png"));
}
