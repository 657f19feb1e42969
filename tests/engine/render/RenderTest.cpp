// The world as it lands in the 1080x1920 frame: placement, transforms, tint, draw order,
// overlays and screen reads. The camera sits at the origin with size 9.6: 100 pixels a unit.
#include <filesystem>
#include <functional>
#include <tuple>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/codec/Image.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/SpriteRenderer.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ScratchDir.h"

using namespace engine;

namespace {

// kBack is neither black nor one of the sprite colours, so background showing through is told
// apart from a frame cleared to black.
const Color kRed{1, 0, 0}, kGreen{0, 1, 0}, kBlue{0, 0, 1}, kWhite{1, 1, 1}, kBack{0.2f, 0.2f, 0.2f};

TexturePtr solid(Color c, int size = 100) {
    auto t = std::make_shared<Texture>(size, size);
    t->fill(c);
    return t;
}

// 100x100: red top-left, green top-right, blue bottom-left, white bottom-right.
TexturePtr quadrants() {
    auto t = std::make_shared<Texture>(100, 100);
    // setPixel() counts y from the bottom, so y >= 50 is the upper half of the picture.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) t->setPixel(x, y, y >= 50 ? (x < 50 ? kRed : kGreen) : (x < 50 ? kBlue : kWhite));
    return t;
}

::testing::AssertionResult near(Color got, Color want, float tol = 2.5f / 255) {
    // The default tolerance is two and a half steps of an 8-bit channel, enough for rounding in a
    // blend. Alpha is not compared.
    if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << ") want (" << want.r
                                         << ", " << want.g << ", " << want.b << ")";
}

// Gives each test its own engine scene with a render system and one camera on a grey background.
// Tests add sprites, run a frame and read single pixels back.
class RenderTest : public testsupport::EngineTest {
protected:
    RenderTest() {
        rs_ = &eng().addSystem(std::make_unique<RenderSystem>());
        auto& cam = scene().createObject("Main Camera").addComponent<Camera>();
        cam.orthographicSize = 9.6f;
        cam.backgroundColor = kBack;
    }

    // Objects join the scene in the order of the calls, which decides what is on top when the
    // other sort keys are equal. The reference stays good until the object is destroyed.
    SpriteRenderer& sprite(const char* name, TexturePtr tex, Vec3 pos = {}) {
        auto& go = scene().createObject(name);
        go.setPosition(pos);
        auto& sr = go.addComponent<SpriteRenderer>();
        sr.sprite = Sprite::whole(std::move(tex));
        return sr;
    }

    // Takes reference coordinates with y going up, whatever the draw scale is.
    Color at(int x, int y) const { return rs_->pixelAt(x, y); }

    RenderSystem* rs_;
};

}  // namespace

TEST_F(RenderTest, SpriteLandsAtItsWorldPositionWithTheOriginBottomLeft) {
    sprite("quad", quadrants(), {2, 3});
    frames(1);
    // A unit square centred on (2, 3): pixels x 690..789, y 1210..1309.
    EXPECT_TRUE(near(at(715, 1285), kRed));
    EXPECT_TRUE(near(at(765, 1285), kGreen));
    EXPECT_TRUE(near(at(715, 1235), kBlue));
    EXPECT_TRUE(near(at(765, 1235), kWhite));
    // One pixel beyond each of the four edges, to catch a sprite that is off by one or a pixel too
    // large.
    for (auto [x, y] : {std::pair{689, 1260}, {790, 1260}, {740, 1209}, {740, 1310}})
        EXPECT_TRUE(near(at(x, y), kBack)) << x << "," << y;

    // The read starts at (680, 1200), so frame pixel (690, 1210), the sprite's bottom-left one, is
    // (10, 10) in the copy.
    const TexturePtr shot = rs_->readPixels({680, 1200, 120, 120});
    ASSERT_EQ(shot->width(), 120);
    ASSERT_EQ(shot->height(), 120);
    EXPECT_EQ(shot->format(), Texture::Format::RGB24);
    EXPECT_TRUE(near(shot->getPixel(10, 10), kBlue));     // frame pixel (690, 1210)
    EXPECT_TRUE(near(shot->getPixel(9, 9), kBack));
    EXPECT_TRUE(near(shot->getPixel(109, 109), kGreen));  // (789, 1309)
    EXPECT_TRUE(near(shot->getPixel(110, 110), kBack));
    EXPECT_TRUE(near(shot->getPixel(10, 109), kRed));

    // Reading past the frame's edge gives black there and the frame elsewhere.
    const TexturePtr edge = rs_->readPixels({1070, -5, 20, 10});
    // The rectangle covers columns 1070 to 1089 and rows -5 to 4. (0, 0) is below the frame, (5,
    // 7) is frame pixel (1075, 2), and (15, 7) is column 1085, to the right of the frame.
    EXPECT_TRUE(near(edge->getPixel(0, 0), Color::black()));
    EXPECT_TRUE(near(edge->getPixel(5, 7), kBack));
    EXPECT_TRUE(near(edge->getPixel(15, 7), Color::black()));
}

