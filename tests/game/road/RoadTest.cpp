/*
 * Runs road chunks and their generator inside the game scene and checks where each chunk hangs,
 * its colours, tags and pickups. A chunk is parked under the generator's pool object, laid under
 * the road holder, or waiting in the reserve, so its parent tells its state. Tests set the score,
 * colours or parents by hand, call one method directly and read the result. A frame has to run
 * first, since the road is lined up and measured by then.
 */
#include <set>

#include <gtest/gtest.h>

#include "engine/physics/BoxCollider2D.h"
#include "src/core/TagDefine.h"
#include "src/road/Road.h"
#include "tests/support/GameFixture.h"

using namespace vantrel;
using testsupport::GameTest;

namespace {
// Builds the other side of a trigger contact for tests that call onTriggerEnter2D themselves, with
// no physics step. The scene owns the object, so the returned references outlive this function.
engine::Collision2D named(engine::Scene& scene, const std::string& name, const std::string& tag = "Untagged") {
    auto& o = scene.createObject(name);
    o.setTag(tag);
    auto& box = o.addComponent<engine::BoxCollider2D>();
    o.setActive(false);
    return {engine::Ref<engine::GameObject>(&o), engine::Ref<engine::Component>(&box)};
}

// Looks at direct children only and gives null when none has the component, so callers assert
// before using the result.
template <class Kind>
Kind* firstOf(engine::GameObject& holder) {
    for (auto& c : holder.children())
        if (auto* k = c->getComponent<Kind>()) return k;
    return nullptr;
}
}  // namespace

class Chunks : public GameTest {
protected:
    // A chunk of the given kind moved onto the road (taken from the pool or the reserve).
    template <class Kind>
    Kind& onRoad() {
        frames(1);
        // The pool is searched before the reserve, which is found as the parent of the first
        // template.
        for (auto* holder : {generator().roadGenerator.get(), generator().RoadTemplates.front()->parent()}) {
            for (size_t i = 0; i < holder->childCount(); ++i)
                if (auto* k = holder->child(i)->template getComponent<Kind>()) {
                    // Moving the chunk changes the holder's child list in the middle of the loop,
                    // which is harmless only because the function returns right after.
                    k->gameObject().setParent(flow().roadHolder.get());
                    k->gameObject().setActive(true);
                    frames(1);
                    return *k;
                }
        }
        // Catches a template that hangs somewhere other than the two holders searched above.
        for (auto& t : generator().RoadTemplates)
            if (auto* k = t->template getComponent<Kind>()) {
                t->setParent(flow().roadHolder.get());
                t->setActive(true);
                frames(1);
                return *k;
            }
        throw std::runtime_error("no chunk of that kind");
    }
};

TEST_F(Chunks, DoubleChunkHazardsShareOneOtherColourAndStayHazards) {
    auto& d = onRoad<Road_Double>();
    // The rounds go through the four road colours ten times each, and the colour's number is also
    // its index in roadColor.
    for (int round = 0; round < 40; ++round) {
        player().CurrentRoadColor(static_cast<RoadType>(round % 4));
        d.BuildRoad();
        const auto& t = d.roadElement;
        const engine::Color mine = flow().roadColor[round % 4];
        EXPECT_EQ(t[1]->roadEleRenderer->color, t[4]->roadEleRenderer->color);
        EXPECT_NE(t[1]->roadEleRenderer->color, mine);
        for (int i : {0, 2, 3}) {
            EXPECT_EQ(t[i]->roadEleRenderer->color, mine);
            EXPECT_EQ(t[i]->gameObject().tag(), TagDefine::RoadElement);
        }
        EXPECT_EQ(t[1]->gameObject().tag(), TagDefine::Spike);
        EXPECT_EQ(t[4]->gameObject().tag(), TagDefine::Spike);
        // A hidden pickup is not held to the rule; a visible one must offer a change of colour.
        for (auto& item : d.colorItems) {
            if (item->gameObject().activeSelf()) {
                EXPECT_NE(item->changeColor, player().currentRoadColor);
            }
        }
    }
}

