#pragma once
// Test support of a calibration's test cut on the running cycle: a small
// planner with a roughing and a finishing pass stands in for the tool-path
// planner, the machine has the catalogue's main wheel stack in its tool
// store, and the cycle starts on the calibration screen with the scripted
// operator answering its dialogs.

#include "cycle/engine/NEdgerCycle.h"
#include "cycle/states/calib/CALIBRATION_MENU.h"
#include "cycle/states/mode/NEdgerModeStateMaker.h"
#include "cycle/states/process/PREPARE_PROCESS.h"
#include "cycle/tests/CalibTestSupport.h"
#include "job/lens/NLens.h"
#include "job/lens/NLensToolSelection.h"
#include "nutils/geometry/NAngle.h"
#include "tooling/NProcessData.h"
#include "tooling/NTool.h"
#include "tooling/NToolStore.h"
#include "toolpath/phase/NCyclePhase.h"
#include "toolpath/planner/NToolPath.h"
#include "toolpath/point/NCycleParams.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace calibrunsupport {

// A cutting pass of the given type: one turn of the lens at a fixed radius,
// with its motion profile ready; a failing pass cannot be planned.
class TurnPhase : public NCyclePhase {
public:
    TurnPhase(int type, double radius, bool fails = false) : mFails(fails)
    {
        mPhaseType = type;
        mMotorSpeed = 10.0;
        mBladeRadius = 11.0;
        for (int i = 0; i <= 36; ++i) {
            NToolPathPoint point;
            point.SetX(radius);
            point.SetZ(2.0);
            point.SetC(i * NAngle::TWO_PI / 36);
            point.SetTime(0.01);
            mToolPath.push_back(point);
        }
    }
    void Calculate() override
    {
        if (mFails)
            throw NUtils::NWException("The finishing pass cannot be planned");
        CreatePVTProfile();
    }

private:
    bool mFails;
};

// The planner of the test cut: a roughing and a finishing pass (the flat
// test lens is not probed).
class RoughAndFinish : public NToolPath {
public:
    RoughAndFinish(NJob::NLens* lens, NJob::NEye* eye, NCycleParams* params, NJob::NLensToolSelection* selection,
                   NEdgeProfile::NLensProfileOptions* options, double hysteresis, NChuck* chuck,
                   NTopSideClamp* clamp, bool finishFails)
        : NToolPath(lens, eye, params, selection, options, hysteresis, chuck, clamp, false), mFinishFails(finishFails)
    {
    }
    ~RoughAndFinish() override { StopAndWait(); }

protected:
    void DetermineCyclePhases(std::unique_ptr<NCyclePhase> startPhase) override
    {
        NCyclePhase* link = nullptr;
        AddPhase(std::move(startPhase), &link);
        AddPhase(std::make_unique<TurnPhase>(NCyclePhase::PHASE_ROUGHING, 27.0), &link);
        AddPhase(std::make_unique<TurnPhase>(NCyclePhase::PHASE_FINISHING, 25.0, mFinishFails), &link);
    }

private:
    bool mFinishFails;
};

// What the planner was given for each cut.
struct PlannedCut {
    double userBoxSize = 0.0;
    bool simulatedProbing = false;
    bool probeInsideShape = false;
    // The finishing wheel chosen for the cut, and its radius then.
    NTool* finishingTool = nullptr;
    double finishingRadius = 0.0;
};

// The application's maker, the cycle starting on the calibration screen and
// the reset states left to stand-ins.
class ScreenMaker : public NEdgerModeStateMaker {
public:
    explicit ScreenMaker(CycleTest::Trace& trace) : mStandIns(trace) {}
    NEdgerCycleState* MachineStartup(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* f) override
    {
        delete f;
        return new NEdgerCycleStates::CALIBRATION_READY(s, m);
    }
    NEdgerCycleState* WaitForReset(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* f) override
    {
        return mStandIns.WaitForReset(s, m, f);
    }
    NEdgerCycleState* Reset(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* f) override
    {
        return mStandIns.Reset(s, m, f);
    }

private:
    EdgerTest::TestStateMaker mStandIns;
};

// Every state the cycle runs, in order, from the published "CycleState".
class StateLog : public NUtils::NObserver {
public:
    void UpdateObserver(NUtils::NObservable* observable, void*) override
    {
        const auto* state = dynamic_cast<NUtils::NStringParam*>(observable);
        if (state == nullptr)
            return;
        const std::string id = state->GetValue();
        std::lock_guard<std::mutex> lock(mMutex);
        if (!id.empty() && (mStates.empty() || mStates.back() != id))
            mStates.push_back(id);
    }
    std::vector<std::string> Get() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mStates;
    }

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mStates;
};

// The edger's cycle; the planner of the last run goes once the thread has ended.
class CutCycle : public NEdgerCycle {
public:
    using NEdgerCycle::NEdgerCycle;
    ~CutCycle() override
    {
        EndThread();
        NEdgerCycleStatus* status = GetEdgerStatus();
        delete status->toolPath;
        status->toolPath = nullptr;
    }
};

using CycleTest::ReadFile;

