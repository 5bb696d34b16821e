#pragma once
// Stand-ins for the edger's machine-mode states in the tests of the state
// bases: each records how it was made (follow-up state, production flag,
// part command) and does nothing when run. Their class names are the state
// IDs of the real states, in a namespace of their own.

#include "cycle/engine/NCycleCommand.h"
#include "cycle/states/NEdgerCalibrationCycleState.h"
#include "cycle/states/NEdgerCycleProcessState.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "cycle/tests/CycleTestSupport.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace EdgerTest {

class MadeState : public NEdgerCycleState {
public:
    MadeState(NEdgerCycleStatus* status, NMachine* machine, CycleTest::Trace& trace)
        : NEdgerCycleState(status, machine), trace(trace)
    {
    }
    void ExecuteState() override
    {
        trace.Add("exec:" + GetStateID());
        if (execute)
            execute();
    }
    // Marks every command it sees, as the screen states do, and stays.
    NCycleState* GetNextState(NCycleCommand* command) override
    {
        if (!command->HasBeenProcessed())
            command->SetHasBeenProcessed();
        return nullptr;
    }

    CycleTest::Trace& trace;
    std::function<void()> execute;
    std::unique_ptr<NEdgerCycleState> followUp;
    bool showProduction = false;
    NPartCommand* partCommand = nullptr;
};

#define EDGER_TEST_STATE(NAME)                                                                                 \
    class NAME : public MadeState {                                                                            \
    public:                                                                                                    \
        using MadeState::MadeState;                                                                            \
    };
EDGER_TEST_STATE(MACHINE_STARTUP)
EDGER_TEST_STATE(WAIT_FOR_RESET)
EDGER_TEST_STATE(RESET)
EDGER_TEST_STATE(READY)
EDGER_TEST_STATE(CYCLE_READY)
EDGER_TEST_STATE(MATERIAL_SETTINGS_READY)
EDGER_TEST_STATE(CALIBRATION_READY)
EDGER_TEST_STATE(CALIBRATION_AUTO_SELECT)
EDGER_TEST_STATE(DIAGNOSTICS_READY)
EDGER_TEST_STATE(MAINTENANCE_READY)
#undef EDGER_TEST_STATE

// "RESET(READY:production)": the ID, then what it was made with.
inline std::string Describe(const NCycleState* state)
{
    if (state == nullptr)
        return "none";
    const auto* made = dynamic_cast<const MadeState*>(state);
    std::string text = state->GetStateID();
    if (made == nullptr)
        return text;
    if (made->GetStateID() == "READY")
        text += made->showProduction ? ":production" : ":home";
    if (made->followUp)
        text += "(" + Describe(made->followUp.get()) + ")";
    if (made->partCommand)
        text += "[part command]";
    return text;
}

class TestStateMaker : public NEdgerStateMaker {
public:
    explicit TestStateMaker(CycleTest::Trace& trace) : mTrace(trace) {}

    // What every state made from now on does when it runs (nothing by default).
    std::function<void()> onExecute;

