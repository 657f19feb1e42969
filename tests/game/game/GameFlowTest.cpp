// The run from the title to a death, through the real scene and the player's input path.
#include <filesystem>

#include <gtest/gtest.h>

#include "engine/physics/BoxCollider2D.h"
#include "engine/ui/Graphic.h"
#include "src/ads/GoogleBanner.h"
#include "src/core/TagDefine.h"
#include "src/road/Road.h"
#include "src/ui/DeathPanel.h"
#include "src/ui/ScreenshotNow.h"
#include "src/ui/TitleMenuPanel.h"
#include "tests/support/GameFixture.h"

using namespace vantrel;
using testsupport::GameTest;

namespace {
// Puts a hazard right where the bird is, so the next physics step kills it.
void dropSpikeOnPlayer(engine::Scene& scene, ColorPlayer& p) {
    // The position is read once, at the call, so the spike does not follow the bird. Callers must
    // run frames afterwards for the collision to be handled.
    auto& spike = scene.createObject("TestSpike");
    spike.setTag(TagDefine::Spike);
    spike.setPosition(p.gameObject().position());
    spike.addComponent<engine::BoxCollider2D>().setSize({0.5f, 0.5f});
}
}  // namespace

class GameFlow : public GameTest {};

TEST_F(GameFlow, ReadyOnLoadThenTapStartsTheRun) {
    frames(1);
    EXPECT_EQ(player().Status, PlayerStatus::Ready);
    EXPECT_EQ(player().currentRoadColor, RoadType::Blue);
    EXPECT_FALSE(flow().scoreTxt->gameObject().activeSelf()) << "no score on the title";
    EXPECT_EQ(flow().scoreTxt->text, "0");
    EXPECT_EQ(StateMachine::Instance().Count(), 1);
    EXPECT_EQ(StateMachine::Instance().CurrentState(), &TitleMenuPanel::Instance());
    EXPECT_TRUE(flow().menuMusic->isPlaying());
    EXPECT_EQ(eng().time().targetFrameRate, 60);

    // The start position is kept so that the same value can show both that the title holds the
    // bird still and that the run moves it.
    const float x0 = player().gameObject().position().x;
    // Below the road, clear of the title's buttons.
    atNextFrame([](engine::Engine& e) { vantrel::tapAt(e, {540, 700}); });
    frames(30);
    EXPECT_EQ(player().Status, PlayerStatus::Ready) << "a tap on the title does nothing by itself";
    EXPECT_NEAR(player().gameObject().position().x, x0, 1e-3);

    click("taptoplay");
    EXPECT_EQ(capture_.count("StartGame"), 1u);
    EXPECT_EQ(player().Status, PlayerStatus::Play);
    EXPECT_EQ(StateMachine::Instance().Count(), 0);
    EXPECT_FALSE(TitleMenuPanel::Instance().guiMain->activeSelf());
    EXPECT_TRUE(flow().scoreTxt->gameObject().activeSelf());
    EXPECT_TRUE(flow().bgMusic->isPlaying());
    EXPECT_TRUE(flow().menuMusic->isPaused());
    frames(30);
    EXPECT_GT(player().gameObject().position().x, x0 + 2.0f) << "the bird runs at its speed";
}

TEST_F(GameFlow, FirstPointCountsFromThePlayersStartNotTheRunsStart) {
    // At 60 frames a second this is about 3.3 s of waiting, long enough to tell the player's own
    // start from the moment play begins.
    frames(200);  // more than three seconds on the title
    click("taptoplay");
    EXPECT_EQ(flow().score, 0) << "play begins with the next frame";
    frames(1);
    // The first frame of play already counts: the player has waited more than a second.
    EXPECT_EQ(flow().score, 1);
    EXPECT_EQ(flow().scoreTxt->text, "1");
    // Points come 60 frames apart: 1 on the first frame of play, still 1 on frame 60, and 2 on
    // frame 61.
    frames(59);
    EXPECT_EQ(flow().score, 1);
    frames(1);
    EXPECT_EQ(flow().score, 2);
}

TEST_F(GameFlow, DeathStoresBestScoreLogsAndPushesTheGameOverPanel) {
    // The best score is stored before the scene is loaded, so the new scene starts with 12 on
    // record and the 15 set below has to beat it.
    engine::Prefs::instance().setInt(TagDefine::BestScore, 12);
    eng().loadScene(kGameSceneName);
    startRun();
    frames(10);
    flow().score = 15;
    dropSpikeOnPlayer(scene(), player());
    frames(2);
    EXPECT_TRUE(player().isDead);
    EXPECT_EQ(player().Status, PlayerStatus::Death);
    EXPECT_EQ(capture_.count("Death"), 1u);
    // The counter is read after the death, so the logged number already includes this one.
    EXPECT_EQ(capture_.count("Death: " + std::to_string(GameContainer::deathCount)), 1u);
    EXPECT_EQ(engine::Prefs::instance().getInt(TagDefine::BestScore), 15);
    EXPECT_EQ(flow().BestScore, 15);
    EXPECT_FALSE(flow().bgMusic->isPlaying());
    EXPECT_EQ(StateMachine::Instance().CurrentState(), &DeathPanel::Instance());
    EXPECT_TRUE(DeathPanel::Instance().guiMain->activeSelf());
    EXPECT_TRUE(GoogleBanner::Instance()->bannerViewTop) << "the top banner is made at the first death";
    EXPECT_NE(scene().find("AdBannerTop"), nullptr);
    EXPECT_TRUE(flow().scoreTxt->gameObject().activeSelf()) << "the score stays visible at death";
    // The knock-back: thrown up and back, spinning.
    const auto v = player().rigid->velocity();
    EXPECT_LT(v.x, 0);
    EXPECT_FALSE(player().rigid->freezeRotation());
}

