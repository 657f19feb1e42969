// The game-over panel, the avatar store, the death capture, sharing, rating and the tuning
// panel, through the real scene and the player's input path.
#include <cmath>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/codec/Image.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/platform/DataDir.h"
#include "engine/platform/ShareSheet.h"
#include "engine/platform/UrlOpener.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "src/ads/GoogleBanner.h"
#include "src/core/TagDefine.h"
#include "src/online/HighscoreDeathPanel.h"
#include "src/ui/DeathPanel.h"
#include "src/ui/ScreenshotNow.h"
#include "src/ui/StorePanel.h"
#include "src/ui/TitleMenuPanel.h"
#include "tests/support/GameFixture.h"

using namespace vantrel;
namespace fs = std::filesystem;

namespace {

// Plays runs through the game's own start, death and button presses. The tests count time in
// frames, and the counts fit sixtieths of a second: 120 frames are the two seconds before the
// buttons appear, 3 frames the 0.05 s before the capture.
class AroundTheRun : public testsupport::GameTest {
protected:
    // Drawing is on because several tests read pixels back, from the screen or from the saved
    // capture.
    AroundTheRun() : GameTest(/*render=*/true) {}

    void runAndDie(int score) {
        startRun();
        frames(5);
        // Sets the score directly instead of earning it, and has to do so before the death, when
        // the panel takes it over.
        flow().score = score;
        die();
    }
    DeathPanel& panel() { return DeathPanel::Instance(); }
    // Every second death covers the panel with an interstitial, which takes every press until
    // it is closed; under it, the top five covers the card until closed.
    void retry() {
        // The order follows what lies on top: the interstitial, then the top five, then the retry
        // button beneath. The buttons must already be up, so callers let more than two seconds
        // pass after the death.
        if (scene().find("AdInterstitial")) click("AdClose");
        click("HighscoreDeathPanel/bgBtn");
        click("retryBtn");
    }
    const fs::path& dir_ = data_.path;
};

}  // namespace

TEST(RarityLine, ThresholdsOfTheBestScore) {
    struct Case {
        int best, index;
    } cases[] = {{-1, -1}, {0, 0}, {9, 0}, {10, 1}, {39, 1}, {40, 2}, {99, 2}, {100, 3}, {399, 3}, {400, 4}, {999, 4}, {1000, 5}};
    for (const auto& c : cases) EXPECT_EQ(DeathPanel::achievementIndex(c.best), c.index) << c.best;
}

TEST(CaptureArea, RoundsHalfToEvenAndCentres) {
    // The second argument is the centre of the area: x is 540 - 300 / 2 = 390 and y is 960 - 200 /
    // 2 = 860.
    const auto a = ScreenshotNow::captureArea({390, 860, 300, 200}, {540, 960});
    EXPECT_EQ(a.x, 390);
    EXPECT_EQ(a.y, 860);
    EXPECT_EQ(a.width, 300);
    EXPECT_EQ(a.height, 200);
    // Both sizes end in a half and go to the even neighbour, 10.5 down to 10 and 11.5 up to 12.
    // Plain rounding upwards would give 11 for the first.
    EXPECT_EQ(ScreenshotNow::captureArea({0, 0, 10.5f, 11.5f}, {100, 100}).width, 10);
    EXPECT_EQ(ScreenshotNow::captureArea({0, 0, 10.5f, 11.5f}, {100, 100}).height, 12);
    // The rectangle's own x of 0 plays no part; the result is 540 - 150.
    EXPECT_EQ(ScreenshotNow::captureArea({0, 0, 301, 200}, {540, 960}).x, 390) << "301 / 2 cuts to 150";
}

