#include <gtest/gtest.h>

#include "engine/scene/ComponentCast.h"
#include "engine/scene/Scene.h"
#include "tests/support/EngineFixture.h"

using namespace engine;
using testsupport::EngineTest;

namespace {

// A hierarchy with the awkward shapes: an interface ahead of the component base (so the
// component sits at an offset inside its object), a class derived from a concrete component,
// and a stranger that shares no class with the others.
struct Listener {
    virtual ~Listener() = default;
    virtual int heard() const { return 1; }
    long pad[3] = {};
};
struct Plain : ComponentT<Plain> {
    int value = 1;
};
struct Special : ComponentT<Special, Plain> {
    Special() { value = 2; }
};
struct Hearing : Listener, ComponentT<Hearing> {
    int heard() const override { return 3; }
};
struct Stranger : ComponentT<Stranger> {};

}  // namespace

class ComponentCasting : public EngineTest {};

// Each cast is asked twice: once to work the answer out, once from what was kept, and always
// the same as dynamic_cast, whatever class was asked about before.
TEST_F(ComponentCasting, GivesWhatDynamicCastGives) {
    GameObject& o = scene().createObject("o");
    Component* parts[] = {&o.addComponent<Plain>(), &o.addComponent<Special>(), &o.addComponent<Hearing>(),
                          &o.addComponent<Stranger>()};
    for (int round = 0; round < 2; ++round)
        for (Component* c : parts) {
            SCOPED_TRACE(c->typeName());
            EXPECT_NE(c->classNumber(), 0u);
            EXPECT_EQ(componentCast<Plain>(c), dynamic_cast<Plain*>(c));
            EXPECT_EQ(componentCast<Special>(c), dynamic_cast<Special*>(c));
            EXPECT_EQ(componentCast<Hearing>(c), dynamic_cast<Hearing*>(c));
            EXPECT_EQ(componentCast<Listener>(c), dynamic_cast<Listener*>(c));
            EXPECT_EQ(componentCast<const Plain>(static_cast<const Component*>(c)), dynamic_cast<const Plain*>(c));
        }
    // Through the offset: the Listener part of a Hearing is not at its Component's address.
    auto* h = componentCast<Listener>(parts[2]);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(static_cast<void*>(h), static_cast<void*>(parts[2]));
    EXPECT_EQ(h->heard(), 3);
    EXPECT_EQ(o.getComponent<Plain>()->value, 1);
    EXPECT_EQ(o.getComponent<Special>()->value, 2);
}

TEST_F(ComponentCasting, CopiesAndLooseComponentsCastAsWell) {
    GameObject& o = scene().createObject("o");
    o.addComponent<Hearing>();
    GameObject& copy = scene().instantiate(o);
    Component* c = copy.components()[0].get();
    EXPECT_EQ(c->classNumber(), o.components()[0]->classNumber());
    EXPECT_EQ(componentCast<Listener>(c), dynamic_cast<Listener*>(c));
    // Never joined an object: no number, dynamic_cast answers.
    Special loose;
    EXPECT_EQ(loose.classNumber(), 0u);
    EXPECT_EQ(componentCast<Plain>(&loose), static_cast<Plain*>(&loose));
    EXPECT_EQ(componentCast<Stranger>(&loose), nullptr);
    EXPECT_EQ(componentCast<Plain>(static_cast<Component*>(nullptr)), nullptr);
}