TEST_F(RenderTest, TransformsTurnMirrorAndScaleTheSprite) {
    struct Case {
        const char* name;
        float rotation;
        Vec3 scale;
        bool flipX;
        Color topLeft, topRight, bottomLeft, bottomRight;  // samples at +-0.25 unit from the centre
    };
    // A counter-clockwise quarter turn brings the top-right colour to the top left, so green
    // replaces red there. Each of the first four cases gives a different arrangement, so a turn
    // the wrong way or a flip on the wrong axis cannot pass.
    const Case cases[] = {
        {"upright", 0, {1, 1, 1}, false, kRed, kGreen, kBlue, kWhite},
        {"quarter turn counter-clockwise", 90, {1, 1, 1}, false, kGreen, kWhite, kRed, kBlue},
        {"flipX", 0, {1, 1, 1}, true, kGreen, kRed, kWhite, kBlue},
        {"negative y scale", 0, {1, -1, 1}, false, kBlue, kWhite, kRed, kGreen},
        {"twice as wide: samples fall in the inner quarter", 0, {2, 1, 1}, false, kRed, kGreen, kBlue, kWhite},
    };
    auto& sr = sprite("quad", quadrants());
    // One sprite serves all cases. Rotation, scale and flip are set every time, so nothing carries
    // over from the case before.
    for (const Case& c : cases) {
        sr.gameObject().setRotation(c.rotation);
        sr.gameObject().setLocalScale(c.scale);
        sr.flipX = c.flipX;
        frames(1);
        // Centre is pixel (540, 960).
        EXPECT_TRUE(near(at(515, 985), c.topLeft)) << c.name;
        EXPECT_TRUE(near(at(565, 985), c.topRight)) << c.name;
        EXPECT_TRUE(near(at(515, 935), c.bottomLeft)) << c.name;
        EXPECT_TRUE(near(at(565, 935), c.bottomRight)) << c.name;
    }
    // The double-width sprite reaches one unit to each side.
    EXPECT_TRUE(near(at(445, 960), kRed));
    // These lines depend on the last case being the wide one, which covers columns 440 to 639. Row
    // 960 is the first above the centre, so it shows the upper colours.
    EXPECT_TRUE(near(at(635, 960), kGreen));
    EXPECT_TRUE(near(at(439, 960), kBack));
}

TEST_F(RenderTest, SpritePivotAndRectPickThePartAndItsAnchor) {
    auto& sr = sprite("corner", quadrants(), {1, 1});
    // The rectangle counts y from the top, unlike setPixel(): its rows 0 to 49 are the texture's
    // rows 50 to 99 there.
    sr.sprite.rect = {50, 0, 50, 50};  // the green quadrant, from the top-left
    // With the pivot in the bottom-left corner, that corner and not the centre lands on the
    // object's position.
    sr.sprite.pivot = {0, 0};
    frames(1);
    // A half-unit square whose bottom-left is at world (1, 1): pixels 640..689, 1060..1109.
    EXPECT_TRUE(near(at(641, 1061), kGreen));
    EXPECT_TRUE(near(at(688, 1108), kGreen));
    EXPECT_TRUE(near(at(639, 1061), kBack));
    EXPECT_TRUE(near(at(690, 1061), kBack));
}

