/*
 * Checks the log's exact text, the seeded random source, the JSON preferences store and the choice
 * of data folder. The log is one instance for the process, so a capture and an opened file both
 * receive the lines. The random tests run two generators side by side and must make the same draws
 * in the same order on both. The preferences tests use real files in a scratch folder and read
 * them back as raw bytes or through a second store. The data folder test changes environment
 * variables for the whole process.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/platform/DataDir.h"
#include "engine/platform/Prefs.h"
#include "tests/support/ScratchDir.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
using TempDir = testsupport::ScratchDir;
// A file that cannot be opened reads as an empty string, so existence has to be checked separately
// where it matters.
std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace

TEST(LogLines, ExactTextToCaptureAndFile) {
    TempDir tmp;
    const auto file = tmp.path / "run.log";
    LogCapture cap;
    ASSERT_TRUE(Log::instance().openFile(file.string()));
    log("Death: 1");
    logError("Rebuild Road Error: x");
    // Closed before the file is read back, so that buffered text has reached it.
    Log::instance().closeFile();
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{"Death: 1", "Rebuild Road Error: x"}));
    EXPECT_EQ(slurp(file), "Death: 1\nRebuild Road Error: x\n");
}

TEST(RandomSource, RangeBoundsAndSeeding) {
    Random r;
    r.seed(7);
    std::set<int> seen;
    // With 2000 draws over four values each should turn up, and the fixed seed makes the outcome
    // the same on each run.
    for (int i = 0; i < 2000; ++i) {
        const int v = r.range(0, 4);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 4);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 4u);
    // An empty or reversed range returns its first argument. The upper end is excluded, so the
    // last of these calls has INT32_MIN as its only possible result.
    EXPECT_EQ(r.range(3, 3), 3);
    EXPECT_EQ(r.range(5, 2), 5);
    EXPECT_EQ(r.range(INT32_MIN, INT32_MIN + 1), INT32_MIN);
    Random a, b;
    a.seed(99);
    b.seed(99);
    for (int i = 0; i < 50; ++i) ASSERT_EQ(a.range(0, 1000), b.range(0, 1000));
}

// A stream put back by seed and draw count goes on exactly as the original does, whatever mix of
// draws came before: the count is of the generator's own numbers, not of calls.
TEST(RandomSource, RestoredFromSeedAndDrawCountGoesOnAsTheOriginal) {
    struct Case {
        const char* name;
        std::function<void(Random&)> before;
    } cases[] = {
        {"nothing", [](Random&) {}},
        {"small ranges", [](Random& r) { for (int i = 0; i < 300; ++i) r.range(0, 6); }},
        {"floats", [](Random& r) { for (int i = 0; i < 300; ++i) r.rangeF(-1.0f, 1.0f); }},
        // Wide spans: where a draw could take a second number from the generator.
        {"wide spans", [](Random& r) { for (int i = 0; i < 3000; ++i) r.range(INT32_MIN, INT32_MAX - i); }},
        {"empty ranges draw nothing", [](Random& r) { for (int i = 0; i < 50; ++i) r.range(4, 4), r.rangeF(1, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Random original;
        original.seed(2024);
        c.before(original);
        Random restored;
        restored.restore(original.seedValue(), original.draws());
        EXPECT_EQ(restored.draws(), original.draws());
        for (int i = 0; i < 200; ++i) {
            // The two streams must make the same kinds of draw in the same order, since one extra
            // number taken on either side would shift all that follow.
            ASSERT_EQ(restored.range(0, 1000), original.range(0, 1000));
            ASSERT_EQ(restored.rangeF(0, 1), original.rangeF(0, 1));
            // The widest span an int range can have: INT32_MAX - INT32_MIN is 2^32 - 1, which does
            // not fit an int.
            ASSERT_EQ(restored.range(INT32_MIN, INT32_MAX), original.range(INT32_MIN, INT32_MAX));
        }
        EXPECT_EQ(restored.draws(), original.draws());
    }
    Random fresh;
    EXPECT_EQ(fresh.seedValue(), Random::kDefaultSeed);
    EXPECT_EQ(fresh.draws(), 0u);
    // Draws once first, so that the count has something to reset.
    fresh.range(0, 2);
    fresh.seed(5);
    EXPECT_EQ(fresh.draws(), 0u) << "seeding starts the count again";
}

class PrefsStore : public ::testing::Test {
protected:
    TempDir tmp;
    fs::path file() const { return tmp.path / "prefs.json"; }
};

TEST_F(PrefsStore, DefaultsWriteThroughAndReload) {
    Prefs p;
    p.open(file());
    // Reading a missing key returns the given default and stores nothing: "Sound" is read here but
    // is absent from the JSON compared below.
    EXPECT_EQ(p.getInt("BestScore", 0), 0);
    EXPECT_EQ(p.getInt("Sound", 1), 1);
    EXPECT_EQ(p.getString("PlayerName", "Pixel"), "Pixel");
    p.setInt("BestScore", 15);
    p.setString("PlayerName", "Ana");
    EXPECT_TRUE(fs::exists(file()));
    EXPECT_FALSE(fs::exists(tmp.path / "prefs.json.tmp"));
    auto j = nlohmann::json::parse(slurp(file()));
    EXPECT_EQ(j, (nlohmann::json{{"BestScore", 15}, {"PlayerName", "Ana"}}));
    // Opened while the first store is still alive, so the values must have been written when they
    // were set and not when the store closes.
    Prefs q;
    q.open(file());
    EXPECT_EQ(q.getInt("BestScore", 0), 15);
    EXPECT_EQ(q.getString("PlayerName"), "Ana");
    EXPECT_EQ(q.getInt("PlayerName", 3), 3) << "a value of the other kind reads as the default";
}

TEST_F(PrefsStore, CorruptFileIsMovedAsideNotOverwritten) {
    // Three kinds of damage: JSON cut short, valid JSON that is not an object, and bytes that are
    // not JSON text at all.
    for (const std::string bad : {"{\"BestScore\": 1", "[1,2]", "\xff\xfe garbage"}) {
        { std::ofstream(file()) << bad; }
        LogCapture cap;
        Prefs p;
        p.open(file());
        EXPECT_EQ(p.getInt("BestScore", 0), 0) << bad;
        EXPECT_EQ(cap.lines().size(), 1u);
        EXPECT_FALSE(fs::exists(file()));
        ASSERT_TRUE(fs::exists(tmp.path / "prefs.json.corrupt"));
        EXPECT_EQ(slurp(tmp.path / "prefs.json.corrupt"), bad) << "the player's bytes are kept";
        // Saving again after the move must leave the set-aside copy as it was.
        p.setInt("BestScore", 2);
        EXPECT_EQ(slurp(tmp.path / "prefs.json.corrupt"), bad);
        // Both files go, so that the next round's existence checks cannot pass on leftovers.
        fs::remove(tmp.path / "prefs.json.corrupt");
        fs::remove(file());
    }
}

TEST(DataFolder, XdgHomeAndOverride) {
    DataDir d;
    EXPECT_THROW(d.resolve(), std::logic_error) << "no name, no folder shared by every application";
    d.setFolderName("some-app");
    ::setenv("XDG_DATA_HOME", "/tmp/xdg-vantrel", 1);
    EXPECT_EQ(d.resolve(), fs::path("/tmp/xdg-vantrel/some-app"));
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "/tmp/home-vantrel", 1);
    // Without XDG_DATA_HOME the path falls back to .local/share under HOME.
    EXPECT_EQ(d.resolve(), fs::path("/tmp/home-vantrel/.local/share/some-app"));
    TempDir tmp;
    // Neither level of this path has been made by the test, so path() has to create both.
    d.setOverride(tmp.path / "deep" / "data");
    EXPECT_TRUE(fs::is_directory(d.path())) << "created on demand";
}