// This fixture draws nothing (as --no-render): a capture would be a black picture.
TEST_F(GameFlow, WithoutDrawingTheDeathCaptureIsSkippedWithOneLine) {
    startRun();
    frames(5);
    dropSpikeOnPlayer(scene(), player());
    bool markerShown = false;
    for (int i = 0; i < 150; ++i) {
        frames(1);
        // The flag gathers the marker's state over all 150 frames, because a marker shown for a
        // single frame would be missed by a look at the end.
        markerShown |= ScreenshotNow::Instance().rectT->gameObject().activeSelf();
    }
    EXPECT_TRUE(player().isDead);
    EXPECT_EQ(capture_.count("Capture skipped: nothing is drawn in this run"), 1u);
    EXPECT_FALSE(std::filesystem::exists(data_ / "Vantrel.png"));
    EXPECT_FALSE(markerShown);
}

TEST_F(GameFlow, BestScoreRules) {
    // stored -1: nothing stored yet. A run that reaches the best stores it, even a first run of 0.
    struct Case {
        // Each row is the stored best, the run's score and the best expected afterwards. A run of
        // 15 replaces 12, a run of 7 leaves 12 alone, and an equal 12 changes nothing visible.
        int stored, run, expected;
    } cases[] = {{-1, 0, 0}, {-1, 4, 4}, {0, 0, 0}, {12, 15, 15}, {12, 7, 12}, {12, 12, 12}};
    for (const auto& c : cases) {
        auto& prefs = engine::Prefs::instance();
        // The stored values are wiped before each row so that the best of one row cannot carry
        // over into the next, such as the 4 of the second row into the third.
        prefs.deleteAll();
        if (c.stored >= 0) prefs.setInt(TagDefine::BestScore, c.stored);
        flow().ResetValue();
        flow().score = c.run;
        flow().CheckBestScore();
        EXPECT_TRUE(prefs.hasKey(TagDefine::BestScore)) << c.stored << "/" << c.run;
        EXPECT_EQ(prefs.getInt(TagDefine::BestScore, -1), c.expected) << c.stored << "/" << c.run;
        EXPECT_EQ(flow().BestScore, c.expected) << c.stored << "/" << c.run;
    }
}

TEST_F(GameFlow, SoundSwitchSetsAllThreeVolumes) {
    frames(1);
    struct Case {
        int status;
        float volume;
    } cases[] = {{-1, 0}, {1, 1}, {0, 1}, {7, 1}};
    for (const auto& c : cases) {
        flow().CheckSound(c.status);
        EXPECT_EQ(flow().menuMusic->volume(), c.volume) << c.status;
        EXPECT_EQ(flow().bgMusic->volume(), c.volume) << c.status;
        EXPECT_EQ(player().soundPlayer->volume(), c.volume) << c.status;
    }
}

TEST_F(GameFlow, RepaintSkipsAForeignChildAndLogsIt) {
    frames(1);
    engine::GameObject& holder = *flow().roadHolder;
    // The foreign object joins the holder after the scene's own chunks, so it is the last child.
    // The loop below relies on that when it stops one short of the end.
    scene().createObject("NotAChunk", &holder);
    // The colour is changed before the repaint, which is then expected to bring the road's tiles
    // to the bird's colour.
    player().CurrentRoadColor(RoadType::Red);
    capture_.clear();
    flow().ReBuildRoadColor();
    EXPECT_EQ(capture_.countPrefix("Rebuild Road Error: "), 1u);
    // Entry 2 of the palette is the one that goes with RoadType::Red.
    const engine::Color red = flow().roadColor[2];
    for (size_t i = 0; i + 1 < holder.childCount(); ++i) {
        Road* road = holder.child(i)->getComponent<Road>();
        ASSERT_NE(road, nullptr);
        for (auto& tile : road->roadElement) {
            // Spikes are left out of the check, since the repaint is not required to give them the
            // road's colour.
            if (tile->gameObject().tag() != TagDefine::Spike) {
                EXPECT_EQ(tile->roadEleRenderer->color, red);
            }
        }
    }
}

TEST_F(GameFlow, RetryRebuildsTheSceneAndKeepsTheDeathCount) {
    frames(1);
    // The chunk positions are noted before any run, and the lists are compared exactly later. A
    // chunk missing, added or out of order would fail as surely as a shifted one.
    std::vector<float> roadX;
    for (auto& c : flow().roadHolder->children()) roadX.push_back(c->position().x);
    const int slots = generator().numRoadOnStage;
    // The count belongs to the class and is not reset with the scene, so it may already be above
    // zero here. The test therefore checks the growth from this value.
    const int before = GameContainer::deathCount;
    // Three rounds show that nothing piles up from one retry to the next.
    for (int i = 1; i <= 3; ++i) {
        startRun();
        frames(20);
        dropSpikeOnPlayer(scene(), player());
        frames(2);
        ASSERT_TRUE(player().isDead);
        EXPECT_EQ(capture_.count("Death: " + std::to_string(before + i)), 1u);
        generator().ResetGame();
        // The rebuilt scene is looked at only after a frame has run. From here on player(), flow()
        // and generator() are asked again instead of keeping references from before the reset.
        frames(1);
        EXPECT_EQ(player().Status, PlayerStatus::Ready);
        EXPECT_EQ(generator().numRoadOnStage, slots);
        std::vector<float> now;
        for (auto& c : flow().roadHolder->children()) now.push_back(c->position().x);
        EXPECT_EQ(now, roadX) << "the road of the scene comes back exactly";
    }
    EXPECT_EQ(GameContainer::deathCount, before + 3);
}
