// Runs the real executable the way a player or CI would.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/RunExe.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {
using testsupport::runExe;
}  // namespace

// The test only names the data folder and never creates it, so finding it afterwards shows that
// the run made it.
TEST(CommandLine, HeadlessRunExitsZeroAndMakesDataFolder) {
    const testsupport::ScratchDir scratch("cli");
    const auto dir = scratch / "data";
    const auto r = runExe("--headless --frames 30 --seed 4 --data-dir " + dir.string());
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(fs::is_directory(dir));
}

TEST(CommandLine, HelpAndVersion) {
    const auto h = runExe("--help");
    EXPECT_EQ(h.code, 0);
    for (const char* opt : {"--headless", "--frames", "--seed", "--data-dir", "--log"})
        EXPECT_NE(h.out.find(opt), std::string::npos) << opt;
    const auto v = runExe("--version");
    EXPECT_EQ(v.code, 0);
    EXPECT_NE(v.out.find("vantrel"), std::string::npos);
}

// The cases cover an unknown option, a negative count, a word in place of a number, and an option
// whose value is missing. Counting newlines holds the output to a single finished line.
TEST(CommandLine, BadOptionsAreOneLineAndExitTwo) {
    for (const char* args : {"--bogus", "--headless --frames -3", "--headless --frames ten", "--seed"}) {
        const auto r = runExe(args);
        EXPECT_EQ(r.code, 2) << args << ": " << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << args << ": " << r.out;
    }
}

// Bad numbers fail in different ways. 1000000001 and 18446744073709551616 are each one past the
// end of their range, and the 23-digit count does not fit in 64 bits at all. -1 must not wrap
// round to the largest seed, and 1e3 and 0x10 are refused although other notations would read them
// as numbers.
TEST(CommandLine, NumbersOutOfRangeAreRefusedWithTheRangeInWords) {
    struct Case {
        const char* args;
        const char* range;
    } cases[] = {
        {"--frames 99999999999999999999999", "--frames takes a whole number from 0 to 1000000000 (one billion)"},
        {"--frames 1000000001", "--frames takes a whole number from 0 to 1000000000 (one billion)"},
        {"--frames abc", "--frames takes a whole number from 0 to 1000000000 (one billion)"},
        {"--frames 1e3", "--frames takes a whole number from 0 to 1000000000 (one billion)"},
        {"--seed -1", "--seed takes a whole number from 0 to 18446744073709551615 (2 to the 64th, less one)"},
        {"--seed 18446744073709551616", "--seed takes a whole number from 0 to 18446744073709551615"},
        {"--seed 0x10", "--seed takes a whole number from 0 to 18446744073709551615"},
    };
    for (const auto& c : cases) {
        const auto r = runExe(std::string("--headless --no-render ") + c.args);
        EXPECT_EQ(r.code, 2) << c.args << ": " << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << c.args << ": " << r.out;
        // This is a substring match, so the last two cases can leave out the words in brackets
        // that follow the bound.
        EXPECT_NE(r.out.find(c.range), std::string::npos) << c.args << ": " << r.out;
        // The largest double written out in full has 309 digits, so a message quoting it as the
        // bound could not stay under 200 characters.
        EXPECT_LT(r.out.size(), 200u) << "no 309-digit bound";
    }
    // The ends of each range are accepted.
    const testsupport::ScratchDir dir("cli-range");
    // 18446744073709551615 is the largest unsigned 64-bit value, so the seed has to be parsed
    // without passing through a signed type. Zero frames is a valid run too and exits with 0.
    for (const char* args : {"--frames 0", "--frames 2 --seed 18446744073709551615", "--frames 2 --seed 0"}) {
        const auto r = runExe(std::string("--headless --no-render --data-dir ") + dir.str() + " " + args);
        EXPECT_EQ(r.code, 0) << args << ": " << r.out;
    }
}

TEST(CommandLine, LogFileGetsTheLines) {
    const testsupport::ScratchDir dir("cli");
    const auto logFile = dir / "out.log";
    const auto r = runExe("--headless --frames 5 --data-dir " + dir.str() + " --log " + logFile.string());
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(fs::exists(logFile));
}

// --assets moves every asset, the UI's font too: a tree without fonts is missed as that tree's.
TEST(CommandLine, AssetsFolderHoldsTheFontToo) {
    const testsupport::ScratchDir dir("assets");
    // The copy is recursive so that the subfolders come along, and it leaves the real assets
    // untouched when the fonts are removed below.
    fs::copy(VANTREL_ASSET_DIR, dir / "assets", fs::copy_options::recursive);
    fs::remove_all(dir / "assets" / "fonts");
    const auto r = runExe("--headless --frames 3 --data-dir " + (dir / "data").string() + " --assets " +
                          (dir / "assets").string());
    // A missing font does not stop the run: the exit code stays 0 and the log names the full path
    // under the given folder, which shows where the game looked.
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("UI font could not be loaded from " + (dir / "assets" / "fonts" / "DejaVuSans.ttf").string()),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Missing art"), std::string::npos) << "the rest is found in the same tree: " << r.out;
}
