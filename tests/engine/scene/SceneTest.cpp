/*
 * Builds small object trees in a test engine, changes them, runs a set number of frames and checks
 * what the scene did. The tests cover hierarchy and handles, the order of component callbacks,
 * scene loading, and the order of updates. Probe components write their callbacks to a shared
 * journal, while Caller components append their object's name to a list that is compared with the
 * expected order. Changes made between frames are seen by the next frame; deferred destroys and
 * loads asked for during a frame take effect at its end.
 */
#include <gtest/gtest.h>

#include "engine/scene/Scene.h"
#include "tests/support/EngineFixture.h"

using namespace engine;
using testsupport::EngineTest;
using testsupport::Journal;

namespace {

// Writes each callback to the journal as "id:event", for example "menu:start". With no journal set
// it stays silent, but updates is still counted, so some tests use the counter alone.
struct Probe : ComponentT<Probe> {
    Journal* journal = nullptr;
    std::string id = "probe";
    int order = 0;
    int updates = 0;
    Ref<GameObject> link;  // remapped on copy when it points inside the copied tree
    int executionOrder() const override { return order; }
    void log(const std::string& e) {
        if (journal) journal->add(id + ":" + e);
    }
    void awake() override { log("awake"); }
    void onEnable() override { log("enable"); }
    void onDisable() override { log("disable"); }
    void start() override { log("start"); }
    void update() override {
        ++updates;
        log("update");
    }
    void onDestroy() override { log("destroy"); }
    void onApplicationQuit() override { log("quit"); }
    void onApplicationPause(bool p) override { log(p ? "pause" : "resume"); }
    void remapRefs(const CloneMap& m) override { m.remap(link); }
};

struct Other : ComponentT<Other> {};

}  // namespace

class SceneObjects : public EngineTest {};

TEST_F(SceneObjects, HierarchyActiveStateAndPaths) {
    auto& root = scene().createObject("Root");
    auto& a = scene().createObject("A", &root);
    auto& b = scene().createObject("B", &root);
    auto& leaf = scene().createObject("Leaf", &a);
    leaf.setTag("Player");
    EXPECT_EQ(root.childCount(), 2u);
    EXPECT_EQ(root.child(0), &a);
    EXPECT_EQ(root.child(1), &b);
    EXPECT_THROW(root.child(2), IndexError);
    EXPECT_EQ(leaf.path(), "Root/A/Leaf");
    EXPECT_TRUE(leaf.compareTag("Player"));
    // Tags are compared with case.
    EXPECT_FALSE(leaf.compareTag("player"));

    root.setActive(false);
    EXPECT_TRUE(leaf.activeSelf());
    EXPECT_FALSE(leaf.activeInHierarchy());
    // Two switches are now off above the leaf. Turning the root back on clears one of them, so the
    // leaf stays inactive until A is on as well, though its own flag never changed.
    a.setActive(false);
    root.setActive(true);
    EXPECT_FALSE(leaf.activeInHierarchy()) << "an inactive parent keeps its subtree inactive";
    a.setActive(true);
    EXPECT_TRUE(leaf.activeInHierarchy());
}

TEST_F(SceneObjects, ReparentKeepsWorldPositionAndBecomesLastChild) {
    auto& p1 = scene().createObject("P1");
    p1.setLocalPosition({10, 5, 0});
    p1.setLocalScale({2, 2, 1});
    auto& p2 = scene().createObject("P2");
    p2.setLocalPosition({-3, 1, 0});
    p2.setLocalScale({0.5f, 0.5f, 1});
    // P2 already has a child, so the check below can tell adding at the end from adding at the
    // front.
    scene().createObject("First", &p2);
    auto& c = scene().createObject("C", &p1);
    c.setLocalPosition({1, 1, 0});
    // The parent's scale applies before its position: x is 10 + 2 * 1 = 12 and y is 5 + 2 * 1 = 7.
    const Vec3 before = c.position();
    EXPECT_FLOAT_EQ(before.x, 12);
    EXPECT_FLOAT_EQ(before.y, 7);

    c.setParent(&p2);
    EXPECT_EQ(c.parent(), &p2);
    EXPECT_EQ(p2.child(p2.childCount() - 1), &c);
    EXPECT_NEAR(c.position().x, 12, 1e-5);
    EXPECT_NEAR(c.position().y, 7, 1e-5);
    EXPECT_NEAR(c.lossyScale().x, 2, 1e-5) << "world scale is kept too";
    // The local position is worked out again for the new parent: (12 - (-3)) / 0.5 = 30. The local
    // scale has to become 2 / 0.5 = 4 for the world scale to stay 2.
    EXPECT_NEAR(c.localPosition().x, 30, 1e-4);

    c.setParent(nullptr);
    EXPECT_EQ(c.parent(), nullptr);
    EXPECT_NEAR(c.position().x, 12, 1e-5);
    // An object cannot be its own parent, as walking up the parents would then never end.
    EXPECT_THROW(p2.setParent(&p2), std::invalid_argument);
}