// The calibration states on the running cycle, from the calibration screen.
class CalibRunStates : public CalibTest::CalibStates {
protected:
    CalibRunStates()
    {
        hmi.StopAnswering();
        hmi.Detach();
        // The machine's wheels: the catalogue's main stack in the tool store.
        std::string stack = ReadFile(std::string(ARVEX_SOURCE_DIR) + "/defaults/toolCatalog/07-316-852.xml");
        const std::string uid = "<uid>07-316-852</uid>";
        stack.replace(stack.find(uid), uid.size(), "<uid>T0001</uid>");
        folder.WriteFile("setup/toolstore/07-316-852 T0001.xml", stack);
        // The machine starts again with them.
        status.reset();
        machine.reset();
        machine = std::make_unique<NMachine>(false);
        status = std::make_unique<NEdgerCycleStatus>(machine->GetPreferences());
        status->SetStateMaker(std::make_shared<ScreenMaker>(trace));
        status->tray = tray.get();
        status->processStates = &queue;
        status->startupDone = true;
        status->axesHomed = true;
        NToolStore* store = machine->GetProcessData()->GetToolStore(true);
        tools = std::make_unique<NJob::NLensToolSelection>(store, &tray->RightLens.Material,
                                                           &tray->Frame.RightEye.EdgeStyle.Type);
        tray->Frame.RightEye.SetToolSelection(tools.get());
        NEdgerCycleStates::PREPARE_PROCESS::SetPlannerTimeoutMs(20000);
        PlanCuts(false);
        status->CycleState.AddObserver(&states);
        owned = status.release();
        cycle = std::make_unique<CutCycle>(owned, machine.get());
        operatorStandIn = std::make_unique<CalibTest::DialogResponder>(*cycle->GetMessagePointer());
    }
    ~CalibRunStates() override
    {
        using NEdgerCycleStates::PREPARE_PROCESS;
        operatorStandIn->StopAnswering();
        owned->CycleState.RemoveObserver(&states);
        cycle.reset(); // deletes the status
        operatorStandIn.reset();
        queue.clear();
        tray->Frame.RightEye.SetToolSelection(nullptr);
        PREPARE_PROCESS::SetPlannerTimeoutMs(PREPARE_PROCESS::kDefaultPlannerTimeoutMs);
        PREPARE_PROCESS::SetToolPathMaker(nullptr);
    }

    void PlanCuts(bool finishFails)
    {
        NEdgerCycleStates::PREPARE_PROCESS::SetToolPathMaker(
            [this, finishFails](NJob::NLens* lens, NJob::NEye* eye, NCycleParams* params,
                                NJob::NLensToolSelection* selection, NEdgeProfile::NLensProfileOptions* options,
                                double hysteresis, NChuck* chuck, NTopSideClamp* clamp) -> NToolPath* {
                {
                    NUtils::NListParam& finishing = selection->GetList(NJob::NLensToolSelection::FINISHING);
                    auto* item = finishing.GetListItem(finishing.GetCurrentIndex());
                    auto* tool = item != nullptr ? static_cast<NTool*>(item->GetItem()) : nullptr;
                    std::lock_guard<std::mutex> lock(cutsMutex);
                    cuts.push_back(PlannedCut{lens->UserBoxSize.GetValue(), params->GetSimulatedProbing(),
                                              params->GetCanInitialProbeInsideShape(), tool,
                                              tool != nullptr ? tool->GetRadius() : 0.0});
                }
                return new RoughAndFinish(lens, eye, params, selection, options, hysteresis, chuck, clamp,
                                          finishFails);
            });
    }
    std::vector<PlannedCut> Cuts()
    {
        std::lock_guard<std::mutex> lock(cutsMutex);
        return cuts;
    }

    // Starts the calibration of the request from the calibration screen.
    void StartCalibration(const std::string& request, CalibTest::Script& script)
    {
        operatorStandIn->SetScript(script.Build());
        cycle->Resume();
        ASSERT_TRUE(cycle->WaitForState("CALIBRATION_READY", 20000)) << "the calibration screen was not shown";
        owned->GetCalibrationRequest(request)->SetValue(true);
        cycle->SendCommand(NEdgerCycleStates::CALIBRATION_READY::kStartCalibration, true);
    }
    // The states run and the dialogs shown: a run that stopped on an error
    // names it.
    std::string StatesText() const
    {
        std::string text;
        for (const auto& id : states.Get())
            text += id + " ";
        text += "; dialogs:";
        for (const CycleTest::SeenDialog& dialog : operatorStandIn->Seen())
            text += " [" + dialog.text + "]";
        return text;
    }

    NEdgerCycleProcessState::ProcessQueue queue;
    std::unique_ptr<NJob::NLensToolSelection> tools;
    std::mutex cutsMutex;
    std::vector<PlannedCut> cuts;
    StateLog states;
    NEdgerCycleStatus* owned = nullptr;
    std::unique_ptr<CutCycle> cycle;
    std::unique_ptr<CalibTest::DialogResponder> operatorStandIn;
};

} // namespace calibrunsupport
