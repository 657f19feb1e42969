/*
 * Exercises a set of helpers group by group: text, random numbers, list copies, time stamps, files
 * and the object tree. The file and object tests run in the engine fixture, which supplies the
 * scene, the log and the frames to step; the others call the helpers directly. Input files are
 * written byte for byte into a scratch folder, so each test fixes exactly what gets decoded. The
 * time test changes the time zone of the whole process and restores it before its last checks.
 */
#include <array>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/codec/Image.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "src/util/UtilsZindle.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;
using vantrel::UtilsZindle;

namespace {

struct ScratchDir : testsupport::ScratchDir {
    ScratchDir() : testsupport::ScratchDir("utils") {}
    // Binary mode keeps the bytes unchanged. The stream is a temporary that closes at the end of
    // its statement, so the content is complete before the path is handed out.
    std::string file(const std::string& name, const std::vector<unsigned char>& bytes) const {
        const fs::path p = path / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }
};

std::vector<unsigned char> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

// Text without a dot comes back whole, and a dot in first place leaves an empty string.
TEST(UtilsZindleText, RemoveExtensionCutsAtTheLastDotAnywhere) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"avatar.png", "avatar"},
        {"cache/avatar.big.jpg", "cache/avatar.big"},
        {"no-dot-at-all", "no-dot-at-all"},
        {"data.d/readme", "data"},  // the dot of the folder counts
        {".hidden", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UtilsZindle::removeExtension(c.in), c.out) << c.in;
}

// The search is for the letters "http" at any position and is case-sensitive; it does not check
// the form of an address.
TEST(UtilsZindleText, IsUrlNeedsLowercaseHttpSomewhere) {
    struct Case {
        std::optional<std::string> in;
        bool expected;
    } cases[] = {
        {"http://example.org/a.png", true},
        {"https://example.org", true},
        {"see http in the middle", true},
        {"HTTP://EXAMPLE.ORG", false},
        {"ftp://example.org", false},
        {"", false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UtilsZindle::isURL(c.in), c.expected) << c.in.value_or("<absent>");
        // The pointer form must agree with the optional one; an absent value is passed to it as
        // null.
        EXPECT_EQ(UtilsZindle::isURL(c.in ? &*c.in : nullptr), c.expected) << c.in.value_or("<absent>");
    }
}