TEST_F(SceneObjects, ReparentUnderInactiveParentDeactivatesAndNotifies) {
    Journal& j = journal_;
    auto& holder = scene().createObject("Holder");
    holder.setActive(false);
    auto& chunk = scene().createObject("Chunk");
    auto& p = chunk.addComponent<Probe>();
    p.journal = &j;
    chunk.setParent(&holder);
    EXPECT_FALSE(chunk.activeInHierarchy());
    EXPECT_EQ(j.count("probe:disable"), 1u);
    chunk.setParent(nullptr);
    EXPECT_TRUE(chunk.activeInHierarchy());
    EXPECT_EQ(j.count("probe:enable"), 1u) << "the journal was set after the first enable";
}

TEST_F(SceneObjects, RefsTestFalseAndThrowAfterDestroy) {
    auto& o = scene().createObject("Doomed");
    auto& p = o.addComponent<Probe>();
    Ref<GameObject> ro(&o);
    Ref<Probe> rp(&p);
    // A handle to the component base is made from the derived one and must die along with it.
    Ref<Component> rc = rp;
    EXPECT_TRUE(ro);
    EXPECT_TRUE(rc);
    scene().destroyImmediate(o);
    EXPECT_FALSE(ro);
    EXPECT_FALSE(rp);
    EXPECT_FALSE(rc);
    EXPECT_THROW(ro->name(), DeadRefError);
    // The throw comes from the arrow operator, before the counter of the dead component is
    // touched.
    EXPECT_THROW(rp->updates++, DeadRefError);
    EXPECT_EQ(rp.tryGet(), nullptr);
    // A handle that was never set throws the same error as one whose object died.
    Ref<Probe> never;
    EXPECT_THROW(never.get(), DeadRefError);
    frames(1);  // memory is released at the end of the frame; the handles stay safe
    EXPECT_FALSE(ro);
    EXPECT_THROW(ro.get(), DeadRefError);
}

TEST_F(SceneObjects, DestroyNowAtEndOfFrameAndAfterSeconds) {
    auto& now = scene().createObject("Now");
    auto& child = scene().createObject("Child", &now);
    Ref<GameObject> rNow(&now), rChild(&child);
    scene().destroyImmediate(now);
    EXPECT_FALSE(rNow);
    EXPECT_FALSE(rChild) << "children go with their parent";
    EXPECT_EQ(scene().find("Now"), nullptr);

    auto& later = scene().createObject("Later");
    Ref<GameObject> rLater(&later);
    scene().destroy(later);
    EXPECT_TRUE(rLater) << "a deferred destroy waits for the end of the frame";
    frames(1);
    EXPECT_FALSE(rLater);

    auto& timed = scene().createObject("Timed");
    Ref<GameObject> rTimed(&timed);
    scene().destroy(timed, 1.0);
    // The counts fit a frame of 1/60 s: 59 frames are just short of one second and 61 are just
    // past it, which leaves a frame of slack on either side for rounding.
    frames(59);
    EXPECT_TRUE(rTimed);
    frames(2);
    EXPECT_FALSE(rTimed);

    // Game time, not frames: at half speed the same wait takes twice the frames.
    eng().time().timeScale = 0.5f;
    auto& slow = scene().createObject("Slow");
    Ref<GameObject> rSlow(&slow);
    scene().destroy(slow, 1.0);
    // At half speed one second of game time takes about 120 frames, so the object must be there
    // after 100 and gone after 130.
    frames(100);
    EXPECT_TRUE(rSlow);
    frames(30);
    EXPECT_FALSE(rSlow);
}

