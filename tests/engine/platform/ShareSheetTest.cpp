/*
 * Checks that share() puts the text on the clipboard, words its notice by whether a picture file
 * exists, and logs one line a share.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/platform/ShareSheet.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

class ShareSheet : public testsupport::EngineTest {
protected:
    testsupport::ScratchDir dir_{"share"};
    engine::ShareSheet& sheet_ = engine::ShareSheet::instance();
};

}  // namespace

TEST_F(ShareSheet, TextGoesToTheClipboardAndTheNoticeNamesThePicture) {
    const std::string picture = (dir_ / "Vantrel.png").string();
    // The temporary stream closes at the end of this statement, so the file is on disk before
    // share() looks for it.
    std::ofstream(picture) << "png";
    // Moves the clock on, so that a deadline not counted from the current time fails below.
    frames(30);
    const double now = eng().time().time;
    const std::string text = "Only 1 in 100 persons can get score 40 \xF0\x9F\x90\xA6";

    sheet_.share(text, picture);
    EXPECT_EQ(sheet_.clipboardText(), text);
    EXPECT_EQ(sheet_.notice(), "Copied to the clipboard; picture saved as " + picture);
    EXPECT_DOUBLE_EQ(sheet_.noticeUntil(), now + 2.5);
    EXPECT_EQ(logs().lines().size(), 1u);
}

TEST_F(ShareSheet, WithoutAPictureTheNoticeSaysSo) {
    sheet_.share("first", (dir_ / "missing.png").string());
    // An empty path and a path to no file both count as no picture.
    sheet_.share("second", "");
    EXPECT_EQ(sheet_.clipboardText(), "second");
    EXPECT_EQ(sheet_.notice(), "Copied to the clipboard; no picture was saved");
    EXPECT_EQ(logs().lines().size(), 2u) << "one line a share";
}
