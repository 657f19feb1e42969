#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/ui/Graphic.h"
#include "src/automation/AutoPlayer.h"
#include "src/core/TagDefine.h"
#include "src/game/ColorMark.h"
#include "src/road/Road.h"
#include "src/ui/ColorAssistSwitch.h"
#include "tests/support/GameFixture.h"

using namespace vantrel;
using testsupport::GameTest;

namespace {

// The shape a player must see for each road colour.
std::string shapeOf(RoadType c) {
    switch (c) {
        case RoadType::Blue: return "sprites/mark_square.png";
        case RoadType::Green: return "sprites/mark_circle.png";
        case RoadType::Red: return "sprites/mark_triangle.png";
        case RoadType::Orange: return "sprites/mark_diamond.png";
        default: return "";
    }
}

std::string shown(const ColorMark& m) { return m.sprite.texture->name; }
bool lit(const ColorMark& m) { return m.gameObject().activeInHierarchy(); }

}  // namespace

class ColorAssist : public GameTest {
protected:
    // The colour a renderer actually shows, read back through the colour table.
    std::optional<RoadType> colourOf(const engine::Color& tint) {
        const auto& table = flow().roadColor;
        for (size_t i = 0; i < table.size(); ++i)
            if (table[i] == tint) return static_cast<RoadType>(i);
        return std::nullopt;
    }

    // Lets the bot play until the bird takes a pickup; true when it did within the bound. The
    // check runs after the very frame of the pickup, so a mark a frame late shows here.
    bool playUntilAPickup() {
        eng().addFrameHook([this](engine::Engine& e) { bot_.beforeFrame(e); });
        for (int i = 0; i < 4000; ++i) {
            frames(1);
            ColorPlayer* p = GameContainer::player.tryGet();
            if (p && p->Status == PlayerStatus::Play && p->CurrentRoadColor() != RoadType::Blue) return true;
        }
        return false;
    }

    struct Seen {
        int colourChanges = 0, safe = 0, hazards = 0, pickups = 0;
    };
    // Every visible safe tile shows the bird's colour's shape, every hazard tile and pickup the
    // shape of the colour it is painted in, and the bird's badge its own.
    void checkEveryMark(Seen& seen) {
        const RoadType now = player().CurrentRoadColor();
        for (auto& chunk : flow().roadHolder->children()) {
            Road* road = chunk->getComponent<Road>();
            ASSERT_NE(road, nullptr);
            for (auto& tile : road->roadElement) {
                if (!tile->gameObject().activeInHierarchy()) continue;
                const std::string where = tile->gameObject().path();
                ASSERT_TRUE(tile->mark) << where;
                ASSERT_TRUE(lit(*tile->mark)) << where;
                if (tile->gameObject().tag() == TagDefine::Spike) {
                    const auto own = colourOf(tile->roadEleRenderer->color);
                    ASSERT_TRUE(own.has_value()) << where;
                    EXPECT_NE(*own, now) << where;
                    EXPECT_EQ(shown(*tile->mark), shapeOf(*own)) << where;
                    ++seen.hazards;
                } else {
                    EXPECT_EQ(shown(*tile->mark), shapeOf(now)) << where;
                    ++seen.safe;
                }
            }
            for (auto& item : road->colorItems) {
                if (!item->gameObject().activeInHierarchy()) continue;
                const auto own = colourOf(item->itemRender->color);
                ASSERT_TRUE(own.has_value());
                ASSERT_TRUE(lit(*item->mark)) << item->gameObject().path();
                EXPECT_EQ(shown(*item->mark), shapeOf(*own)) << item->gameObject().path();
                ++seen.pickups;
            }
        }
        ASSERT_TRUE(player().mark);
        EXPECT_TRUE(lit(*player().mark));
        EXPECT_EQ(shown(*player().mark), shapeOf(now)) << "the bird's badge";
    }

    std::vector<engine::GameObject*> marks() {
        std::vector<engine::GameObject*> out;
        scene().forEachObject([&](engine::GameObject& o) {
            if (o.name() == "Mark") out.push_back(&o);
        });
        return out;
    }

    void setAssistStored(int value) { engine::Prefs::instance().setInt(TagDefine::ColorAssist, value); }
    ColorAssistSwitch& assistSwitch() { return *scene().findObjectOfType<ColorAssistSwitch>(); }
    std::string assistIcon() { return object("assistBtn").getComponent<engine::Image>()->sprite.texture->name; }

    AutoPlayer bot_;
};