TEST_F(RenderTest, TintMultipliesTheTextureIncludingAlpha) {
    struct Case {
        Color texel, tint, expected;  // expected over the grey background
    };
    // Second case: texel times tint is (0.4, 0.6, 0) at alpha 0.5, and half of the grey 0.2 adds
    // 0.1 to each channel, giving (0.3, 0.4, 0.1). Third case: the alphas multiply to 0.25, so
    // three quarters of the grey remain: 0.15, with 0.25 more in blue. In the last case alpha 0
    // leaves the background as it was.
    const Case cases[] = {
        {{1, 1, 1, 1}, {1, 0, 0, 1}, {1, 0, 0}},
        {{0.8f, 0.6f, 1, 1}, {0.5f, 1, 0, 0.5f}, {0.5f * 0.4f + 0.1f, 0.5f * 0.6f + 0.1f, 0.1f}},
        {{1, 1, 1, 0.5f}, {0, 0, 1, 0.5f}, {0.15f, 0.15f, 0.25f + 0.15f}},
        {{1, 0, 0, 1}, {1, 1, 1, 0}, kBack},
    };
    for (const Case& c : cases) {
        // One odd texel in the corner keeps the texture off the solid-colour path.
        // 102 pixels wide: columns 909..1010, so both the four-at-a-time body and the tail
        // of a span are looked at.
        auto tex = solid(c.texel, 102);
        tex->setPixel(0, 0, {0, 1, 0, 1});
        auto& sr = sprite("tinted", tex);
        sr.color = c.tint;
        frames(1);
        // Columns 489 and 590 are the first and last of the sprite: 540 - 51 and 540 + 50. Groups
        // of four counted from 489 end at 588, which leaves 589 and 590 for the tail. The odd
        // texel is in the bottom row, far from row 960.
        for (int x : {489, 540, 589, 590})
            EXPECT_TRUE(near(at(x, 960), c.expected)) << c.tint.r << " " << c.tint.a << " at " << x;
        // Removed before the next case, whose half-transparent sprite would otherwise blend over
        // this one instead of the background.
        scene().destroyImmediate(sr.gameObject());
    }
}

TEST_F(RenderTest, StretchedBackdropSamplesEvenlyAndHidesOnlyWhatIsUnderIt) {
    // A 4x4 texture of distinct texels stretched over the full width and 400 rows: each texel
    // becomes 270x100 pixels. A red sprite behind it pokes out above; a blue one is in front.
    auto tex = std::make_shared<Texture>(4, 4);
    // Red tells the column, green the row, and blue switches between neighbours, so a sample taken
    // one texel off is far outside the tolerance.
    auto texel = [](int x, int y) { return Color{x / 3.0f, y / 3.0f, (x + y) % 2 ? 1.0f : 0.0f}; };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) tex->setPixel(x, y, texel(x, y));
    auto& under = sprite("under", solid(kRed), {0, -5});  // rows 410..509
    under.sortingLayerName = "Background";
    auto& panel = sprite("panel", tex, {0, -7});  // rows 60..459
    // Four texels at 4 / 10.8 pixels a unit are 10.8 units wide, the full 1080 pixels. The height
    // would be 10.8 units too, and the y scale of 4 / 10.8 on the next line brings it down to 4
    // units, or 400 rows.
    panel.sprite.pixelsPerUnit = 4.0f / 10.8f;
    panel.gameObject().setLocalScale({1, 4 / 10.8f, 1});
    panel.sortingLayerName = "Background";
    panel.sortingOrder = 1;
    sprite("over", solid(kBlue), {0, -6.5f});  // rows 260..359, on top
    frames(1);
    // The samples sit on both sides of the texel borders. Column 269 is the last of texel 0 and
    // column 270 the first of texel 1; rows 159 and 160 are the same upwards, counted from row 60.
    for (auto [x, y, tx, ty] : {std::tuple{0, 60, 0, 0}, {269, 159, 0, 0}, {270, 160, 1, 1}, {809, 459, 2, 3},
                                {810, 459, 3, 3}, {1079, 60, 3, 0}, {489, 200, 1, 1}})
        EXPECT_TRUE(near(at(x, y), texel(tx, ty))) << x << "," << y;
    EXPECT_TRUE(near(at(540, 459), texel(2, 3)));  // the red sprite is hidden under the panel
    EXPECT_TRUE(near(at(540, 460), kRed));         // and shows just above it
    EXPECT_TRUE(near(at(540, 509), kRed));
    EXPECT_TRUE(near(at(540, 510), kBack));
    EXPECT_TRUE(near(at(540, 59), kBack));
    EXPECT_TRUE(near(at(540, 300), kBlue));
    // One column to the left of the blue sprite, which covers 490 to 589. Row 300 is in texel row
    // 2, rows 260 to 359.
    EXPECT_TRUE(near(at(489, 300), texel(1, 2)));
}

