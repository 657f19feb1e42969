/*
 * Checks what the UI puts on screen by reading pixels back, and checks text rasters on their own
 * without an engine. The drawing tests place elements, run a frame, then probe single pixels or
 * measure the lit area of a region, so a change to the scene shows up only once another frame has
 * run. The raster tests call the text renderer directly and compare the pointers it returns, where
 * the same pointer means the cached raster was reused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/render/RenderSystem.h"
#include "engine/ui/InputField.h"
#include "engine/ui/TextRenderer.h"
#include "tests/engine/ui/UIFixture.h"

using namespace engine;
using testsupport::UITest;

namespace {

// Alpha is not compared. The default tolerance of 0.02 is about five steps of an 8-bit channel,
// which leaves room for rounding.
bool near(Color a, Color b, float tol = 0.02f) {
    return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol;
}

// Bounding box of the pixels brighter than half in a region of the frame, origin bottom-left.
struct Lit {
    // With no lit pixel, count stays 0, the minimums stay at 1 << 30 and the maximums at -1, so
    // check count before trusting the box.
    int count = 0, minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
};
// Only the green channel is tested: green, white and yellow count as lit, pure red or blue do not.
// The right and top edges are excluded, so regions that touch share no pixel.
Lit litIn(const RenderSystem& rs, RectInt r) {
    Lit l;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x)
            if (rs.pixelAt(x, y).g > 0.5f) {
                ++l.count;
                l.minX = std::min(l.minX, x);
                l.maxX = std::max(l.maxX, x);
                l.minY = std::min(l.minY, y);
                l.maxY = std::max(l.maxY, y);
            }
    return l;
}

}  // namespace

class UIDrawing : public UITest {
protected:
    // The base constructor has already added the UI system and the canvas. The engine owns the
    // render system; rs_ only borrows it.
    UIDrawing() { rs_ = &eng().addSystem(std::make_unique<RenderSystem>()); }

    // Without a parent the label goes on the canvas and its rect is in frame pixels; with one, the
    // rect starts from the parent's bottom-left corner.
    Text& label(const std::string& s, Rect r, int size, TextAlign align, GameObject* parent = nullptr) {
        auto& t = element("Label", r, parent).addComponent<Text>();
        t.text = s;
        t.fontSize = size;
        t.alignment = align;
        return t;
    }

    RenderSystem* rs_ = nullptr;
};

TEST_F(UIDrawing, ImagesAndLabelsLandWhereTheirRectsAre) {
    // Red covers x 100 to 399 and y 200 to 299, green x 300 to 499 and y 250 to 449, so they
    // overlap in x 300 to 399, y 250 to 299.
    auto& red = element("Red", {100, 200, 300, 100}).addComponent<Image>();
    red.color = {1, 0, 0, 1};
    auto& green = element("Green", {300, 250, 200, 200}).addComponent<Image>();  // later sibling: on top
    green.color = {0, 1, 0, 1};
    label("T", {100, 1000, 400, 400}, 200, TextAlign::UpperLeft).color = {0, 1, 0, 1};
    frames(1);

    EXPECT_TRUE(near(rs_->pixelAt(100, 200), {1, 0, 0}));   // bottom-left corner is inside
    EXPECT_TRUE(near(rs_->pixelAt(99, 200), {0, 0, 0}));
    EXPECT_TRUE(near(rs_->pixelAt(100, 199), {0, 0, 0}));
    // Red's top row, in the last column before green begins.
    EXPECT_TRUE(near(rs_->pixelAt(299, 299), {1, 0, 0}));
    EXPECT_TRUE(near(rs_->pixelAt(350, 275), {0, 1, 0}));  // overlap: green over red
    EXPECT_TRUE(near(rs_->pixelAt(450, 420), {0, 1, 0}));
    EXPECT_TRUE(near(rs_->pixelAt(150, 250), {1, 0, 0}));

    // The label's ink lies in the upper left of its rect, and nowhere outside it.
    const Lit in = litIn(*rs_, {100, 1000, 400, 400});
    // Fatal on failure, because the bounds used below mean nothing without ink.
    ASSERT_GT(in.count, 500);
    EXPECT_LT(in.minX, 140);
    EXPECT_GT(in.maxY, 1300);
    // Three strips around the rect: 50 rows below it, 100 rows above it and 200 columns to its
    // right.
    EXPECT_EQ(litIn(*rs_, {0, 950, 1080, 50}).count + litIn(*rs_, {0, 1400, 1080, 100}).count +
                  litIn(*rs_, {500, 1000, 200, 400}).count,
              0);
    // Upright, not mirrored: the bar of the T is at the top of its ink.
    int topRow = 0, bottomRow = 0;
    // Counts lit pixels along two rows, each 5 pixels inside the ink to keep off its soft edges.
    // The top row crosses the wide bar and the bottom row only the stem; upside down, the counts
    // would swap.
    for (int x = in.minX; x <= in.maxX; ++x) {
        topRow += rs_->pixelAt(x, in.maxY - 5).g > 0.5f;
        bottomRow += rs_->pixelAt(x, in.minY + 5).g > 0.5f;
    }
    EXPECT_GT(topRow, 3 * bottomRow);
}

TEST_F(UIDrawing, PressedButtonsAreTintedAndInactiveSubtreesAreNotDrawn) {
    int clicks = 0;
    button("Button", {100, 100, 200, 200}, &clicks);
    auto& panel = element("Panel", {0, 0, 1080, 1920});
    auto& hidden = element("Hidden", {600, 100, 200, 200}, &panel).addComponent<Image>();
    hidden.color = {0, 0, 1, 1};
    // Switches off the parent, not the image itself, so the image must vanish through its
    // ancestor.
    panel.setActive(false);

    frames(1);
    EXPECT_TRUE(near(rs_->pixelAt(150, 150), {1, 1, 1}));
    EXPECT_TRUE(near(rs_->pixelAt(650, 150), {0, 0, 0}));
    press({150, 150});
    // press() runs a frame of its own, so the tint is already on screen here.
    EXPECT_TRUE(near(rs_->pixelAt(150, 150), {0.78f, 0.78f, 0.78f}));
    release({150, 150});
    EXPECT_TRUE(near(rs_->pixelAt(150, 150), {1, 1, 1}));
    EXPECT_EQ(clicks, 1);
    panel.setActive(true);
    frames(1);
    EXPECT_TRUE(near(rs_->pixelAt(650, 150), {0, 0, 1}));
}

TEST_F(UIDrawing, FieldShowsPlaceholderWhileEmptyAndACaretWhileFocused) {
    // The field gets no Image, so whatever is lit inside it is text or caret.
    auto& o = element("Field", {100, 500, 800, 120});
    auto& f = o.addComponent<InputField>();
    f.textComponent = &label("", {0, 0, 800, 120}, 60, TextAlign::MiddleLeft, &o);
    f.textComponent->color = {0, 1, 0, 1};
    f.placeholder = &label("Name", {0, 0, 800, 120}, 60, TextAlign::MiddleLeft, &o);
    f.placeholder->color = {0, 1, 0, 1};
    frames(1);
    EXPECT_GT(litIn(*rs_, {100, 500, 800, 120}).count, 300);  // the placeholder

    f.focus();
    type("W");  // typing comes after the updates, and still shows in the frame it was typed
    const Lit lit = litIn(*rs_, {100, 500, 800, 120});
    // The region ends before x 160. Since lit.maxX must exceed glyph.maxX, something has to be lit
    // at 160 or beyond, and that is the caret.
    const Lit glyph = litIn(*rs_, {100, 500, 60, 120});
    // Only the W and, right after it, the caret: a thin full-height bar.
    EXPECT_GT(lit.maxX, glyph.maxX);
    EXPECT_LT(lit.maxX, glyph.maxX + 12);
    EXPECT_EQ(lit.count, glyph.count + litIn(*rs_, {100 + 60, 500, 740, 120}).count);
    // The two rightmost columns up to the last lit one, over the field's full height.
    const Lit caret = litIn(*rs_, {lit.maxX - 1, 500, 2, 120});
    EXPECT_GT(caret.maxY - caret.minY, 50);

    f.unfocus();
    frames(1);
    EXPECT_LE(litIn(*rs_, {100, 500, 800, 120}).maxX, glyph.maxX);
}

TEST_F(UIDrawing, ASmallScreenRendersToAPng) {
    auto& bg = element("Panel", {140, 660, 800, 600}).addComponent<Image>();
    bg.color = {0.15f, 0.2f, 0.35f, 1};
    label("Vantrel UI", {140, 1060, 800, 160}, 96, TextAlign::MiddleCenter).bold = true;
    // The escapes at the end are a two-byte and a three-byte UTF-8 sequence, so the text goes
    // beyond ASCII.
    label("Wrapped words fill the width of their rect, then go on below. \xC3\xA9\xE2\x82\xAC",
          {180, 820, 720, 240}, 44, TextAlign::UpperLeft).color = {1, 0.9f, 0.4f, 1};
    int clicks = 0;
    auto& b = button("Button", {340, 690, 400, 110}, &clicks);
    // button() puts an Image on the same object, so this lookup finds one.
    b.gameObject().getComponent<Image>()->color = {0.2f, 0.7f, 0.3f, 1};
    auto& caption = label("Play", {0, 0, 400, 110}, 64, TextAlign::MiddleCenter, &b.gameObject());
    caption.gameObject().getComponent<RectTransform>()->stretch();
    frames(1);
    EXPECT_TRUE(rs_->savePng("/tmp/vantrel-ui.png"));
}

// The label cache: what a steady frame reuses and what forces a new raster.
TEST(TextRaster, RebuildsOnlyWhenWhatItShowsChanges) {
    // Declared before the renderer so that it also catches anything logged while the font loads.
    LogCapture capture;
    TextRenderer tr(VANTREL_TEST_FONT_DIR "/DejaVuSans.ttf");
    Text t;
    t.text = "Hello there, general reader";
    t.fontSize = 40;
    TextRaster* first = tr.prepare(t, 300);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->texture);
    const Texture* tex = first->texture.get();
    EXPECT_GT(first->lines.size(), 1u);  // wrapped
    for (const auto& l : first->lines) EXPECT_LE(l.width, 300);

    EXPECT_EQ(tr.prepare(t, 300), first);
    t.color = {1, 0, 0, 1};  // colour is a tint, not a rebuild
    EXPECT_EQ(tr.prepare(t, 300)->texture.get(), tex);

    // Changes pile up, as the label is never reset: each row alters one thing against the state
    // the row before left. The fourth changes only the width, 300 to 320, and the last turns
    // wrapping off at that same 320.
    struct Change {
        const char* what;
        void (*apply)(Text&);
        float width;
    } changes[] = {
        {"text", [](Text& x) { x.text += "!"; }, 300},
        {"size", [](Text& x) { x.fontSize = 41; }, 300},
        {"bold", [](Text& x) { x.bold = true; }, 300},
        {"width while wrapping", [](Text&) {}, 320},
        {"wrap", [](Text& x) { x.wrap = false; }, 320},
    };
    float width = 300;
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        const TextRaster* before = tr.prepare(t, width);
        c.apply(t);
        width = c.width;
        // Only addresses are compared; the old raster is not read after the change.
        EXPECT_NE(tr.prepare(t, width), before);
        EXPECT_EQ(tr.prepare(t, width), tr.prepare(t, width));
    }
    // Without wrapping the width does not matter.
    const TextRaster* one = tr.prepare(t, 320);
    EXPECT_EQ(tr.prepare(t, 100), one);
    EXPECT_EQ(one->lines.size(), 1u);
    EXPECT_TRUE(capture.lines().empty());
}

TEST(TextRaster, LinesBreakAtNewlinesAndLongWordsAndTheCaretFollowsTheText) {
    LogCapture capture;
    TextRenderer tr(VANTREL_TEST_FONT_DIR "/DejaVuSans.ttf");
    Text t;
    t.fontSize = 40;
    t.alignment = TextAlign::UpperLeft;
    t.text = "ab\n\nWWWWWWWWWWWWWWWWWWWW";
    const TextRaster* r = tr.prepare(t, 200);
    ASSERT_NE(r, nullptr);
    ASSERT_GE(r->lines.size(), 4u);  // "ab", an empty line, the long word in pieces
    EXPECT_EQ(t.text.substr(r->lines[0].begin, r->lines[0].end - r->lines[0].begin), "ab");
    EXPECT_EQ(r->lines[1].begin, r->lines[1].end);
    // Here y grows downwards, unlike frame pixels, and even the empty line takes up height.
    for (size_t i = 1; i < r->lines.size(); ++i) EXPECT_GT(r->lines[i].y, r->lines[i - 1].y);
    for (const auto& l : r->lines) EXPECT_LE(l.width, 200);

    t.text = "abc";
    t.wrap = false;
    TextRaster* one = tr.prepare(t, 0);
    // The index is a position between characters: 0 is before "a", 1 after it and 3 the end of
    // "abc", where the caret sits exactly at the raster's width.
    EXPECT_EQ(tr.caretOffset(*one, 0).x, 0);
    const float mid = tr.caretOffset(*one, 1).x;
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, tr.caretOffset(*one, 3).x);
    EXPECT_EQ(tr.caretOffset(*one, 3).x, static_cast<float>(one->width));

    t.text.clear();  // an empty label still has a line for the caret
    // Empty text gives a raster without a texture, so code that draws must check the texture and
    // not just the pointer.
    const TextRaster* empty = tr.prepare(t, 0);
    EXPECT_EQ(empty->lines.size(), 1u);
    EXPECT_FALSE(empty->texture);
    EXPECT_GT(empty->height, 0);
}

TEST(TextRaster, AFontThatCannotLoadIsLoggedOnceAndKeepsThePreviousOne) {
    LogCapture capture;
    TextRenderer tr(VANTREL_TEST_FONT_DIR "/DejaVuSans.ttf");
    EXPECT_FALSE(tr.loadFont("/nonexistent/font.ttf"));
    EXPECT_EQ(capture.countPrefix("UI font could not be loaded from /nonexistent/font.ttf"), 1u);
    Text t;
    t.text = "still drawn";
    EXPECT_NE(tr.prepare(t, 500), nullptr);  // the default font stands in
    // The failed load accounts for the single line; preparing text afterwards adds none.
    EXPECT_EQ(capture.lines().size(), 1u);
    const uint64_t gen = tr.generation();
    EXPECT_TRUE(tr.loadFont(VANTREL_TEST_FONT_DIR "/DejaVuSans-Bold.ttf"));
    // The generation is tested only for being different, not for growing.
    EXPECT_NE(tr.generation(), gen);
}
