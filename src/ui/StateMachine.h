#pragma once
// The stack of open panels. It decides only which lifecycle operations run and in what order.
#include <vector>

#include "src/core/Singleton.h"
#include "src/ui/IState.h"

namespace vantrel {

class StateMachine : public SingletonMono<StateMachine> {
public:
    std::vector<engine::Ref<IState<>>> stateStack;

    int Count() const { return static_cast<int>(stateStack.size()); }
    IState<>* CurrentState() const;

    void PushState(IState<>& state, bool suspendCurrState);
    void PopState();
    void SwitchState(IState<>& state, bool useLoading);
    void ReplaceState(IState<>& state);

private:
    // Removes the top panel, suspending and then exiting it.
    void closeTop();

};

}  // namespace vantrel