TEST_F(RenderTest, DrawOrderFollowsQueueThenLayerThenOrderThenScene) {
    struct Side {
        // The defaults are the neutral values, so an empty {} in the table stands for a sprite
        // with nothing set.
        int queue = 3000;
        const char* layer = "Default";
        int order = 0;
    };
    struct Case {
        const char* name;
        Side first, second;  // `first` comes first in the scene
        bool firstOnTop;
    };
    // Where one key is said to beat another, the weaker key is set to pull the other way. For
    // example, order 99 on the UI layer still loses to queue 3001 on the Background layer.
    const Case cases[] = {
        {"all equal: later in the scene is on top", {}, {}, false},
        {"higher order in layer", {3000, "Default", 1}, {}, true},
        {"layer beats order", {3000, "Foreground", -5}, {3000, "Default", 10}, true},
        {"queue beats layer", {3001, "Background", 0}, {3000, "UI", 99}, true},
        {"lower queue under", {2999, "UI", 0}, {}, false},
        {"unknown layer sorts as Default", {3000, "Nope", 1}, {3000, "Default", 0}, true},
        {"Background under Default", {3000, "Default", 0}, {3000, "Background", 5}, true},
    };
    for (const Case& c : cases) {
        auto& a = sprite("first", solid(kRed));
        auto& b = sprite("second", solid(kBlue));
        for (auto [r, s] : {std::pair{&a, c.first}, {&b, c.second}}) {
            // material() gives the renderer a copy of its own, so it is called only when the queue
            // differs; the other cases keep the shared material.
            if (s.queue != 3000) r->material().renderQueue = s.queue;
            r->sortingLayerName = s.layer;
            r->sortingOrder = s.order;
        }
        frames(1);
        EXPECT_TRUE(near(at(540, 960), c.firstOnTop ? kRed : kBlue)) << c.name;
        // Both go before the next case, since sprites left at the same spot would take part in its
        // sorting.
        scene().destroyImmediate(a.gameObject());
        scene().destroyImmediate(b.gameObject());
    }
}

TEST_F(RenderTest, SceneOrderIsTheHierarchyNotTheOrderOfEnabling) {
    auto& a = sprite("first", solid(kRed));
    sprite("second", solid(kBlue));
    a.gameObject().setActive(false);
    a.gameObject().setActive(true);  // re-registers last, but stays first in the scene
    frames(1);
    EXPECT_TRUE(near(at(540, 960), kBlue));
    // Layers are listed from back to front, so the last name is drawn on top. The other sprite
    // stays on Default, which is now behind it.
    rs_->setSortingLayers({"UI", "Foreground", "Default", "Background"});
    a.sortingLayerName = "Background";  // now the front layer
    frames(1);
    EXPECT_TRUE(near(at(540, 960), kRed));
}

TEST_F(RenderTest, MaterialCopyMovesOnlyItsOwnRenderer) {
    auto& a = sprite("a", solid(kRed));
    auto& b = sprite("b", solid(kGreen));
    auto& c = sprite("c", solid(kBlue));
    EXPECT_EQ(a.sharedMaterial(), defaultSpriteMaterial());
    EXPECT_EQ(defaultSpriteMaterial()->renderQueue, 3000);
    // The first access through material() splits this renderer off from the shared default, which
    // the next lines find still at 3000.
    c.material().renderQueue = 2000;  // the top one sinks below the others
    EXPECT_EQ(defaultSpriteMaterial()->renderQueue, 3000);
    EXPECT_EQ(b.sharedMaterial(), defaultSpriteMaterial());
    EXPECT_NE(c.sharedMaterial(), defaultSpriteMaterial());
    frames(1);
    // c is now at the bottom. a and b share a queue, layer and order, so b is on top because it
    // comes later in the scene.
    EXPECT_TRUE(near(at(540, 960), kGreen));
    b.gameObject().setActive(false);
    frames(1);
    EXPECT_TRUE(near(at(540, 960), kRed));
    // b's object is still inactive, so enabling the component does not bring it back. With a
    // disabled as well, only c is left to show.
    b.enabled = true;
    a.enabled = false;
    frames(1);
    EXPECT_TRUE(near(at(540, 960), kBlue));
}

