/*
 * Drives a stack of panels and checks the order of the calls they get and which visual roots are
 * left showing. The recording panels append "id:call" to one list owned by the fixture, so one
 * comparison covers the order across panels. Tests clear the list once the setup calls no longer
 * matter.
 */
#include <gtest/gtest.h>

#include "src/ui/StateMachine.h"
#include "tests/support/EngineFixture.h"

using namespace vantrel;
using testsupport::EngineTest;

namespace {
// A panel that records its calls, with a visual root to show and hide.
struct Panel : IState<Panel> {
    std::string id;
    std::vector<std::string>* calls = nullptr;
    // Each override records first and then runs the base version, so the panel still behaves as an
    // ordinary one.
    void onSuspend() override { note("suspend"), IState<Panel>::onSuspend(); }
    void onResume() override { note("resume"), IState<Panel>::onResume(); }
    void onEnter() override { note("enter"), IState<Panel>::onEnter(); }
    void onExit() override { note("exit"), IState<Panel>::onExit(); }
    void note(const std::string& what) {
        if (calls) calls->push_back(id + ":" + what);
    }
};
struct Other : IState<Other> {};
}  // namespace

class PanelStack : public EngineTest {
protected:
    // The visual root is a child that starts hidden, so finding it active later shows that a stack
    // call turned it on.
    Panel& panel(const std::string& id) {
        auto& o = scene().createObject(id);
        auto& gui = scene().createObject(id + "Gui", &o);
        gui.setActive(false);
        auto& p = o.addComponent<Panel>();
        p.id = id;
        p.calls = &calls;
        p.guiMain = engine::Ref<engine::GameObject>(&gui);
        return p;
    }
    StateMachine& sm() { return StateMachine::Instance(); }
    std::vector<std::string> calls;
};

TEST_F(PanelStack, PushPopAndTheirCalls) {
    Panel& a = panel("a");
    Panel& b = panel("b");
    sm().PopState();  // empty: nothing happens
    EXPECT_EQ(sm().CurrentState(), nullptr);
    sm().PushState(a, true);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:enter"}));
    EXPECT_TRUE(a.guiMain->activeSelf());
    sm().PushState(b, false);
    EXPECT_TRUE(a.guiMain->activeSelf()) << "not suspended: stays visible";
    sm().PopState();
    // The pop resumes a although it was never suspended, so a resume can reach a panel that is
    // already showing.
    EXPECT_EQ(calls, (std::vector<std::string>{"a:enter", "b:enter", "b:exit", "a:resume"}));
    sm().PushState(b, true);
    EXPECT_FALSE(a.guiMain->activeSelf());
    EXPECT_EQ(sm().CurrentState(), &b);
    EXPECT_EQ(sm().Count(), 2);
    sm().PushState(b, true);
    EXPECT_EQ(sm().Count(), 3) << "the same panel can be pushed twice";
}

TEST_F(PanelStack, SwitchClosesAllReplaceOnlyTheTop) {
    Panel& a = panel("a");
    Panel& b = panel("b");
    Panel& c = panel("c");
    Panel& d = panel("d");
    for (bool loading : {false, true}) {
        // The switch leaves d alone; the two pushes then make the stack d, a, b from the bottom
        // up.
        sm().SwitchState(d, loading);  // start from one known state
        sm().PushState(a, false);
        sm().PushState(b, false);
        calls.clear();
        sm().ReplaceState(c);
        // Nothing is resumed in between: c takes the place of b directly, and the count stays at
        // three.
        EXPECT_EQ(calls, (std::vector<std::string>{"b:suspend", "b:exit", "c:enter"}));
        EXPECT_EQ(sm().Count(), 3);
        calls.clear();
        sm().SwitchState(b, loading);
        // The old panels are closed from the top down, each suspended before its exit, and the new
        // one enters last.
        EXPECT_EQ(calls, (std::vector<std::string>{"c:suspend", "c:exit", "a:suspend", "a:exit", "d:suspend", "d:exit",
                                                   "b:enter"}));
        EXPECT_EQ(sm().Count(), 1);
        EXPECT_EQ(sm().CurrentState(), &b);
    }
}

TEST_F(PanelStack, DestroyedPanelBeneathIsSkippedButCounted) {
    Panel& a = panel("a");
    Panel& b = panel("b");
    sm().PushState(a, true);
    sm().PushState(b, true);
    // The panel dies while its entry is still on the stack. Popping b must then not call into a,
    // yet the entry remains, which is why the count is 1 and not 0.
    scene().destroyImmediate(a.gameObject());
    calls.clear();
    sm().PopState();
    EXPECT_EQ(calls, (std::vector<std::string>{"b:exit"}));
    EXPECT_EQ(sm().Count(), 1);
}

TEST_F(PanelStack, InstanceFindsOrMakesThePanel) {
    Other& made = Other::Instance();
    EXPECT_EQ(made.gameObject().name(), "Other");
    EXPECT_EQ(&Other::Instance(), &made);
    // With the first one gone, the lookup has to find the component placed by hand, whatever its
    // object is called.
    scene().destroyImmediate(made.gameObject());
    auto& placed = scene().createObject("Placed").addComponent<Other>();
    EXPECT_EQ(&Other::Instance(), &placed);
}