TEST_F(SceneObjects, CopyDuplicatesChildrenComponentsAndRemapsInnerRefs) {
    auto& src = scene().createObject("Trail");
    src.setTag("FX");
    src.setLocalPosition({1, 2, 0});
    auto& inner = scene().createObject("Inner", &src);
    auto& p = src.addComponent<Probe>();
    p.id = "orig";
    // The two links cover both cases of remapping: this one points inside the tree being copied,
    // the one on Inner points to an object outside it.
    p.link = Ref<GameObject>(&inner);
    auto& outside = scene().createObject("Outside");
    inner.addComponent<Probe>().link = Ref<GameObject>(&outside);

    auto& copy = scene().instantiate(src, Vec3{7, 8, 0}, 0.0f);
    ASSERT_EQ(copy.childCount(), 1u);
    EXPECT_EQ(copy.name(), "Trail");
    EXPECT_EQ(copy.tag(), "FX");
    EXPECT_EQ(copy.parent(), nullptr);
    EXPECT_NEAR(copy.position().x, 7, 1e-6);
    auto* cp = copy.getComponent<Probe>();
    ASSERT_NE(cp, nullptr);
    EXPECT_NE(cp, &p);
    EXPECT_EQ(cp->link.raw(), copy.child(0)) << "a ref inside the copied tree points into the copy";
    EXPECT_EQ(copy.child(0)->getComponent<Probe>()->link.raw(), &outside) << "refs outside stay";
    // If the copy shared children or components with its source, destroying the source would take
    // them away here.
    scene().destroyImmediate(src);
    EXPECT_TRUE(cp->alive()) << "the copy lives on its own";
}

TEST_F(SceneObjects, FindObjectsOfTypeInSceneOrderActiveOnly) {
    auto& a = scene().createObject("A");
    auto& a1 = scene().createObject("A1", &a);
    auto& b = scene().createObject("B");
    auto& off = scene().createObject("Off");
    // The components are added in the order A1, B, A, so a result in order of creation would fail;
    // the expected order is the hierarchy's, parent before child.
    auto* pa1 = &a1.addComponent<Probe>();
    auto* pb = &b.addComponent<Probe>();
    auto* pa = &a.addComponent<Probe>();
    off.addComponent<Probe>();
    off.setActive(false);
    b.addComponent<Other>();
    auto found = scene().findObjectsOfType<Probe>();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], pa);
    EXPECT_EQ(found[1], pa1);
    EXPECT_EQ(found[2], pb);
    // Looking up by name skips inactive objects too, so a test that needs such an object has to
    // find it before switching it off or by walking the roots.
    EXPECT_EQ(scene().find("Off"), nullptr);
    EXPECT_EQ(scene().find("A1"), &a1);
}

class Lifecycle : public EngineTest {};

TEST_F(Lifecycle, OrderOfCallsAndExecutionOrder) {
    Journal& j = journal_;
    scene().beginLoad();
    auto& o1 = scene().createObject("O1");
    auto& late = o1.addComponent<Probe>();
    late.journal = &j;
    late.id = "menu";
    auto& o2 = scene().createObject("O2");
    auto& first = o2.addComponent<Probe>();
    first.journal = &j;
    first.id = "player";
    // The player comes second in the scene but has the lower order, -100 against 0, so hierarchy
    // order alone would start the menu first.
    first.order = -100;
    EXPECT_TRUE(j.entries.empty()) << "nothing wakes while the scene is being loaded";
    scene().endLoad();
    // The menu wakes first in spite of its higher order: execution order sorts start here, not
    // awake.
    EXPECT_EQ(j.indexOf("menu:awake"), 0);
    frames(1);
    EXPECT_LT(j.indexOf("player:start"), j.indexOf("menu:start")) << "the lower execution order starts first";
    EXPECT_LT(j.indexOf("menu:start"), j.indexOf("menu:update"));
    frames(2);
    // One frame ran before and two now, so three updates; start shared the first frame with an
    // update.
    EXPECT_EQ(late.updates, 3);
    EXPECT_EQ(j.count("menu:start"), 1u);

    o1.setActive(false);
    frames(2);
    EXPECT_EQ(late.updates, 3) << "no update while inactive";
    EXPECT_EQ(j.count("menu:disable"), 1u);
    o1.setActive(true);
    frames(1);
    EXPECT_EQ(late.updates, 4);
    EXPECT_EQ(j.count("menu:start"), 1u) << "start runs once in a life";

    eng().setBackground(true);
    frames(3);
    EXPECT_EQ(late.updates, 4) << "the background stops the game";
    eng().setBackground(false);
    EXPECT_EQ(j.count("menu:pause"), 1u);
    EXPECT_EQ(j.count("menu:resume"), 1u);
    // Quitting a second time must not call the handlers again.
    eng().quit();
    eng().quit();
    EXPECT_EQ(j.count("menu:quit"), 1u);
    scene().destroyImmediate(o1);
    EXPECT_EQ(j.count("menu:destroy"), 1u);
}

