#pragma once
// Test support of the set-up calibrations that cut test lenses: the
// application's maker with a stand-in for the edging run, and a fixture that
// reads (and cleans up) the continuation a test cut parks in the status.

#include "cycle/states/mode/NEdgerModeStateMaker.h"
#include "cycle/tests/CalibTestSupport.h"
#include "job/lens/NLensToolSelection.h"
#include "tooling/NProcessData.h"
#include "tooling/NToolStore.h"

#include <memory>
#include <string>
#include <vector>

namespace CalibSetupTest {

// Named as the edging run's first state.
class PREPARE_PROCESS : public EdgerTest::MadeState {
public:
    using MadeState::MadeState;
};

class TestCutMaker : public NEdgerModeStateMaker {
public:
    explicit TestCutMaker(CycleTest::Trace& trace) : mTrace(trace) {}
    NEdgerCycleState* PrepareProcess(NEdgerCycleStatus* s, NMachine* m) override
    {
        return new PREPARE_PROCESS(s, m, mTrace);
    }

private:
    CycleTest::Trace& mTrace;
};

class TestCutStates : public CalibTest::CalibStates {
protected:
    TestCutStates() { status->SetStateMaker(std::make_shared<TestCutMaker>(trace)); }
    ~TestCutStates() override
    {
        TakeParked();
        status->calibrationTool = nullptr;
        // The lists observe the tray: gone before it is.
        tray->Frame.RightEye.SetToolSelection(nullptr);
        tray->Frame.LeftEye.SetToolSelection(nullptr);
        rightTools.reset();
        leftTools.reset();
    }
    // The eyes' tool lists over the machine's tool store, as the
    // application gives them to the tray.
    void WithToolLists()
    {
        NToolStore* store = machine->GetProcessData()->GetToolStore(true);
        rightTools = std::make_unique<NJob::NLensToolSelection>(store, &tray->RightLens.Material,
                                                                &tray->Frame.RightEye.EdgeStyle.Type);
        leftTools = std::make_unique<NJob::NLensToolSelection>(store, &tray->LeftLens.Material,
                                                               &tray->Frame.LeftEye.EdgeStyle.Type);
        tray->Frame.RightEye.SetToolSelection(rightTools.get());
        tray->Frame.LeftEye.SetToolSelection(leftTools.get());
    }
    // The continuation parked for the edging run, when it is a State.
    template <class State>
    State* Parked()
    {
        return dynamic_cast<State*>(status->pendingCalibration);
    }
    void TakeParked()
    {
        delete status->pendingCalibration;
        status->pendingCalibration = nullptr;
    }
    // Dialogs with that text shown after the first `from` dialogs.
    int ShownSince(size_t from, const std::string& text) const
    {
        const std::vector<std::string> texts = Texts();
        int count = 0;
        for (size_t i = from; i < texts.size(); ++i)
            count += texts[i].find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    std::unique_ptr<NJob::NLensToolSelection> rightTools;
    std::unique_ptr<NJob::NLensToolSelection> leftTools;
};

} // namespace CalibSetupTest