TEST_F(Chunks, PickupDrawShowsAtMostOneAndDefaultNeverTouchesItsPickups) {
    auto& pit = onRoad<Road_Pit>();
    std::set<int> seen;
    for (int i = 0; i < 300; ++i) {
        pit.BuildColorItem();
        const bool a = pit.colorItems[0]->gameObject().activeSelf();
        const bool b = pit.colorItems[1]->gameObject().activeSelf();
        ASSERT_FALSE(a && b);
        // 0 and 1 stand for the pickup that shows and 2 for neither, so three distinct values mean
        // that each outcome came up.
        seen.insert(a ? 0 : b ? 1 : 2);
    }
    EXPECT_EQ(seen.size(), 3u) << "each place is used, and often neither";

    auto* flat = firstOf<Road_Default>(*flow().roadHolder);
    ASSERT_NE(flat, nullptr);
    // The flat chunk's pickups are compared with their state before the builds, whatever that was,
    // not with a fixed expectation.
    std::vector<bool> before;
    for (auto& item : flat->colorItems) before.push_back(item->gameObject().activeSelf());
    for (int i = 0; i < 20; ++i) flat->BuildRoad();
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(flat->colorItems[i]->gameObject().activeSelf(), before[i]);
}

TEST_F(Chunks, TakingAPickupRepaintsTheRoadAndHidesIt) {
    auto& d = onRoad<Road_Double>();
    ColorItem& item = *d.colorItems[0];
    // The chunk's own draw may have left this pickup hidden or given it another colour, so both
    // are set here.
    item.gameObject().setActive(true);
    item.changeColor = RoadType::Red;
    engine::GameObject& parked = *generator().roadGenerator->child(0);
    const engine::Color parkedTint = parked.getComponent<Road>()->roadElement[0]->roadEleRenderer->color;

    item.onTriggerEnter2D(named(scene(), "Bird", "Untagged"));
    EXPECT_TRUE(item.gameObject().activeSelf()) << "only the player takes pickups";
    item.onTriggerEnter2D(named(scene(), "Player", TagDefine::Player));
    EXPECT_EQ(player().currentRoadColor, RoadType::Red);
    EXPECT_FALSE(item.gameObject().activeSelf());
    // Index 2 is Red's place in the table.
    const engine::Color red = flow().roadColor[2];
    for (auto& c : flow().roadHolder->children()) {
        Road* r = c->getComponent<Road>();
        for (auto& tile : r->roadElement) {
            // The repaint covers every laid chunk: hazards must avoid the new colour, or they
            // would look like road, and all other tiles must take it.
            if (tile->gameObject().tag() == TagDefine::Spike) {
                EXPECT_NE(tile->roadEleRenderer->color, red);
            } else {
                EXPECT_EQ(tile->roadEleRenderer->color, red);
            }
        }
        for (auto& ci : r->colorItems) {
            // Flat chunks are left out because building them does not touch their pickups, so one
            // may still show the old choice.
            if (ci->gameObject().activeInHierarchy() && dynamic_cast<Road_Default*>(r) == nullptr) {
                EXPECT_NE(ci->changeColor, RoadType::Red);
            }
        }
    }
    EXPECT_EQ(parked.getComponent<Road>()->roadElement[0]->roadEleRenderer->color, parkedTint) << "parked chunks wait";
}

TEST_F(Chunks, BlackTileIsOpaqueBlackWhateverTheTable) {
    auto& d = onRoad<Road_Double>();
    // If black were looked up in the table, a grey entry at its end could be picked up in its
    // place.
    flow().roadColor.push_back({0.5f, 0.5f, 0.5f, 1});
    d.roadElement[0]->SetRoadElementType(RoadType::Black);
    EXPECT_EQ(d.roadElement[0]->roadEleRenderer->color, engine::Color(0, 0, 0, 1));
}