TEST_F(RenderTest, ChangedTextureIsUploadedAgainAndNoCameraClearsToBlack) {
    auto tex = solid(kRed);
    sprite("s", tex);
    frames(1);
    EXPECT_TRUE(near(at(540, 960), kRed));
    // fill() marks the texture as changed by itself, so no touch() is needed here.
    tex->fill(kGreen);
    frames(1);
    EXPECT_TRUE(near(at(540, 960), kGreen));
    // Row 960 of the frame falls on one of the two middle rows of the texture, and writing both
    // hits it from whichever end rows are counted. Full red added to a green texel gives the
    // yellow expected below.
    for (int row : {49, 50}) tex->pixels()[(row * 100 + 50) * 4] = 255;  // raw write, then touch()
    tex->touch();
    frames(1);
    EXPECT_TRUE(near(at(540, 960), {1, 1, 0}));

    // Without an active camera there is no background colour to take, so even the corner pixel
    // must turn from grey to black.
    scene().find("Main Camera")->setActive(false);
    frames(1);
    EXPECT_TRUE(near(at(540, 960), Color::black()));
    EXPECT_TRUE(near(at(0, 0), Color::black()));
}

TEST_F(RenderTest, OverlaysDrawOverTheWorldInOrderAdded) {
    sprite("s", solid(kRed));
    // The overlay keeps a reference to this pointer and runs again in every drawn frame, so it has
    // to outlive the overlay, which is removed below.
    auto quads = quadrants();
    const int first = rs_->addOverlay([&](Painter& p) {
        EXPECT_EQ(p.width(), 1080);
        EXPECT_EQ(p.height(), 1920);
        p.fillRect({0, 0, 540, 100}, kGreen);                // bottom-left strip
        // The source rectangle counts from the texture's top left, while the destination counts
        // from the bottom left of the frame.
        p.drawTexture(*quads, {0, 0, 50, 50}, {500, 900, 20, 20}, kWhite);  // red quadrant
        p.drawTexture(*quads, {0, 0, 100, 100}, {100, 1500, 100, 100}, {1, 1, 1, 0.5f});
    });
    // Covers rows 50 to 149, so its lower half lies over the green strip (rows 0 to 99) and its
    // upper half over the background. That shows it is blended after the overlay added before it.
    rs_->addOverlay([](Painter& p) { p.fillRect({0, 50, 100, 100}, {0, 0, 1, 0.5f}); });
    frames(1);
    EXPECT_TRUE(near(at(10, 10), kGreen));
    EXPECT_TRUE(near(at(10, 60), {0, 0.5f, 0.5f}));   // blue at half over green
    EXPECT_TRUE(near(at(10, 120), {0.1f, 0.1f, 0.6f}));  // over the background
    EXPECT_TRUE(near(at(600, 10), kBack));
    EXPECT_TRUE(near(at(510, 910), kRed));
    // Half of red plus half of the grey 0.2: 0.5 + 0.1 in red and 0.1 in the other channels.
    EXPECT_TRUE(near(at(125, 1575), {0.6f, 0.1f, 0.1f}));  // half-transparent top-left red
    EXPECT_TRUE(near(at(175, 1525), {0.6f, 0.6f, 0.6f}));  // and bottom-right white

    // Only the overlay with this id goes. The blue one stays, now blended over the grey background
    // instead of the green strip.
    rs_->removeOverlay(first);
    frames(1);
    EXPECT_TRUE(near(at(10, 10), kBack));
    EXPECT_TRUE(near(at(10, 60), {0.1f, 0.1f, 0.6f}));
}

TEST_F(RenderTest, WorldAndScreenConvertThroughTheCamera) {
    scene().find("Main Camera")->setPosition({10, -4, -10});
    // Two units right of the camera and three above it: 540 + 200 and 960 + 300.
    const Vec2 s = rs_->worldToScreen({12, -1, 0});
    EXPECT_FLOAT_EQ(s.x, 740);
    EXPECT_FLOAT_EQ(s.y, 1260);
    // Pixel (0, 0) is the bottom-left corner, half a view away from the camera: 9.6 units down,
    // and 9.6 * 1080 / 1920 = 5.4 to the left.
    const Vec3 w = rs_->screenToWorld({0, 0});
    EXPECT_NEAR(w.x, 10 - 5.4f, 1e-4);
    EXPECT_NEAR(w.y, -4 - 9.6f, 1e-4);
    EXPECT_EQ(rs_->mainCamera(), scene().find("Main Camera")->getComponent<Camera>());
}

