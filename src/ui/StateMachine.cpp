/*
 * Keeps open panels in a stack with the visible top at the back, and calls their lifecycle
 * operations as they come and go.
 */
#include "src/ui/StateMachine.h"

namespace vantrel {

IState<>* StateMachine::CurrentState() const {
    if (stateStack.empty()) return nullptr;
    return stateStack.back().raw();
}

void StateMachine::PushState(IState<>& state, bool suspendCurrState) {
    if (!stateStack.empty() && suspendCurrState) stateStack.back()->onSuspend();
    stateStack.emplace_back(&state);
    state.onEnter();
}

void StateMachine::PopState() {
    if (stateStack.empty()) return;
    engine::Ref<IState<>> top = stateStack.back();
    stateStack.pop_back();
    top->onExit();
    // The panel below is resumed whether or not it was suspended when covered, and is skipped if
    // it has been destroyed.
    if (!stateStack.empty())
        if (IState<>* below = stateStack.back().tryGet()) below->onResume();
}

// Needs a non-empty stack, which both callers check first.
void StateMachine::closeTop() {
    engine::Ref<IState<>> top = stateStack.back();
    stateStack.pop_back();
    top->onSuspend();
    top->onExit();
}

void StateMachine::SwitchState(IState<>& state, bool /*useLoading: kept for callers, no effect*/) {
    while (!stateStack.empty()) closeTop();
    stateStack.emplace_back(&state);
    state.onEnter();
}

void StateMachine::ReplaceState(IState<>& state) {
    // Only the top is closed, and the panels beneath get no onResume.
    if (!stateStack.empty()) closeTop();
    stateStack.emplace_back(&state);
    state.onEnter();
}

}  // namespace vantrel
