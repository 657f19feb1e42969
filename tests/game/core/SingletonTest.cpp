#include <gtest/gtest.h>

#include "src/core/Singleton.h"
#include "src/core/TagDefine.h"
#include "tests/support/EngineFixture.h"

using namespace engine;
using namespace vantrel;
using testsupport::EngineTest;

namespace {
struct Flow : SingletonMono<Flow> {
    int value = 0;
    std::string typeName() const override { return "Flow"; }
};
struct Banner : SingletonPersistent<Banner> {
    int shown = 0;
};
struct Plain : Singleton<Plain> {
    int n = 0;
};
}  // namespace

class Singletons : public EngineTest {};

TEST_F(Singletons, MonoFindsFirstLogsDuplicatesOnceAndRefreshesOnDestroy) {
    auto& a = scene().createObject("A").addComponent<Flow>();
    auto& b = scene().createObject("B").addComponent<Flow>();
    a.value = 1;
    b.value = 2;
    EXPECT_EQ(&Flow::Instance(), &a);
    EXPECT_EQ(&Flow::Instance(), &a);
    EXPECT_EQ(logs().count("There is more than one Flow in the scene."), 1u);

    scene().destroyImmediate(b.gameObject());  // not the stored one: still clears it
    logs().clear();
    EXPECT_EQ(&Flow::Instance(), &a);
    EXPECT_TRUE(logs().lines().empty());
}

TEST_F(Singletons, MonoIgnoresInactiveAndCreatesHiddenWhenNone) {
    auto& off = scene().createObject("Off");
    off.addComponent<Flow>().value = 7;
    off.setActive(false);
    Flow& made = Flow::Instance();
    EXPECT_EQ(made.value, 0) << "a made instance has only default values";
    EXPECT_TRUE(made.gameObject().hideAndDontSave());
    EXPECT_EQ(made.gameObject().name(), "");
    EXPECT_TRUE(logs().lines().empty());
}

TEST_F(Singletons, MonoAfterReloadReturnsTheNewSceneComponent) {
    eng().registerScene("Game", [](Scene& s) { s.createObject("GC").addComponent<Flow>(); });
    eng().loadScene("Game");
    Ref<Flow> first(&Flow::Instance());
    eng().loadScene("Game");
    EXPECT_FALSE(first);
    EXPECT_TRUE(Flow::Instance().alive());
    EXPECT_EQ(&Flow::Instance(), scene().findObjectOfType<Flow>());
}

TEST_F(Singletons, PersistentKeepsTheFirstAcrossReloads) {
    eng().registerScene("Game", [](Scene& s) { s.createObject("GoogleBanner").addComponent<Banner>(); });
    eng().loadScene("Game");
    Banner* first = Banner::Instance().tryGet();
    ASSERT_NE(first, nullptr);
    first->shown = 3;
    eng().loadScene("Game");
    eng().loadScene("Game");
    EXPECT_EQ(Banner::Instance().raw(), first);
    EXPECT_EQ(Banner::Instance()->shown, 3);
    EXPECT_EQ(scene().findObjectsOfType<Banner>().size(), 1u);
    // The engine is torn down at the end of the test: forget the kept instance.
    Banner::SetInstance(nullptr);
}

TEST_F(Singletons, PlainSingletonIsMadeOnce) {
    Plain::Instance().n = 5;
    EXPECT_EQ(Plain::Instance().n, 5);
    EXPECT_EQ(&Plain::Instance(), &Plain::Instance());
}

TEST(TagDefineNames, TagsKeysAndRarityLines) {
    EXPECT_EQ(TagDefine::Spike, "RoadSpike");
    EXPECT_NE(TagDefine::Spike, "Spike");
    EXPECT_EQ(TagDefine::Player, "Player");
    EXPECT_EQ(TagDefine::Road, "Road");
    EXPECT_EQ(TagDefine::RoadElement, "RoadElement");
    EXPECT_EQ(TagDefine::ColorItem, "ColorItem");
    EXPECT_EQ(TagDefine::DeathTrigger, "DeathTrigger");
    EXPECT_EQ(TagDefine::BestScore, "BestScore");
    EXPECT_EQ(TagDefine::Avatar, "Avatar");
    EXPECT_EQ(TagDefine::Sound, "Sound");
    EXPECT_EQ(TagDefine::PlayerName, "PlayerName");
    ASSERT_EQ(TagDefine::AchivementTitle.size(), 6u);
    EXPECT_EQ(TagDefine::AchivementTitle[1], "Only 1 in 100 persons can get score 40");
    EXPECT_EQ(TagDefine::AchivementTitle[5], "Only 1 in 1.000.000 persons can score 2000");
}