TEST_F(RenderTest, HeadlessScreenshotIsTheFrameAsPng) {
    // The turned sprite and the half-transparent one put slanted edges and blended colours into
    // the frame, so the file is compared on more than flat areas.
    sprite("quad", quadrants(), {-3, 5}).gameObject().setRotation(30);
    sprite("half", solid({1, 1, 0, 0.5f}), {1, -2});
    frames(1);
    const testsupport::ScratchDir dir("shot");
    const std::string path = (dir / "shot.png").string();
    ASSERT_TRUE(rs_->savePng(path));
    const auto img = codec::loadImageFile(path);
    ASSERT_TRUE(img) << img.error;
    ASSERT_EQ(img.texture->width(), 1080);
    ASSERT_EQ(img.texture->height(), 1920);
    const auto& frame = rs_->frameRGBA();
    const auto& png = img.texture->pixels();
    ASSERT_EQ(png.size(), frame.size());
    EXPECT_EQ(png, frame);  // opaque RGBA, rows from the top, both
    // The centre of the half-transparent yellow sprite at (1, -2): column 540 + 100, row 960 -
    // 200. Half yellow over grey gives 0.5 + 0.1 in red and green.
    EXPECT_TRUE(near(img.texture->getPixel(640, 760), {0.6f, 0.6f, 0.1f}));

    // Started only now, so the one line counted below comes from the save into a folder that does
    // not exist.
    LogCapture logs;
    EXPECT_FALSE(rs_->savePng((dir / "missing" / "shot.png").string()));
    EXPECT_EQ(logs.lines().size(), 1u);
}