TEST_F(AroundTheRun, DeathShowsBestScoreAndLineThenButtonsAfterTwoSeconds) {
    // Saved before the scene is loaded, so the run starts with a best score of 39, one short of
    // the next line.
    engine::Prefs::instance().setInt(TagDefine::BestScore, 39);
    eng().loadScene(kGameSceneName);
    runAndDie(41);
    EXPECT_EQ(panel().highScoreLbl->text, "Best Score: 41");
    // The line follows the new best score: 41 lies in 40 to 99, which is index 2, while the old 39
    // would give 1.
    EXPECT_EQ(panel().achiveLbl->text, TagDefine::AchivementTitle[2]);
    EXPECT_EQ(capture_.count("Score: 41"), 1u);
    EXPECT_FALSE(panel().buttonGroup->activeInHierarchy());
    // The scene's find passes over hidden objects, so a null result here means the button is not
    // shown.
    EXPECT_EQ(scene().find("retryBtn"), nullptr) << "no retry before two seconds";
    // About 1.92 s, still short of the two seconds; the 5 frames further down carry it past them.
    frames(115);
    EXPECT_FALSE(panel().buttonGroup->activeInHierarchy());
    EXPECT_FALSE(HighscoreDeathPanel::Instance().guiMain->activeSelf());
    frames(5);
    EXPECT_TRUE(panel().buttonGroup->activeInHierarchy());
    EXPECT_TRUE(HighscoreDeathPanel::Instance().guiMain->activeSelf());
    // The line pulses towards the second road colour.
    const engine::Color c = panel().achiveLbl->color;
    // The constant is the label's dark tone before pulsing; any other colour shows that the pulse
    // has begun.
    EXPECT_NE(c, engine::Color(0.13f, 0.15f, 0.25f, 1));
}

TEST_F(AroundTheRun, EverySecondDeathAsksForAnInterstitialAndRetryKeepsTheCount) {
    // An interstitial is used up by being shown and not requested again until a show finds it
    // missing: that death is stepped back, so the one after it asks again.
    GameContainer::deathCount = 1;
    frames(1);  // the first interstitial is asked for at start
    // From a count of 1, the first death makes 2 and uses up the waiting interstitial. The second
    // makes 3, which is odd. The third makes 4, finds none, asks for one and steps back to 3. The
    // fourth makes 4 again and shows it.
    struct Death {
        int count;        // the count when the game-over panel is done
        bool shown;       // the interstitial covers the panel
        size_t requests;  // new interstitials asked for
    } expected[] = {{2, true, 0}, {3, false, 0}, {3, false, 1}, {4, true, 0}};
    for (const Death& e : expected) {
        // Clears the log for each death, so the requests counted below belong to this one alone.
        capture_.clear();
        runAndDie(3);
        frames(125);
        // The count is static and survives the scene reload of a retry, which is what lets it
        // build up over the four runs.
        EXPECT_EQ(GameContainer::deathCount, e.count);
        EXPECT_EQ(scene().find("AdInterstitial") != nullptr, e.shown) << "count " << e.count;
        EXPECT_EQ(capture_.count("Init Banner Popup"), e.requests) << "count " << e.count;
        retry();
        frames(1);
        EXPECT_EQ(player().Status, PlayerStatus::Ready);
        EXPECT_TRUE(TitleMenuPanel::Instance().guiMain->activeSelf()) << "retry brings back the title";
        // The title must be the current state as well as visible, or the next run could not be
        // started from it.
        EXPECT_EQ(StateMachine::Instance().CurrentState(), &TitleMenuPanel::Instance());
    }
}

