/*
 * Checks the three singleton bases through small local types, then the tag names and stored
 * preference keys that other code relies on. The scene-bound kind is looked up among active
 * components and looked up again after a destroy or reload; the persistent kind keeps its first
 * instance over reloads; the plain kind needs no scene. The last test starts the real game scene
 * from a handwritten preferences file.
 */
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "engine/platform/Prefs.h"
#include "src/core/Singleton.h"
#include "src/core/TagDefine.h"
#include "src/ui/StorePanel.h"
#include "src/ui/TitleMenuPanel.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/GameFixture.h"

using namespace engine;
using namespace vantrel;
using testsupport::EngineTest;

namespace {
// The field tells instances apart: 0 marks one that no test has touched.
struct Flow : SingletonMono<Flow> {
    int value = 0;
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
    // The second call must answer from the stored instance: another search would meet both
    // components and log the duplicate line twice.
    EXPECT_EQ(&Flow::Instance(), &a);
    EXPECT_EQ(logs().count("There is more than one Flow in the scene."), 1u);

    scene().destroyImmediate(b.gameObject());  // not the stored one: still clears it
    logs().clear();
    // With B gone the new search finds A alone, so nothing is logged this time.
    EXPECT_EQ(&Flow::Instance(), &a);
    EXPECT_TRUE(logs().lines().empty());
}

TEST_F(Singletons, MonoIgnoresInactiveAndCreatesHiddenWhenNone) {
    auto& off = scene().createObject("Off");
    // The 7 would show up below if the search picked this inactive component instead of making a
    // new one.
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
    // The reference turns false once its target is destroyed. Comparing addresses would not do, as
    // the new component may be allocated where the old one was.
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
    // Each load runs the builder again and adds another Banner; the count of 1 below shows that
    // the newcomers are removed, and the kept 3 that the first one survives.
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

// Two tags with one name would make a hazard count as road, or a pickup as a hazard.
class TagNames : public EngineTest {};

TEST_F(TagNames, TagsAreDistinctAndNotTheEnginesDefault) {
    const std::set<std::string> tags{TagDefine::Player, TagDefine::Road,      TagDefine::RoadElement,
                                     TagDefine::Spike,  TagDefine::ColorItem, TagDefine::DeathTrigger};
    // A set drops duplicates, so six entries remain only if all six names differ.
    EXPECT_EQ(tags.size(), 6u);
    EXPECT_FALSE(tags.count("")) << "an empty tag matches nothing that is tagged";
    EXPECT_FALSE(tags.count(scene().createObject("Probe").tag())) << "every untagged object would match";
}

// The preference keys are a file format: a player's prefs.json from an earlier build must still
// give their best score, avatar and sound switch.
class StoredPreferences : public testsupport::GameTest {};

TEST_F(StoredPreferences, AFileFromAnEarlierBuildIsReadByItsKeys) {
    const auto file = data_ / "prefs.json";
    // The keys are written as literals, not through the constants, so renaming a key in the code
    // fails here.
    std::ofstream(file) << R"({"BestScore": 42, "Avatar": 2, "Sound": -1})";
    engine::Prefs::instance().open(file);
    // The scene is loaded after the file is opened and then run for one frame, so its components
    // start from these values: Sound -1 gives volume 0, and Avatar 2 picks the entry at index 2.
    eng().loadScene(kGameSceneName);
    frames(1);
    EXPECT_EQ(flow().BestScore, 42);
    EXPECT_EQ(TitleMenuPanel::Instance().soundOff, -1);
    EXPECT_EQ(flow().menuMusic->volume(), 0.0f);
    EXPECT_EQ(player().birdBack->sprite.texture, StorePanel::Instance().avaBacks[2].texture);
    // Preferences are process-wide too, so they are detached from this test's file before the next
    // test uses them.
    engine::Prefs::instance().openInMemory();
}