TEST_F(Lifecycle, ComponentOnInactiveObjectWakesWhenFirstActivated) {
    Journal& j = journal_;
    auto& o = scene().createObject("Parked");
    o.setActive(false);
    auto& p = o.addComponent<Probe>();
    // Setting the journal after adding the component loses nothing here, since awake is held back
    // while the object is inactive.
    p.journal = &j;
    frames(2);
    EXPECT_TRUE(j.entries.empty());
    o.setActive(true);
    // Awake runs inside setActive, before any frame; start waits for the next frame.
    EXPECT_EQ(j.indexOf("probe:awake"), 0);
    frames(1);
    EXPECT_EQ(j.count("probe:start"), 1u);
}

TEST_F(Lifecycle, HandlersMayDestroyTheirOwnObjectDuringUpdate) {
    struct SelfDestruct : ComponentT<SelfDestruct> {
        Ref<GameObject> victim;
        void update() override {
            // B stands after A in the same frame's updates, so its Probe is destroyed while still
            // due to run and has to be skipped. The handle is tested first because the victim may
            // already be dead.
            if (auto* v = victim.tryGet()) scene().destroyImmediate(*v);
            // This destroys the object whose update is still running, so nothing after it should
            // use the component.
            scene().destroyImmediate(gameObject());
        }
    };
    auto& a = scene().createObject("A");
    auto& b = scene().createObject("B");
    auto& pb = b.addComponent<Probe>();
    a.addComponent<SelfDestruct>().victim = Ref<GameObject>(&b);
    Ref<Probe> rb(&pb);
    frames(3);
    EXPECT_FALSE(rb);
    EXPECT_EQ(scene().objectCount(), 0u);
}

TEST_F(Lifecycle, FailingUpdateIsLoggedAndOthersStillRun) {
    struct Thrower : ComponentT<Thrower> {
        void update() override { throw std::runtime_error("boom in update"); }
    };
    scene().createObject("T").addComponent<Thrower>();
    auto& p = scene().createObject("P").addComponent<Probe>();
    frames(2);
    EXPECT_EQ(p.updates, 2);
    // Two frames give two log entries: a component that throws is not switched off and is called
    // again in the next frame.
    EXPECT_EQ(logs().count("boom in update"), 2u);
}

class SceneLoading : public EngineTest {};

TEST_F(SceneLoading, ReloadRebuildsSceneKeepsKeptObjectsAndStatics) {
    static int builds = 0;
    static int classWide = 0;
    // Statics outlive a test, so the counter is reset in case the test is run again in the same
    // process.
    builds = 0;
    eng().registerScene("Game", [](Scene& s) {
        ++builds;
        auto& r = s.createObject("Road");
        s.createObject("Tile", &r).addComponent<Probe>();
    });
    eng().loadScene("Game");
    auto& kept = scene().createObject("Banner");
    scene().dontDestroyOnLoad(kept);
    Ref<GameObject> rKept(&kept);
    // Asked for outside a frame, the load has already happened, so the road can be found at once.
    Ref<GameObject> oldRoad(scene().find("Road"));
    classWide = 41;
    for (int i = 0; i < 50; ++i) {
        frames(1);
        eng().loadScene("Game");
    }
    // One first load and 50 reloads.
    EXPECT_EQ(builds, 51);
    EXPECT_FALSE(oldRoad);
    EXPECT_TRUE(rKept);
    EXPECT_EQ(classWide, 41);
    EXPECT_EQ(scene().roots().size(), 1u) << "one rebuilt root; the kept banner lives apart";
    // Road, Tile and the kept Banner; leftovers from earlier builds would raise this count.
    EXPECT_EQ(scene().objectCount(), 3u);
    EXPECT_EQ(eng().activeSceneName(), "Game");
}