TEST_F(AroundTheRun, CaptureWritesTheMarkedAreaAtEachDeath) {
    runAndDie(2);
    engine::GameObject& marker = ScreenshotNow::Instance().rectT->gameObject();
    EXPECT_FALSE(fs::exists(dir_ / "Vantrel.png")) << "the capture waits 0.05 s";
    frames(3);
    ASSERT_TRUE(fs::exists(dir_ / "Vantrel.png"));
    EXPECT_TRUE(marker.activeSelf()) << "the marker is part of the capture";
    std::ifstream f(dir_ / "Vantrel.png", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto img = engine::codec::decodeImage(bytes);
    ASSERT_TRUE(img) << img.error;
    const engine::Rect r = ScreenshotNow::Instance().rectT->worldRect();
    // Uses the same half-to-even rounding as captureArea, so the expected size agrees even when
    // the marker's rectangle ends in a half.
    EXPECT_EQ(img.texture->width(), static_cast<int>(std::nearbyint(r.w)));
    EXPECT_EQ(img.texture->height(), static_cast<int>(std::nearbyint(r.h)));
    // The frame's border is drawn in the first road colour along the capture's edge.
    const engine::Color edge = img.texture->getPixel(img.texture->width() / 2, 3);
    const engine::Color blue = flow().roadColor[0];
    EXPECT_NEAR(edge.r, blue.r, 0.05f);
    EXPECT_NEAR(edge.b, blue.b, 0.05f);
    frames(115);
    EXPECT_FALSE(marker.activeSelf()) << "hidden again 1.9 s after the write";
    // Brings the total since the death to 128 frames, past the two seconds after which the retry
    // button can be clicked.
    frames(10);
    retry();
    // The old picture is removed, so a file found after the second death must have been written by
    // it.
    fs::remove(dir_ / "Vantrel.png");
    runAndDie(2);
    frames(5);
    EXPECT_TRUE(fs::exists(dir_ / "Vantrel.png")) << "written again at the next death";
}

// The run's score stays up at death: its digits must clear the card and the capture marker, or
// the shared picture carries a cut numeral.
TEST_F(AroundTheRun, TheScoreNumeralClearsTheCardAndTheMarker) {
    runAndDie(88);
    frames(130);
    // What comes up over the card (an even death's interstitial, the top five) is closed first.
    if (scene().find("AdInterstitial")) click("AdClose");
    click("HighscoreDeathPanel/bgBtn");
    const auto* render = engine::RenderSystem::get();
    auto rectOf = [](engine::GameObject& o) { return o.getComponent<engine::RectTransform>()->worldRect(); };
    // Walks the direct children because the marker is hidden again by this time, and the scene's
    // find would not see its parts. A missing child throws, which fails the test with the name.
    auto childNamed = [](engine::GameObject& parent, const std::string& name) -> engine::GameObject& {
        for (size_t i = 0; i < parent.childCount(); ++i)
            if (parent.child(i)->name() == name) return *parent.child(i);
        throw std::runtime_error("no child " + name);
    };
    const engine::Rect score = rectOf(flow().scoreTxt->gameObject());
    int lowestInk = -1;  // rows count up from the bottom of the frame
    // Scans upwards from the bottom of the score's rectangle and stops after the first row that
    // holds ink, so the result is the lowest drawn pixel and not the edge of the text box, which
    // may have empty space below the digits.
    for (int y = static_cast<int>(score.y); y < static_cast<int>(score.y + score.h) && lowestInk < 0; ++y)
        for (int x = static_cast<int>(score.x); x < static_cast<int>(score.x + score.w); ++x) {
            const engine::Color c = render->pixelAt(x, y);
            // Low red together with low blue picks out dark ink, such as 0.13, 0.15, 0.25, against
            // lighter colours.
            if (c.r < 0.3f && c.b < 0.4f) {
                lowestInk = y;
                break;
            }
        }
    // Without this check a numeral that was never drawn would leave -1 and give misleading
    // failures below.
    ASSERT_GE(lowestInk, 0) << "the numeral is drawn";
    engine::GameObject& marker = ScreenshotNow::Instance().rectT->gameObject();
    const engine::Rect frame = rectOf(marker);
    const engine::Rect bar = rectOf(childNamed(marker, "Top"));
    const engine::Rect card = rectOf(childNamed(*panel().guiMain, "Card"));
    // Rows count upwards, so y plus height is the top edge, and the lowest ink must lie above it.
    EXPECT_GT(static_cast<float>(lowestInk), frame.y + frame.h);
    EXPECT_GT(static_cast<float>(lowestInk), bar.y + bar.h) << "clear of the marker's top bar";
    EXPECT_GT(static_cast<float>(lowestInk), card.y + card.h) << "clear of the card";
}

// A data folder that cannot be made (a file stands where it would go): the capture fails, and
// its marker must not stay over the buttons.
TEST_F(AroundTheRun, ACaptureThatCannotBeWrittenStillHidesItsMarker) {
    std::ofstream(dir_ / "taken") << "a file, not a folder";
    // Set before the death because the capture writes its file shortly afterwards. A folder cannot
    // be made beneath a plain file, so the write is bound to fail.
    engine::DataDir::instance().setOverride(dir_ / "taken" / "data");
    runAndDie(2);
    engine::GameObject& marker = ScreenshotNow::Instance().rectT->gameObject();
    // Drops what the run and the death logged, so the error counted below is the one from the
    // capture.
    capture_.clear();
    frames(3);
    EXPECT_FALSE(marker.activeSelf());
    EXPECT_EQ(capture_.countPrefix("Error: "), 1u) << "the failure is logged once";
    // Runs past the time at which a successful capture would hide its marker and the buttons
    // appear, to show that the failure upsets neither.
    frames(125);
    EXPECT_FALSE(marker.activeSelf());
    EXPECT_TRUE(panel().buttonGroup->activeSelf()) << "the buttons come as usual";
}

TEST_F(AroundTheRun, ShareCopiesTheLineOnScreenAndRateOpensTheStorePage) {
    std::vector<std::vector<std::string>> launched;
    // Takes the place of the real launcher, so no program is started. It holds a reference to the
    // local list, so it must be removed before the test returns.
    engine::setUrlLauncher([&](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return true;
    });
    runAndDie(12);
    frames(125);
    if (scene().find("AdInterstitial")) click("AdClose");
    // A text that no score produces: finding it on the clipboard shows that sharing reads the
    // label itself and does not work the line out again.
    panel().achiveLbl->text = "what the label shows now";
    click("HighscoreDeathPanel/bgBtn");  // the top five covers the card until closed
    click("shareBtn");
    EXPECT_EQ(engine::ShareSheet::instance().clipboardText(), "what the label shows now");
    EXPECT_TRUE(scene().find("ShareNotice") != nullptr) << "a short notice names the saved picture";
    // Leaves an empty log, so the single line expected below is the one about the store address.
    capture_.clear();
    click("rateBtn");
    EXPECT_TRUE(launched.empty()) << "a market address has no handler on the desktop";
    EXPECT_EQ(capture_.lines().size(), 1u);
    EXPECT_NE(capture_.lines()[0].find("market://details?id="), std::string::npos);
    engine::setUrlLauncher(nullptr);
}

class Store : public testsupport::GameTest {
protected:
    StorePanel& store() { return StorePanel::Instance(); }
    // The first child of an avatar button is its lock cover, active for as long as the avatar
    // cannot be chosen.
    bool locked(size_t i) { return store().avaBtns[i]->gameObject().child(0)->activeSelf(); }
    // The best score is saved before the load because the new scene starts from the saved value;
    // the single frame lets the title come up before its button is clicked.
    void openWithBest(int best) {
        engine::Prefs::instance().setInt(TagDefine::BestScore, best);
        eng().loadScene(kGameSceneName);
        frames(1);
        click("profileBtn");
    }
};

// The number unlocked is 1 + best / 15 in whole numbers: 14 gives 1, 15 gives 2 and 45 gives 4.
// The first avatar is open even at a best score of 0.
TEST_F(Store, UnlocksEveryFifteenPointsOfBestScore) {
    struct Case {
        int best, unlocked;
    } cases[] = {{0, 1}, {14, 1}, {15, 2}, {29, 2}, {30, 3}, {45, 4}};
    for (const auto& c : cases) {
        openWithBest(c.best);
        // At most 4 are open in this table, so 8 buttons leave locked ones to check in every case.
        ASSERT_GE(store().avaBtns.size(), 8u);
        for (size_t i = 0; i < store().avaBtns.size(); ++i) {
            EXPECT_EQ(locked(i), static_cast<int>(i) >= c.unlocked) << "best " << c.best << " button " << i;
            if (locked(i)) {
                // A locked avatar is tinted plain black, so only its outline shows.
                EXPECT_EQ(store().avaBtns[i]->gameObject().getComponent<engine::Image>()->color, engine::Color(0, 0, 0, 1));
            }
        }
    }
}

TEST_F(Store, ChoiceAppliesAtOnceAndSurvivesRetry) {
    openWithBest(20);
    const engine::TexturePtr before = player().birdBack->sprite.texture;
    // The buttons are named by their index. With a best score of 20 only 0 and 1 are open, so this
    // press must change neither the bird nor the saved choice.
    click("2");  // locked at 20: needs 30
    EXPECT_EQ(player().birdBack->sprite.texture, before);
    EXPECT_FALSE(engine::Prefs::instance().hasKey(TagDefine::Avatar));
    click("1");
    EXPECT_EQ(player().birdBack->sprite.texture, store().avaBacks[1].texture);
    EXPECT_EQ(player().birdFront->sprite.texture, store().avaFronts[1].texture);
    EXPECT_EQ(engine::Prefs::instance().getInt(TagDefine::Avatar), 1);
    click("backBtn");
    // Leaving the store takes its state off the stack, and the title's is the one left.
    EXPECT_EQ(StateMachine::Instance().Count(), 1);
    EXPECT_TRUE(TitleMenuPanel::Instance().guiMain->activeSelf());
    eng().loadScene(kGameSceneName);  // as a retry does
    frames(1);
    EXPECT_EQ(player().birdBack->sprite.texture, StorePanel::Instance().avaBacks[1].texture);
}

TEST_F(Store, ChoiceSurvivesARestart) {
    const fs::path file = data_ / "prefs.json";
    // Moves the preferences from memory to a file before anything is saved, so both the best score
    // and the chosen avatar reach the disk.
    engine::Prefs::instance().open(file);
    openWithBest(15);
    click("1");
    // A new process: the store is read back from the file and the engine built anew.
    engine_->scene().unload();
    // The old engine goes before the preferences are reopened and the new one is made, so the
    // choice can reach the new scene only through the file.
    engine_.reset();
    engine::Prefs::instance().open(file);
    engine_ = testsupport::gameEngine(false);
    frames(1);
    // Instance() is asked again because the store panel of the first engine is gone with its
    // scene.
    EXPECT_EQ(player().birdBack->sprite.texture, StorePanel::Instance().avaBacks[1].texture);
    // The preferences are shared by the process; this detaches them from the file in this test's
    // folder.
    engine::Prefs::instance().openInMemory();
}

TEST_F(AroundTheRun, TuningPanelShowsOnF2AndSetsTheRunSpeed) {
    frames(1);
    engine::GameObject* tuning = scene().find("TestConfig");
    ASSERT_NE(tuning, nullptr);
    EXPECT_EQ(scene().find("TuningPanel"), nullptr) << "hidden in the shipped game";
    // Press and release fall in separate frames, so the game sees the key held down for one of
    // them.
    atNextFrame([](engine::Engine& e) { e.input().pressKey(engine::Key::F2); });
    atNextFrame([](engine::Engine& e) { e.input().releaseKey(engine::Key::F2); });
    ASSERT_NE(scene().find("TuningPanel"), nullptr);
    auto* speed = scene().find("SpeedIn")->getComponent<engine::InputField>();
    click("SpeedIn");
    // Eight presses, one a frame, leave the field empty if it holds up to eight characters; what
    // remained would show up beside 12.5 in the check below.
    for (int i = 0; i < 8; ++i) atNextFrame([](engine::Engine& e) { e.input().pressKey(engine::Key::Backspace); e.input().releaseKey(engine::Key::Backspace); });
    atNextFrame([](engine::Engine& e) { e.input().typeText("12.5"); });
    // Enter commits the text, after which the typed value must have reached the player's speed.
    atNextFrame([](engine::Engine& e) { e.input().pressKey(engine::Key::Enter); e.input().releaseKey(engine::Key::Enter); });
    EXPECT_EQ(speed->text(), "12.5");
    EXPECT_FLOAT_EQ(player().speed, 12.5f);
    click("TimeScaleIn");
    // One press is enough for this field, which shows a single character.
    atNextFrame([](engine::Engine& e) { e.input().pressKey(engine::Key::Backspace); e.input().releaseKey(engine::Key::Backspace); });
    atNextFrame([](engine::Engine& e) { e.input().typeText("0"); });
    atNextFrame([](engine::Engine& e) { e.input().pressKey(engine::Key::Enter); e.input().releaseKey(engine::Key::Enter); });
    EXPECT_EQ(eng().time().timeScale, 0.0f) << "the third field is bound too";
    // A scale of 0 stands still, so normal speed is restored before the next frame is run.
    eng().time().timeScale = 1;

    // What the designer sees: the field drawn over the game, the typed speed in ink inside it.
    frames(1);
    const auto* render = engine::RenderSystem::get();
    const engine::Rect box = scene().find("SpeedIn")->getComponent<engine::RectTransform>()->worldRect();
    // Three pixels in from the corner lies on the field's light background, clear of the digits.
    const engine::Color corner = render->pixelAt(static_cast<int>(box.x) + 3, static_cast<int>(box.y) + 3);
    EXPECT_NEAR(corner.r, 0.92f, 0.02f);
    EXPECT_NEAR(corner.b, 0.97f, 0.02f);
    int ink = 0;
    for (int y = static_cast<int>(box.y); y < static_cast<int>(box.y + box.h); ++y)
        for (int x = static_cast<int>(box.x); x < static_cast<int>(box.x + box.w); ++x)
            ink += render->pixelAt(x, y).r < 0.3f;
    EXPECT_GT(ink, 200) << "the digits of 12.5";
}