TEST_F(Chunks, ShortDoubleTemplateLogsAndPaintsWhatItCan) {
    auto& d = onRoad<Road_Double>();
    // Removes tile 4, the second hazard. The build must log once and still paint the first hazard
    // and the plain tiles.
    d.roadElement.pop_back();
    capture_.clear();
    d.BuildRoad();
    EXPECT_EQ(capture_.countPrefix("Build Road Error: "), 1u);
    EXPECT_EQ(d.roadElement[1]->gameObject().tag(), TagDefine::Spike);
    EXPECT_EQ(d.roadElement[3]->roadEleRenderer->color, flow().roadColor[static_cast<int>(player().currentRoadColor)]);
}

TEST_F(Chunks, RecyclingByNameOnlyAndDefaultRetiresAboveTen) {
    frames(1);
    auto* flat = firstOf<Road_Default>(*flow().roadHolder);
    ASSERT_NE(flat, nullptr);
    engine::Ref<engine::GameObject> chunk(&flat->gameObject());
    const int slots = generator().numRoadOnStage;
    // Each name differs from the exact one by case, by a trailing space or entirely, while the tag
    // is right, so neither a loose match nor the tag may recycle.
    for (const std::string n : {"bglooper", "BGLooper ", "Player"}) flat->onTriggerEnter2D(named(scene(), n, "BGLooper"));
    EXPECT_EQ(chunk->parent(), flow().roadHolder.get()) << "only the exact name recycles";

    flow().score = 10;
    flat->onTriggerEnter2D(named(scene(), "BGLooper"));
    EXPECT_EQ(chunk->parent(), generator().roadGenerator.get()) << "parked at 10";
    EXPECT_FALSE(chunk->activeSelf());
    // The count gives the next free slot and does not drop when a chunk leaves, so it grows by one
    // with each recycling.
    EXPECT_EQ(generator().numRoadOnStage, slots + 1);

    auto* other = firstOf<Road_Default>(*flow().roadHolder);
    ASSERT_NE(other, nullptr);
    // 10 is the last score at which a flat chunk returns to the pool. From 11 it loses its parent
    // and stays where it was, out of reach of later draws.
    flow().score = 11;
    const engine::Vec3 where = other->gameObject().position();
    other->onTriggerEnter2D(named(scene(), "BGLooper"));
    EXPECT_EQ(other->gameObject().parent(), nullptr) << "retired at 11";
    EXPECT_FALSE(other->gameObject().activeSelf());
    EXPECT_EQ(other->gameObject().position(), where);
    EXPECT_EQ(generator().numRoadOnStage, slots + 2) << "a new chunk is still requested";
}

class Generator : public GameTest {};

TEST_F(Generator, StartLinesUpTheRoadAndMeasuresTheSlot) {
    frames(1);
    EXPECT_FLOAT_EQ(generator().roadWidth, 10.0f);
    engine::GameObject& holder = *flow().roadHolder;
    for (size_t i = 0; i < holder.childCount(); ++i) {
        // Slot i lies i widths from the first, so the fourth chunk stands 30 to the right of
        // firstPosX.
        EXPECT_FLOAT_EQ(holder.child(i)->position().x, generator().firstPosX + 10.0f * static_cast<float>(i));
        EXPECT_FLOAT_EQ(holder.child(i)->position().y, generator().firstPosY);
    }
    // The count must match the chunks laid, or the next one would overlap the road or leave a gap.
    EXPECT_EQ(generator().numRoadOnStage, static_cast<int>(holder.childCount()));
}