TEST_F(ColorAssist, OnEveryMarkShowsItsOwnersColourThroughPickups) {
    frames(1);
    click("assistBtn");
    EXPECT_EQ(engine::Prefs::instance().getInt(TagDefine::ColorAssist), 1);
    EXPECT_EQ(assistIcon(), "sprites/icon_assist_on.png");
    // After every frame of play, the pickups' frames included: a mark that lags its owner's
    // colour by one frame fails here.
    Seen seen;
    eng().addFrameHook([this](engine::Engine& e) { bot_.beforeFrame(e); });
    RoadType last = RoadType::Blue;
    for (int i = 0; i < 6000 && (seen.colourChanges < 3 || seen.pickups == 0); ++i) {
        frames(1);
        ColorPlayer* p = GameContainer::player.tryGet();
        if (!p || !p->started()) continue;
        if (p->CurrentRoadColor() != last) ++seen.colourChanges;
        last = p->CurrentRoadColor();
        checkEveryMark(seen);
        if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
    EXPECT_GE(seen.colourChanges, 3);
    EXPECT_GT(seen.safe, 0);
    EXPECT_GT(seen.hazards, 0);
    EXPECT_GT(seen.pickups, 0);
    // Spikes are hazards without a colour: nothing to mark.
    scene().forEachObject([](engine::GameObject& o) {
        if (o.name() == "Spike") {
            EXPECT_EQ(o.childCount(), 0u);
        }
    });

    // Black carries no mark, and the mark comes back with the next colour.
    RoadElement& tile = *flow().roadHolder->child(0)->getComponent<Road>()->roadElement[0];
    tile.SetRoadElementType(RoadType::Black);
    EXPECT_FALSE(tile.mark->gameObject().activeSelf());
    tile.SetRoadElementType(RoadType::Green);
    EXPECT_TRUE(tile.mark->gameObject().activeSelf());
    EXPECT_EQ(shown(*tile.mark), shapeOf(RoadType::Green));
}

TEST_F(ColorAssist, OffNoMarkIsActiveThroughARun) {
    frames(1);
    EXPECT_EQ(assistIcon(), "sprites/icon_assist_off.png");
    ASSERT_TRUE(playUntilAPickup());
    const auto all = marks();
    EXPECT_GT(all.size(), 20u) << "tiles, pickups and the bird carry a mark object";
    for (auto* m : all) EXPECT_FALSE(m->activeSelf()) << m->path();
    EXPECT_EQ(engine::Prefs::instance().getInt(TagDefine::ColorAssist, -5), 0);
}

TEST_F(ColorAssist, StoredValueAppliesAtSceneStartAndOnlyOneMeansOn) {
    struct Case {
        std::optional<int> stored;
        int applied;
    };
    for (const Case c : {Case{std::nullopt, 0}, Case{0, 0}, Case{1, 1}, Case{7, 0}, Case{-1, 0}}) {
        if (c.stored) setAssistStored(*c.stored);
        else engine::Prefs::instance().deleteKey(TagDefine::ColorAssist);
        eng().loadScene(kGameSceneName);
        frames(1);
        const std::string what = c.stored ? std::to_string(*c.stored) : "absent";
        EXPECT_EQ(assistSwitch().assistOn, c.applied) << what;
        EXPECT_EQ(ColorMark::assistOn(), c.applied == 1) << what;
        EXPECT_EQ(engine::Prefs::instance().getInt(TagDefine::ColorAssist), c.applied) << what;
        EXPECT_EQ(player().mark->gameObject().activeSelf(), c.applied == 1) << what;
    }
}

TEST_F(ColorAssist, SwitchSurvivesARetryAndARestart) {
    const auto file = data_ / "prefs.json";
    engine::Prefs::instance().open(file);
    frames(1);
    click("assistBtn");
    startRun();
    frames(30);
    eng().loadScene(kGameSceneName);  // as the retry does
    frames(1);
    EXPECT_EQ(assistIcon(), "sprites/icon_assist_on.png") << "after a retry";
    EXPECT_TRUE(lit(*player().mark));

    // A new process, which starts with the flag off: it is read back from the file into a
    // fresh engine.
    ColorMark::applyAssist(false, scene());
    engine_->scene().unload();
    engine_.reset();
    engine::Prefs::instance().open(file);
    engine_ = testsupport::gameEngine(false);
    frames(1);
    EXPECT_EQ(assistIcon(), "sprites/icon_assist_on.png") << "after a restart";
    for (auto* m : marks()) {
        if (m->parent()->activeInHierarchy() && m->parent()->getComponent<RoadElement>()) {
            EXPECT_TRUE(m->activeSelf()) << m->path();
        }
    }
    assistSwitch().onAssistBtn();  // (the fixture's click hook belongs to the old engine)
    EXPECT_EQ(engine::Prefs::instance().getInt(TagDefine::ColorAssist), 0);
    for (auto* m : marks()) EXPECT_FALSE(m->activeSelf()) << m->path();
    engine::Prefs::instance().openInMemory();
}
