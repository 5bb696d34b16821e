#pragma once
// Generic states for the engine's tests. Each test scripts what its states
// do; every state reports to the trace what the engine asked of it
// ("exec:WORKER", "stop:WORKER:1", "error:WORKER", "exit:WORKER",
// "deleted:WORKER"). By default a state does nothing, stays until a command
// arrives, and its stop and error handlers lead to a new IDLE.

#include "cycle/engine/NCycleCommand.h"
#include "cycle/engine/NCycleState.h"
#include "cycle/engine/NCycleStatus.h"
#include "cycle/tests/CycleTestSupport.h"

#include <functional>
#include <string>

namespace CycleTest {

class ScriptedState;

struct Behaviour {
    std::function<void(ScriptedState&)> execute;
    std::function<NCycleState*(ScriptedState&, NCycleCommand*)> next;
    std::function<NCycleState*(ScriptedState&, bool)> stop;
    std::function<NCycleState*(ScriptedState&, const std::string&)> error;
};

class ScriptedState : public NCycleState {
public:
    ScriptedState(NCycleStatus* status, Trace& trace, Behaviour behaviour = {})
        : NCycleState(status), mTrace(trace), mBehaviour(std::move(behaviour))
    {
    }
    // Called by the concrete class's destructor, where the ID is still its own.
    void Deleted() { mTrace.Add("deleted:" + GetStateID()); }

    void ExecuteState() override
    {
        mTrace.Add("exec:" + GetStateID());
        if (mBehaviour.execute)
            mBehaviour.execute(*this);
    }
    void HandleExit() override { mTrace.Add("exit:" + GetStateID()); }
    NCycleState* HandleStop(bool force) override
    {
        mTrace.Add("stop:" + GetStateID() + ":" + (force ? "1" : "0"));
        return mBehaviour.stop ? mBehaviour.stop(*this, force) : MakeIdle();
    }
    NCycleState* HandleError(std::string text) override
    {
        mTrace.Add("error:" + GetStateID());
        return mBehaviour.error ? mBehaviour.error(*this, text) : MakeIdle();
    }
    NCycleState* GetNextState(NCycleCommand* command) override
    {
        return mBehaviour.next ? mBehaviour.next(*this, command) : nullptr;
    }
    NMachine* GetMachinePointer() override { return nullptr; }

    Trace& GetTrace() { return mTrace; }
    NCycleState* MakeIdle();

private:
    Trace& mTrace;
    Behaviour mBehaviour;
};

// Distinct classes give distinct state IDs.
#define CYCLE_TEST_STATE(NAME)                                                                                 \
    class NAME : public ScriptedState {                                                                        \
    public:                                                                                                    \
        using ScriptedState::ScriptedState;                                                                    \
        ~NAME() override { Deleted(); }                                                                        \
    };
CYCLE_TEST_STATE(WORKER)
CYCLE_TEST_STATE(IDLE)
CYCLE_TEST_STATE(NEXT)
#undef CYCLE_TEST_STATE

inline NCycleState* ScriptedState::MakeIdle()
{
    return new IDLE(status, mTrace);
}

} // namespace CycleTest