// A window draws at its own size; what screen reads and screenshots see stays the reference
// frame, pixel for pixel.
TEST_F(RenderTest, ScaledFrameDrawsAtTheWindowSizeAndReadsAsTheReference) {
    sprite("quad", quadrants(), {-3, 5}).gameObject().setRotation(30);
    sprite("half", solid({1, 1, 0, 0.5f}), {1, -2});
    rs_->addOverlay([](Painter& p) { p.fillRect({0, 0, 540, 100}, kGreen); });
    frames(1);
    // Taken at scale 1; the reads at the other scales are compared with it byte for byte.
    const TexturePtr want = rs_->readPixels({0, 0, 1080, 1920});
    struct Case {
        float scale;
        int w, h;
    } cases[] = {{0.5f, 540, 960}, {0.3f, 324, 576}, {1.5f, 1620, 2880}};
    for (const Case& c : cases) {
        rs_->setDrawScale(c.scale);
        frames(1);
        EXPECT_EQ(rs_->frameWidth(), c.w) << c.scale;
        EXPECT_EQ(rs_->frameHeight(), c.h) << c.scale;
        ASSERT_EQ(rs_->frameRGBA().size(), static_cast<size_t>(c.w) * c.h * 4);
        // The drawn frame shows the same picture at its own size: the green strip at the
        // bottom-left and the background beside it.
        auto drawn = [&](float rx, float ry) {
            // The frame's bytes run from the top row down, so y is turned over. At scale 0.5,
            // reference row 10 is 5 rows up, which is row 960 - 1 - 5 = 954 in the buffer.
            const int x = static_cast<int>(rx * c.scale), y = c.h - 1 - static_cast<int>(ry * c.scale);
            const uint8_t* p = rs_->frameRGBA().data() + (static_cast<size_t>(y) * c.w + x) * 4;
            return Color{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
        };
        EXPECT_TRUE(near(drawn(10, 10), kGreen)) << c.scale;
        EXPECT_TRUE(near(drawn(700, 50), kBack)) << c.scale;
        EXPECT_TRUE(near(drawn(640, 760), {0.6f, 0.6f, 0.1f})) << c.scale;
        // The rectangle is in reference pixels at any scale. Stretching or shrinking the window's
        // frame to this size would not match exactly.
        const TexturePtr got = rs_->readPixels({0, 0, 1080, 1920});
        EXPECT_EQ(got->pixels(), want->pixels()) << "screen reads at scale " << c.scale;
        EXPECT_TRUE(near(at(10, 10), kGreen));
    }
    // Going back to 1 must restore the full-sized buffer as well as the picture.
    rs_->setDrawScale(1);
    frames(1);
    EXPECT_EQ(rs_->frameWidth(), 1080);
    EXPECT_EQ(rs_->frameRGBA().size(), size_t{1080} * 1920 * 4);
    EXPECT_EQ(rs_->readPixels({0, 0, 1080, 1920})->pixels(), want->pixels());
}

// Shrunk to half in a window-sized frame, fine detail averages out as a filtered downscale
// would, instead of keeping every other texel.
TEST_F(RenderTest, HalfSizedFrameAveragesDetailItCannotShow) {
    auto checker = std::make_shared<Texture>(100, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) checker->setPixel(x, y, (x + y) % 2 ? kWhite : Color::black());
    sprite("checker", checker);
    frames(1);
    EXPECT_TRUE(near(at(540, 960), kWhite) || near(at(540, 960), Color::black())) << "full size: texel for pixel";
    rs_->setDrawScale(0.5f);
    frames(1);
    const int w = rs_->frameWidth(), h = rs_->frameHeight();
    const uint8_t* p = rs_->frameRGBA().data() + (static_cast<size_t>(h / 2) * w + w / 2) * 4;
    // At half size a pixel covers a 2x2 block of the checker, two white and two black texels, so
    // it averages 255 / 2, about 128. Picking a single texel would give 0 or 255.
    EXPECT_NEAR(p[0], 128, 2);
    EXPECT_NEAR(p[1], 128, 2);
    EXPECT_TRUE(near(at(540, 960), kWhite) || near(at(540, 960), Color::black())) << "screen reads stay exact";
}

// A frame that would look the same as the one on show is not drawn again; anything that
// changes the picture is.
TEST_F(RenderTest, UnchangedFrameIsNotDrawnAgain) {
    auto tex = solid(kRed);
    SpriteRenderer& sr = sprite("s", tex);
    // The overlay reads this by reference each time it runs, so changing it alters the picture
    // without a call to the render system.
    int overlayValue = 0;
    rs_->addOverlay([&](Painter& p) { p.fillRect({0, 0, 10.0f + overlayValue, 10}, kBlue); });
    frames(1);
    EXPECT_TRUE(rs_->frameChanged()) << "the first frame";
    // The changes add up, so their order matters. The texture must be refilled while the sprite is
    // still active, because new pixels in a hidden sprite would not change the picture.
    const std::function<void()> changes[] = {
        [&] { sr.gameObject().setPosition({0.5f, 0, 0}); },
        [&] { sr.color = {1, 1, 1, 0.5f}; },
        [&] { tex->fill(kGreen); },  // the same texture with new pixels
        [&] { overlayValue = 5; },
        [&] { sr.gameObject().setActive(false); },
        [&] { rs_->setDrawScale(0.5f); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        // A frame with nothing changed comes before each change, so a true result afterwards is
        // due to that change and not left over from the last one.
        frames(1);
        EXPECT_FALSE(rs_->frameChanged()) << "nothing changed before change " << i;
        changes[i]();
        frames(1);
        EXPECT_TRUE(rs_->frameChanged()) << "change " << i;
    }
    frames(1);
    EXPECT_FALSE(rs_->frameChanged());
    EXPECT_TRUE(near(at(540, 960), kBack)) << "a skipped frame still reads as the picture on show";
    // Nothing has changed since the last frame, so only the direct call can account for a new
    // drawing.
    rs_->render(eng());
    EXPECT_TRUE(rs_->frameChanged()) << "an explicit render always draws";
}

TEST(RenderWithoutSystem, RenderersAndParticlesNeedNoRenderSystem) {
    // A bare engine instead of the fixture, since the fixture's constructor adds a render system.
    // Adding, running, deactivating and destroying the renderer must all work without one.
    Engine eng;
    auto& go = eng.scene().createObject("lonely");
    go.addComponent<SpriteRenderer>().sprite = Sprite::whole(solid(kRed));
    eng.runFrames(2);
    go.setActive(false);
    eng.scene().destroyImmediate(go);
    EXPECT_EQ(RenderSystem::get(), nullptr);
}