TEST(UtilsZindleText, Md5SumIsLowercaseHexOfTheUtf8Bytes) {
    EXPECT_EQ(UtilsZindle::Md5Sum(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(UtilsZindle::Md5Sum("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
    // Digests with leading zero bytes keep their zeros.
    EXPECT_EQ(UtilsZindle::Md5Sum("jk8ssl"), "0000000018e6137ac2caab16074784a6");
    // The two bytes of the é count as input like any others; 16 digest bytes at two digits each
    // give 32.
    EXPECT_EQ(UtilsZindle::Md5Sum("h\xC3\xA9llo").size(), 32u);
}

TEST(UtilsZindleRandom, UpperBoundIsExcludedAndEqualBoundsGiveTheMinimum) {
    EXPECT_EQ(UtilsZindle::Random(3, 3), 3);
    bool seen[4] = {};
    // If the four values are equally likely, 2000 draws practically cannot miss one, so the check
    // after the loop does not depend on luck.
    for (int i = 0; i < 2000; ++i) {
        const int v = UtilsZindle::Random(0, 4);
        // These two stop the test at once, because a value outside 0 to 3 would write past the end
        // of seen.
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 4);
        seen[v] = true;
    }
    for (bool s : seen) EXPECT_TRUE(s) << "every value below the bound comes up";
}

TEST(UtilsZindleLists, CopiesAreShallowAndAbsentStaysAbsent) {
    auto shared = std::make_shared<int>(7);
    const std::array<std::shared_ptr<int>, 2> arr{shared, nullptr};
    const auto list = UtilsZindle::ArrayToList(arr);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], shared) << "same element, not a copy of what it points at";

    std::optional<std::vector<std::shared_ptr<int>>> some = list;
    auto copy = UtilsZindle::CloneArray(some);
    ASSERT_TRUE(copy);
    // Growing the copy must leave the source at two elements, though both lists share what their
    // pointers refer to.
    copy->push_back(shared);
    EXPECT_EQ(some->size(), 2u) << "a new list";
    EXPECT_EQ((*copy)[0], shared);

    // An absent input gives an absent result, not an empty list, whether it comes as an empty
    // optional or a null pointer.
    EXPECT_FALSE(UtilsZindle::CloneArray(std::optional<std::vector<int>>{}));
    EXPECT_FALSE(UtilsZindle::CloneArray(static_cast<const std::vector<int>*>(nullptr)));
    EXPECT_FALSE(UtilsZindle::CloneArray(std::optional<std::array<int, 3>>{}));
}

TEST(UtilsZindleTime, TimeStampsBecomeLocalDateAndTime) {
    const char* old = std::getenv("TZ");
    // The value is copied at once, because a later setenv may invalidate the pointer that getenv
    // returned.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    // A null argument removes the variable, so a zone that was unset is restored as unset and not
    // as empty text. The tzset call makes the C library take up the change.
    auto setTz = [](const char* tz) {
        if (tz) ::setenv("TZ", tz, 1);
        else ::unsetenv("TZ");
        ::tzset();
    };

    setTz("UTC0");
    // 86400 seconds are one full day, so this is midnight on 2 January plus a quarter second.
    auto t = UtilsZindle::UnixTimeStampToDateTime(86400.25);
    EXPECT_EQ(t.year, 1970);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 2);
    EXPECT_EQ(t.hour, 0);
    EXPECT_DOUBLE_EQ(t.fraction, 0.25);

    // POSIX writes zones west-positive: "XYZ-2" is two hours ahead of UTC.
    setTz("XYZ-2");
    // Half a second before the epoch rounds down to second -1 with a fraction of +0.5. That is
    // 23:59:59 UTC on 31 December 1969, and two hours ahead it reads 01:59:59 on 1 January 1970.
    t = UtilsZindle::UnixTimeStampToDateTime(-0.5);
    EXPECT_EQ(t.year, 1970);
    EXPECT_EQ(t.hour, 1);
    EXPECT_EQ(t.minute, 59);
    EXPECT_EQ(t.second, 59);
    EXPECT_DOUBLE_EQ(t.fraction, 0.5);

    setTz(saved ? saved->c_str() : nullptr);
    EXPECT_THROW(UtilsZindle::UnixTimeStampToDateTime(std::nan("")), std::out_of_range);

    // The clock is read twice and may tick in between, so a difference of one second is accepted.
    const auto now = static_cast<long long>(std::time(nullptr));
    EXPECT_LE(std::llabs(UtilsZindle::getUnixTimeNow() - now), 1);
}

class UtilsZindleFiles : public testsupport::EngineTest {
protected:
    ScratchDir dir_;
};

TEST_F(UtilsZindleFiles, LoadPngGivesNothingForAMissingFileAndDecodesPngAndJpeg) {
    EXPECT_EQ(UtilsZindle::LoadPNG((dir_.path / "absent.png").string()), nullptr);
    EXPECT_FALSE(fs::exists(dir_.path / "absent.png")) << "a lookup creates nothing";

    engine::Texture art(6, 4);
    art.fill(engine::Color(1, 0, 0, 1));
    // One blue pixel in the corner opposite the one checked below keeps the picture from being a
    // single colour.
    art.setPixel(0, 0, engine::Color(0, 0, 1, 1));
    const std::string png = dir_.file("a.png", engine::codec::encodePng(art));
    const std::string jpg = dir_.file("b.jpg", engine::codec::encodeJpeg(art, 95));

    for (const std::string& path : {png, jpg}) {
        const engine::TexturePtr tex = UtilsZindle::LoadPNG(path);
        ASSERT_NE(tex, nullptr) << path;
        EXPECT_EQ(tex->width(), 6) << path;
        EXPECT_EQ(tex->height(), 4) << path;
        // The threshold stays below full red because JPEG does not keep colours exactly.
        EXPECT_GT(tex->getPixel(5, 3).r, 0.8f) << path;
    }
}

TEST_F(UtilsZindleFiles, LoadPngOfBytesThatDoNotDecodeIsAnEmpty2x2AndUnreadableThrows) {
    // Bytes that cannot be decoded still give a texture, so a caller cannot detect a bad picture
    // by testing for null.
    const engine::TexturePtr tex = UtilsZindle::LoadPNG(dir_.file("junk.png", bytesOf("not a picture")));
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->width(), 2);
    EXPECT_EQ(tex->height(), 2);
    EXPECT_EQ(tex->format(), engine::Texture::Format::RGBA32);

    // A file that is there but whose read fails (the kernel refuses reads of page 0).
    EXPECT_THROW(UtilsZindle::LoadPNG("/proc/self/mem"), std::runtime_error);
}