    NEdgerCycleState* MachineStartup(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* followUp) override
    {
        auto* state = WithFollowUp(new MACHINE_STARTUP(s, m, mTrace), followUp);
        state->execute = onExecute;
        return state;
    }
    NEdgerCycleState* WaitForReset(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* followUp) override
    {
        return WithFollowUp(new WAIT_FOR_RESET(s, m, mTrace), followUp);
    }
    NEdgerCycleState* Reset(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* followUp) override
    {
        return WithFollowUp(new RESET(s, m, mTrace), followUp);
    }
    NEdgerCycleState* Ready(NEdgerCycleStatus* s, NMachine* m, bool showProduction) override
    {
        auto* state = new READY(s, m, mTrace);
        state->showProduction = showProduction;
        return state;
    }
    NEdgerCycleState* CycleReady(NEdgerCycleStatus* s, NMachine* m) override { return new CYCLE_READY(s, m, mTrace); }
    NEdgerCycleState* MaterialSettingsReady(NEdgerCycleStatus* s, NMachine* m) override
    {
        return new MATERIAL_SETTINGS_READY(s, m, mTrace);
    }
    NEdgerCycleState* CalibrationReady(NEdgerCycleStatus* s, NMachine* m) override
    {
        return new CALIBRATION_READY(s, m, mTrace);
    }
    NEdgerCycleState* CalibrationAutoSelect(NEdgerCycleStatus* s, NMachine* m) override
    {
        return new CALIBRATION_AUTO_SELECT(s, m, mTrace);
    }
    NEdgerCycleState* DiagnosticsReady(NEdgerCycleStatus* s, NMachine* m) override
    {
        return new DIAGNOSTICS_READY(s, m, mTrace);
    }
    NEdgerCycleState* MaintenanceReady(NEdgerCycleStatus* s, NMachine* m, NPartCommand* partCommand) override
    {
        auto* state = new MAINTENANCE_READY(s, m, mTrace);
        state->partCommand = partCommand;
        return state;
    }

private:
    static MadeState* WithFollowUp(MadeState* state, NEdgerCycleState* followUp)
    {
        state->followUp.reset(followUp);
        return state;
    }

    CycleTest::Trace& mTrace;
};

// A process state of a run whose behaviour the test decides; its ID is its class name.
class ProcessStep : public NEdgerCycleProcessState {
public:
    ProcessStep(NEdgerCycleStatus* status, NMachine* machine, ProcessQueue* queue, CycleTest::Trace& trace)
        : NEdgerCycleProcessState(status, machine, queue), trace(trace)
    {
    }
    void ExecuteState() override { trace.Add("exec:" + GetStateID()); }
    NCycleState* GetNextState(NCycleCommand*) override { return nullptr; }
    std::unique_ptr<NEdgerCycleProcessState> Clone() const override { return std::make_unique<ProcessStep>(*this); }

    CycleTest::Trace& trace;
};

#define PROCESS_TEST_STATE(NAME)                                                                               \
    class NAME : public ProcessStep {                                                                          \
    public:                                                                                                    \
        using ProcessStep::ProcessStep;                                                                        \
        ~NAME() override { trace.Add("deleted:" #NAME); }                                                      \
    };
PROCESS_TEST_STATE(PROBE_PHASE)
PROCESS_TEST_STATE(FINISH_PROCESS)
#undef PROCESS_TEST_STATE

// A spindle phase whose cut the test declares running or not.
class SPINDLE_PHASE : public ProcessStep {
public:
    using ProcessStep::ProcessStep;
    ~SPINDLE_PHASE() override { trace.Add("deleted:SPINDLE_PHASE"); }
    std::unique_ptr<NEdgerCycleProcessState> Clone() const override { return std::make_unique<SPINDLE_PHASE>(*this); }
    bool cutting = false;

protected:
    bool IsSpindleProfileRunning() const override { return cutting; }
};

// A calibration parked during its test cut; records its cancellation.
class CALIBRATION_STEP : public NEdgerCalibrationCycleState {
public:
    CALIBRATION_STEP(NEdgerCycleStatus* status, NMachine* machine, CycleTest::Trace& trace)
        : NEdgerCalibrationCycleState(status, machine), trace(trace)
    {
    }
    ~CALIBRATION_STEP() override { trace.Add("deleted:CALIBRATION_STEP"); }
    void ExecuteState() override {}
    NCycleState* GetNextState(NCycleCommand*) override { return nullptr; }
    void CancelCalibration(NCycleMessage* message) override
    {
        trace.Add(std::string("cancel:") + (message != nullptr ? "dialog" : "none"));
        if (cancelFails)
            throw std::runtime_error("clamp did not open");
    }

    CycleTest::Trace& trace;
    bool cancelFails = false;
};

} // namespace EdgerTest