TEST_F(SceneLoading, LoadAskedDuringFrameHappensAtItsEnd) {
    struct Reloader : ComponentT<Reloader> {
        void update() override { Engine::current().loadScene("Game"); }
    };
    static int builds = 0;
    builds = 0;
    eng().registerScene("Game", [](Scene& s) {
        ++builds;
        // Only the first build holds a Reloader, so the second load ends the chain instead of
        // asking for another one each frame.
        if (builds == 1) s.createObject("Retry").addComponent<Reloader>();
        else s.createObject("Fresh");
    });
    eng().loadScene("Game");
    Ref<GameObject> retry(scene().find("Retry"));
    frames(1);
    EXPECT_FALSE(retry);
    EXPECT_NE(scene().find("Fresh"), nullptr);
    EXPECT_EQ(builds, 2);
    // An unknown name is reported in the log and does not throw.
    eng().loadScene("Nowhere");
    EXPECT_EQ(logs().countPrefix("Scene 'Nowhere'"), 1u);
}

namespace {

// Says who it is when updated; Quiet keeps the empty update().
struct Caller : ComponentT<Caller> {
    // Must be set before the first update, which uses it without a check. Copies made by
    // instantiate write to the same list.
    std::vector<std::string>* calls = nullptr;
    void update() override { calls->push_back(gameObject().name()); }
};
struct Quiet : ComponentT<Quiet> {};

// What a frame must update, found by walking the scene afresh: every Caller on an active
// object, in hierarchy order (scene roots, then kept roots).
std::vector<std::string> expectedCalls(const Scene& s) {
    std::vector<std::string> out;
    std::function<void(const GameObject&)> walk = [&](const GameObject& o) {
        // Returning here drops the whole subtree, as nothing below an inactive object can be
        // active.
        if (!o.alive() || !o.activeInHierarchy()) return;
        // One entry per Caller, so an object with two of them is named twice. Its own entries come
        // before those of its children.
        for (const auto& c : o.components())
            if (c->alive() && dynamic_cast<const Caller*>(c.get())) out.push_back(o.name());
        for (const auto& ch : o.children()) walk(*ch);
    };
    for (const auto& r : s.roots()) walk(*r);
    for (const auto& r : s.keptRoots()) walk(*r);
    return out;
}

}  // namespace

