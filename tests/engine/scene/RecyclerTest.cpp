/*
 * Copies and destroys a small object tree through the scene, and calls the block allocator
 * directly, to check that freed memory is used again without bringing old handles back to life.
 * The scene tests build their source with makePuffSource and run frames so that destroyed copies
 * give their blocks back. The last test skips the scene and pairs allocate with deallocate,
 * passing the same size to both.
 */
#include <gtest/gtest.h>

#include "engine/render/ParticleSystem.h"
#include "engine/scene/Recycler.h"
#include "engine/scene/Scene.h"
#include "tests/support/EngineFixture.h"

using namespace engine;
using testsupport::EngineTest;

namespace {

struct Tagged : ComponentT<Tagged> {
    int value = 0;
    Ref<GameObject> link;
    void remapRefs(const CloneMap& m) override { m.remap(link); }
};

// A jump's puff in small: an object with a particle system, a plain component and a child.
GameObject& makePuffSource(Scene& scene) {
    auto& src = scene.createObject("Puff");
    auto& ps = src.addComponent<ParticleSystem>();
    ps.maxParticles = 64;
    src.addComponent<Tagged>().value = 7;
    scene.createObject("Spark", &src).addComponent<Tagged>();
    return src;
}

}  // namespace

class Recycling : public EngineTest {};

TEST_F(Recycling, CopyAndDestroyCyclesStopReachingTheHeap) {
    GameObject& src = makePuffSource(scene());
    auto cycle = [&] {
        GameObject& copy = scene().instantiate(src, Vec3{1, 0, 0}, 0.0f);
        copy.getComponent<ParticleSystem>()->emit(10);
        scene().destroy(copy);
        // The destroy above is deferred, so without this frame the copy would still hold its
        // blocks when the next cycle asks for more.
        frames(1);
    };
    // The first rounds may take blocks from the heap; the count is read after them, so the 50
    // later rounds must add none.
    for (int i = 0; i < 3; ++i) cycle();
    const size_t heapBefore = Recycler::heapBlocks();
    for (int i = 0; i < 50; ++i) cycle();
    EXPECT_EQ(Recycler::heapBlocks(), heapBefore) << "freed copies feed the next ones";
}

TEST_F(Recycling, RefsToAFreedCopyStayDeadWhenItsMemoryIsReused) {
    GameObject& src = makePuffSource(scene());
    GameObject& first = scene().instantiate(src);
    Ref<GameObject> oldObj(&first);
    Ref<Tagged> oldComp(first.getComponent<Tagged>());
    GameObject* oldAddress = &first;
    scene().destroyImmediate(first);
    frames(1);  // the copy's memory goes back to the recycler here

    // Copies of the same shape take the freed blocks; none of them may revive the old handles.
    std::vector<Ref<GameObject>> fresh;
    bool reusedAddress = false;
    // One hit among the four copies is enough, so the test does not depend on which copy gets the
    // old block.
    for (int i = 0; i < 4; ++i) {
        GameObject& c = scene().instantiate(src);
        reusedAddress = reusedAddress || &c == oldAddress;
        fresh.emplace_back(&c);
    }
    EXPECT_TRUE(reusedAddress) << "the freed object's block serves a new copy";
    // A live object may now sit at the old address, so a handle that compared addresses alone
    // would wrongly test true here.
    EXPECT_FALSE(oldObj);
    EXPECT_FALSE(oldComp);
    EXPECT_THROW(oldObj.get(), DeadRefError);
    for (auto& r : fresh) {
        ASSERT_TRUE(r);
        auto* t = r->getComponent<Tagged>();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->value, 7) << "a copy made in reused memory holds the source's values";
        EXPECT_EQ(r->getComponent<ParticleSystem>()->particleCount(), 0) << "and starts without particles";
        EXPECT_EQ(r->childCount(), 1u);
    }
}

TEST(RecyclerBlocks, ReuseWithinASizeClassAndLargeBlocksBypass) {
    struct Case {
        size_t first, second;  // sizes of the freed block and of the next request
        bool sameBlock;
    } cases[] = {
        {1, 16, true},         // the smallest class
        {17, 32, true},        // one class
        {24, 20, true},
        {32, 33, false},       // next class up
        {1000, 1024, true},
        {Recycler::kMaxBlock, Recycler::kMaxBlock - 1, true},
    };
    for (const Case& c : cases) {
        void* a = Recycler::allocate(c.first);
        Recycler::deallocate(a, c.first);
        void* b = Recycler::allocate(c.second);
        EXPECT_EQ(a == b, c.sameBlock) << c.first << " then " << c.second;
        Recycler::deallocate(b, c.second);
    }
    const size_t heap = Recycler::heapBlocks();
    void* big = Recycler::allocate(Recycler::kMaxBlock + 1);
    Recycler::deallocate(big, Recycler::kMaxBlock + 1);
    EXPECT_EQ(Recycler::heapBlocks(), heap) << "blocks above the largest class go to the heap directly";
}