TEST_F(UtilsZindleFiles, GetSpriteCoversTheTextureAtAHundredPixelsAUnit) {
    auto tex = std::make_shared<engine::Texture>(256, 128);
    const engine::Sprite s = UtilsZindle::GetSprite(tex);
    EXPECT_EQ(s.texture, tex);
    EXPECT_EQ(s.rect, (engine::Rect{0, 0, 256, 128}));
    EXPECT_EQ(s.pivot, engine::Vec2(0.5f, 0.5f));
    // 256 pixels at 100 to the unit make 2.56 units, and 128 make 1.28.
    EXPECT_FLOAT_EQ(s.worldSize().x, 2.56f);
    EXPECT_FLOAT_EQ(s.worldSize().y, 1.28f);
}

TEST_F(UtilsZindleFiles, LoadJsonFromFileReadsUtf8AndUtf16AndLogsOneLineOnFailure) {
    const std::string text = "{\"name\":\"Caf\xC3\xA9 \xF0\x9F\x90\xA6\"}";  // é and a bird (a surrogate pair)
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    // Both start with the byte order mark that tells the reader which half of each unit comes
    // first.
    std::vector<unsigned char> le{0xFF, 0xFE}, be{0xFE, 0xFF};
    const char16_t u16[] = u"{\"name\":\"Caf\u00e9 \U0001F426\"}";
    // Each UTF-16 unit is split by hand, so the result does not depend on the machine's byte
    // order: é is E9 00 in le and 00 E9 in be. The bird takes two units, D83D and DC26. The loop
    // ends at the literal's closing zero.
    for (const char16_t* c = u16; *c; ++c) {
        le.insert(le.end(), {static_cast<unsigned char>(*c & 0xFF), static_cast<unsigned char>(*c >> 8)});
        be.insert(be.end(), {static_cast<unsigned char>(*c >> 8), static_cast<unsigned char>(*c & 0xFF)});
    }
    // The UTF-8 mark must be dropped on reading, since the result is compared with the text
    // without it.
    std::vector<unsigned char> bom{0xEF, 0xBB, 0xBF};
    bom.insert(bom.end(), text.begin(), text.end());
    const Case cases[] = {{"plain.json", bytesOf(text)}, {"bom.json", bom}, {"le.json", le}, {"be.json", be}};
    for (const auto& c : cases) {
        const auto got = UtilsZindle::LoadJsonFromFile(dir_.file(c.name, c.bytes));
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(*got, text) << c.name;
    }
    // Good reads log nothing, so the two lines counted at the end come from the failed reads.
    EXPECT_TRUE(logs().lines().empty());

    // Unpaired surrogates and a dangling odd byte read as replacement characters.
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* text;
    } broken[] = {
        {"high.json", {0xFF, 0xFE, 0x00, 0xD8, 'A', 0, 'B'}, "\xEF\xBF\xBD" "A\xEF\xBF\xBD"},
        {"low.json", {0xFF, 0xFE, 0x00, 0xDC, 'A', 0}, "\xEF\xBF\xBD" "A"},
        {"last-high.json", {0xFE, 0xFF, 0, 'A', 0xD8, 0x3D}, "A\xEF\xBF\xBD"},
        {"two-high.json", {0xFF, 0xFE, 0x3D, 0xD8, 0x3D, 0xD8, 0x26, 0xDC}, "\xEF\xBF\xBD" "\xF0\x9F\x90\xA6"},
    };
    // EF BF BD is the replacement character in UTF-8. In high.json the lone D800 becomes one, A
    // survives, and the single byte left over becomes another. In two-high.json the first D83D is
    // replaced because a second high half follows it; that second one still pairs with DC26 to
    // form the bird.
    for (const auto& b : broken) {
        const auto got = UtilsZindle::LoadJsonFromFile(dir_.file(b.name, b.bytes));
        ASSERT_TRUE(got) << b.name;
        EXPECT_EQ(*got, b.text) << b.name;
    }

    const std::string missing = (dir_.path / "missing.json").string();
    EXPECT_FALSE(UtilsZindle::LoadJsonFromFile(missing));
    EXPECT_FALSE(UtilsZindle::LoadJsonFromFile(dir_.path.string())) << "a folder is no file";
    ASSERT_EQ(logs().lines().size(), 2u);
    EXPECT_EQ(logs().lines()[0], "Read Json File Error: Could not find file '" + missing + "'.");
    EXPECT_EQ(logs().countPrefix("Read Json File Error: "), 2u);
}

