/*
 * Shares a line of text and checks what lands on the clipboard and what the notice says. Each test
 * points the data directory at its own scratch folder, so a picture is found there just when the
 * test has written one. The notice is a label on an object that starts inactive; stepping frames
 * shows when it is hidden again.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/platform/DataDir.h"
#include "engine/platform/ShareSheet.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Graphic.h"
#include "src/ui/NativeShare.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;
using vantrel::NativeShare;

namespace {

class NativeShareTest : public testsupport::EngineTest {
protected:
    NativeShareTest() {
        engine::DataDir::instance().setOverride(dir_.path);
        share_ = &scene().createObject("NativeShare").addComponent<NativeShare>();
        auto& toastObj = scene().createObject("Toast");
        toast_ = &toastObj.addComponent<engine::Text>();
        toastObj.setActive(false);
        share_->toast = engine::Ref<engine::Text>(toast_);
    }
    ~NativeShareTest() override {
        // The directory setting is shared by the whole process and outlives this fixture. It is
        // lifted here, before the member folder is destroyed, so the next test does not inherit
        // its path.
        engine::DataDir::instance().setOverride(std::nullopt);
    }
    bool toastShown() const { return toast_->gameObject().activeSelf(); }

    testsupport::ScratchDir dir_{"nshare"};
    NativeShare* share_ = nullptr;
    engine::Text* toast_ = nullptr;
};

}  // namespace

TEST_F(NativeShareTest, SharesTheDeathPictureAndShowsTheNoticeForTwoAndAHalfSeconds) {
    const std::string picture = (dir_ / "Vantrel.png").string();
    std::ofstream(picture) << "png";
    frames(10);
    share_->ShareScreenshotWithText("Only 1 in 100 persons can get score 40");

    EXPECT_EQ(engine::ShareSheet::instance().clipboardText(), "Only 1 in 100 persons can get score 40");
    EXPECT_TRUE(toastShown());
    EXPECT_EQ(toast_->text, "Copied to the clipboard; picture saved as " + picture);

    // At 60 frames a second the two steps end at 145 and 155 frames, 2.42 s and 2.58 s, one on
    // each side of the limit.
    frames(145);  // about 2.42 s
    EXPECT_TRUE(toastShown());
    frames(10);
    EXPECT_FALSE(toastShown()) << "hidden once 2.5 s of game time have passed";
}

TEST_F(NativeShareTest, GameTimeDrivesTheToastAndATogglelessShareStillCopies) {
    frames(1);
    share_->ShareScreenshotWithText("first");
    EXPECT_EQ(toast_->text, "Copied to the clipboard; no picture was saved");
    eng().time().timeScale = 0;
    frames(300);
    EXPECT_TRUE(toastShown()) << "a stopped clock keeps it up";
    eng().time().timeScale = 1;
    frames(160);
    EXPECT_FALSE(toastShown());

    // An empty label reference must skip the notice without stopping the copy.
    share_->toast.reset();
    share_->ShareScreenshotWithText("no label");
    frames(1);
    EXPECT_EQ(engine::ShareSheet::instance().clipboardText(), "no label");
}