// The scene keeps the list of what updates from one frame to the next; whatever changes the
// hierarchy between frames must show in the next frame's updates, in the next frame's order.
TEST_F(Lifecycle, UpdatesFollowEveryChangeOfTheHierarchyInOrder) {
    std::vector<std::string> calls;
    std::vector<Ref<GameObject>> objs;
    // A fixed seed makes each run take the same steps, so a failing frame number can be reached
    // again.
    uint32_t rng = 12345;
    auto pick = [&](uint32_t n) {
        rng = rng * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after few steps, so they are shifted out before
        // the remainder is taken. n must not be 0.
        return (rng >> 8) % n;
    };
    auto some = [&]() -> GameObject* {
        // Dead handles are removed first, so the pick falls on a live object, and an empty list
        // gives null instead of a remainder by zero.
        std::erase_if(objs, [](const Ref<GameObject>& r) { return !r; });
        return objs.empty() ? nullptr : objs[pick(static_cast<uint32_t>(objs.size()))].tryGet();
    };
    int made = 0;
    auto make = [&](GameObject* parent) {
        GameObject& o = scene().createObject("o" + std::to_string(made++), parent);
        // About three objects in four get a Caller, so some parents in the tree have nothing to
        // update themselves.
        if (pick(4) != 0) o.addComponent<Caller>().calls = &calls;
        if (pick(2) == 0) o.addComponent<Quiet>();
        objs.emplace_back(&o);
    };
    for (int i = 0; i < 8; ++i) make(nullptr);
    for (int frame = 0; frame < 1000; ++frame) {
        for (int ops = pick(3); ops > 0; --ops) {
            GameObject* a = some();
            GameObject* b = some();
            // Moving or copying a below itself has to be avoided, so the parents of b are followed
            // up to the root. With b null the loop does not run and the move goes to the top
            // level.
            bool bInsideA = false;  // b is a or lies below it
            for (GameObject* p = b; p; p = p->parent()) bInsideA |= p == a;
            switch (pick(12)) {
                case 0: make(pick(2) ? b : nullptr); break;
                case 1: if (a) a->setActive(!a->activeSelf()); break;
                // Moves take four of the twelve numbers, so they come up more often than the other
                // changes; in about two of three the new parent is b, else the object becomes a
                // root.
                case 2: case 8: case 9: case 10:
                    if (a && !bInsideA) a->setParent(pick(3) ? b : nullptr);
                    break;
                case 3: if (a) scene().destroyImmediate(*a); break;
                // The object lives until the coming frame ends, so it is still updated in that
                // frame and expectedCalls still counts it.
                case 4: if (a) scene().destroy(*a); break;
                case 5:
                    if (a && !bInsideA) {
                        GameObject& copy = scene().instantiate(*a, b);
                        // Only the top of the copy can be picked later; its children still take
                        // part, because expectedCalls walks the scene and not this list.
                        objs.emplace_back(&copy);
                    }
                    break;
                case 6: if (a && pick(4) == 0) scene().dontDestroyOnLoad(*a); break;
                // The object may already have a Caller, which is how one name comes to be expected
                // twice.
                case 7: if (a) a->addComponent<Caller>().calls = &calls; break;
                default: break;  // a frame with nothing changed
            }
        }
        // Must be worked out before the frame runs, because the deferred destroys at its end would
        // change the answer.
        const auto want = expectedCalls(scene());
        calls.clear();
        frames(1);
        ASSERT_EQ(calls, want) << "frame " << frame;
    }
}

// Within a frame the order is the one the frame began with: an object switched off by an
// earlier update is skipped, one switched on or made by an update waits for the next frame.
TEST_F(Lifecycle, ChangesMadeByUpdatesCountFromTheNextFrame) {
    struct Switcher : ComponentT<Switcher> {
        Ref<GameObject> off, on, destroyed;
        std::vector<std::string>* calls = nullptr;
        bool done = false;
        void update() override {
            calls->push_back("switcher");
            // The changes are made in the first frame only; later updates just record that they
            // ran.
            if (done) return;
            done = true;
            off->setActive(false);
            on->setActive(true);
            scene().destroyImmediate(*destroyed);
            scene().createObject("made").addComponent<Caller>().calls = calls;
        }
    };
    std::vector<std::string> calls;
    auto& sw = scene().createObject("first").addComponent<Switcher>();
    for (const char* n : {"off", "on", "destroyed"}) scene().createObject(n).addComponent<Caller>().calls = &calls;
    // From here on find no longer returns this object, which is why its handle is taken from the
    // roots below.
    scene().find("on")->setActive(false);
    sw.calls = &calls;
    sw.off = Ref<GameObject>(scene().find("off"));
    sw.destroyed = Ref<GameObject>(scene().find("destroyed"));
    for (const auto& r : scene().roots())
        if (r->name() == "on") sw.on = Ref<GameObject>(r.get());
    frames(1);
    // The other three Callers are absent for different reasons: one was switched off, one was
    // inactive when the frame began, one was destroyed. The one just made has to wait.
    EXPECT_EQ(calls, (std::vector<std::string>{"switcher"}));
    calls.clear();
    frames(1);
    // Creation order gives the places: "on" was made before the first frame, "made" during it, so
    // it comes last.
    EXPECT_EQ(calls, (std::vector<std::string>{"switcher", "on", "made"}));
}

TEST_F(Lifecycle, AnObjectSwitchedBackOnIsUpdatedAgain) {
    std::vector<std::string> calls;
    auto& a = scene().createObject("a");
    a.addComponent<Caller>().calls = &calls;
    frames(1);
    a.setActive(false);
    scene().createObject("b").addComponent<Caller>().calls = &calls;  // the list is made anew without a
    frames(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
    a.setActive(true);
    frames(1);
    // The list is not cleared between frames, so the last two entries belong to the third frame.
    // The returning object is back in front of b, at its place in the hierarchy, not at the end.
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "a", "b"}));
}