TEST_F(Generator, DrawNeverTakesTheLastParkedAndLaysOnTheNextSlot) {
    frames(1);
    auto& gm = generator();
    engine::GameObject& pool = *gm.roadGenerator;
    while (pool.childCount() > 2) pool.child(0)->setParent(nullptr);
    engine::GameObject* first = pool.child(0);
    gm.firstPosX = 0;
    gm.firstPosY = -2;
    // The next x is firstPosX + slot * width, here 0 + 7 * 10 = 70.
    gm.numRoadOnStage = 7;
    gm.GenerateRoad();
    // With two parked, the last is left out of the draw, so index 0 is the sole possible result
    // and the test needs no fixed random seed.
    EXPECT_EQ(gm.ranTemp, 0);
    EXPECT_EQ(first->parent(), flow().roadHolder.get());
    EXPECT_TRUE(first->activeSelf());
    EXPECT_EQ(first->position(), engine::Vec3(70, -2, 0));
    EXPECT_EQ(gm.numRoadOnStage, 8);
    gm.GenerateRoad();  // one left: that one is drawn
    EXPECT_EQ(pool.childCount(), 0u);
    capture_.clear();
    gm.GenerateRoad();
    EXPECT_EQ(capture_.countPrefix("retry to generate Road: "), 1u);
    // The count went 7, 8, 9 and stays there: a request on an empty pool must not use up a slot.
    EXPECT_EQ(gm.numRoadOnStage, 9);
}

// Requests come every chunk of road, not every point, so the score a request sees skips values:
// each group joins at the first request at or past its score, once, in the table's order.
TEST_F(Generator, ReserveJoinsThePoolOnceTheScoreHasReachedItsValue) {
    frames(1);
    auto& gm = generator();
    engine::GameObject& pool = *gm.roadGenerator;
    struct Case {
        int score;
        // Indices into RoadTemplates that this one request should release. A score listed twice
        // expects nothing the second time.
        std::vector<int> released;
    } cases[] = {{0, {}},  {4, {}},      {6, {0}},    {6, {}},  {7, {}},          {10, {1, 2}}, {10, {}},
                 {19, {}}, {21, {3, 4}}, {29, {}},    {37, {5, 6, 7, 8}}, {38, {}}, {52, {9, 10}}, {60, {}}};
    engine::GameObject* reserve = scene().find("RoadReserve");
    ASSERT_NE(reserve, nullptr);
    size_t waiting = 0;  // the templates before this one have been released
    for (const auto& c : cases) {
        flow().score = c.score;
        gm.GenerateRoad();
        for (int i : c.released) {
            EXPECT_EQ(gm.RoadTemplates[i]->parent(), &pool) << "score " << c.score;
            EXPECT_FALSE(gm.RoadTemplates[i]->activeSelf()) << "released chunks keep their state";
        }
        if (!c.released.empty()) {
            // At score 10 two are released, so the pool's last two children must be templates 1
            // and 2, in that order.
            for (size_t k = 0; k < c.released.size(); ++k)
                EXPECT_EQ(pool.child(pool.childCount() - c.released.size() + k), gm.RoadTemplates[c.released[k]].get())
                    << "released last, in order, at score " << c.score;
        }
        // Earlier groups are on the road (below): a request never pulls them back into the pool.
        for (size_t i = 0; i < waiting; ++i)
            EXPECT_EQ(gm.RoadTemplates[i]->parent(), flow().roadHolder.get()) << "template " << i << " at score " << c.score;
        // Laid by hand so that later requests cannot draw them at random, which keeps their parent
        // predictable for the check in the next rounds.
        for (int i : c.released) {
            gm.RoadTemplates[i]->setParent(flow().roadHolder.get(), true);
            gm.RoadTemplates[i]->setActive(true);
        }
        // After score 10 this is 3: templates 0 to 2 are expected on the road from then on, and
        // those from 3 up still in the reserve.
        if (!c.released.empty()) waiting = static_cast<size_t>(c.released.back()) + 1;
        for (size_t i = waiting; i < gm.RoadTemplates.size(); ++i)
            EXPECT_EQ(gm.RoadTemplates[i]->parent(), reserve) << "template " << i << " waits past score " << c.score;
    }
}