class UtilsZindleHierarchy : public testsupport::EngineTest {};

TEST_F(UtilsZindleHierarchy, AddChildCopiesFarRightAtScaleOneUnderAScaledParent) {
    auto& parent = scene().createObject("Holder");
    // Holder and prefab each get a scale and a turn of their own, so the checks below fail if the
    // copy keeps the prefab's values.
    parent.setPosition({10, 5, 0});
    parent.setLocalScale({2, 3, 1});
    parent.setLocalRotation(30);
    auto& prefab = scene().createObject("Chunk");
    prefab.setLocalScale({0.5f, 0.5f, 0.5f});
    prefab.setLocalRotation(45);
    // The child shows that the copy takes the whole subtree, which the child count of 1 confirms.
    scene().createObject("Tile", &prefab);

    engine::GameObject& copy = UtilsZindle::AddChild(&parent, prefab);
    EXPECT_NE(&copy, &prefab);
    EXPECT_EQ(copy.parent(), &parent);
    EXPECT_EQ(copy.name(), "Chunk");
    EXPECT_EQ(copy.childCount(), 1u);
    EXPECT_EQ(copy.localScale(), engine::Vec3(1, 1, 1));
    const engine::Vec3 p = copy.position();
    EXPECT_NEAR(p.x, 1200, 1e-3);
    EXPECT_NEAR(p.y, 0, 1e-3);
    EXPECT_NEAR(copy.rotation(), 0, 1e-4);
    EXPECT_EQ(prefab.parent(), nullptr) << "the original stays where it was";
}

TEST_F(UtilsZindleHierarchy, RemoveAllChildrenInstantOrAtTheEndOfTheFrame) {
    auto& holder = scene().createObject("Holder");
    // These references turn false once their object is destroyed, so they can be tested after the
    // children are gone.
    std::vector<engine::Ref<engine::GameObject>> kids;
    for (const char* n : {"a", "b", "c"}) kids.emplace_back(&scene().createObject(n, &holder));

    UtilsZindle::RemoveAllChildren(&holder, true);
    EXPECT_EQ(holder.childCount(), 0u);
    for (auto& k : kids) EXPECT_FALSE(k);

    kids.clear();
    for (const char* n : {"d", "e"}) kids.emplace_back(&scene().createObject(n, &holder));
    bool seenDuringFrame = false;
    eng().addFrameHook([&](engine::Engine&) {
        // A frame that finds the holder already empty must leave the recorded result alone.
        if (holder.childCount() == 0) return;
        UtilsZindle::RemoveAllChildren(&holder, false);
        // Removal without the instant flag switches the children off but leaves them attached, so
        // the count is still two here. The first reference is tested before it is followed.
        seenDuringFrame = holder.childCount() == 2 && kids[0] && !kids[0]->activeSelf() && !kids[1]->activeSelf();
    });
    frames(1);
    EXPECT_TRUE(seenDuringFrame) << "deactivated at once, still there for the rest of the frame";
    EXPECT_EQ(holder.childCount(), 0u);
    for (auto& k : kids) EXPECT_FALSE(k) << "gone at the end of the frame";

    // Absent, destroyed and childless parents are fine.
    UtilsZindle::RemoveAllChildren(nullptr, true);
    UtilsZindle::RemoveAllChildren(&holder, false);
    auto& doomed = scene().createObject("Doomed");
    scene().createObject("kid", &doomed);
    scene().destroyImmediate(doomed);
    UtilsZindle::RemoveAllChildren(&doomed, true);  // still in memory until the frame ends
    // Activating a destroyed object must neither fail nor bring it back, as the last check
    // confirms.
    UtilsZindle::setActive(&doomed, true);
    UtilsZindle::setActive(nullptr, true);
    EXPECT_FALSE(doomed.alive());
}
