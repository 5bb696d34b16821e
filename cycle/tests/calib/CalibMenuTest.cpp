// The calibration screen, the run that serves the requested calibrations in
// their order (machine and tool lists), and the tool pages' automatic choice.

#include "cycle/states/calib/CALIBRATION_MENU.h"
#include "cycle/states/mode/NEdgerModeStateMaker.h"
#include "cycle/tests/CalibTestSupport.h"
#include "tooling/NMaterialLibrary.h"
#include "tooling/NProcessData.h"
#include "tooling/NProcessDataLibrary.h"
#include "tooling/NTool.h"

using namespace CalibTest;
using EdgerTest::Describe;
namespace S = NEdgerCycleStates;

namespace {

// A calibration as CALIBRATION_RUN made it.
class CANDIDATE : public NEdgerCycleState {
public:
    CANDIDATE(NEdgerCycleStatus* s, NMachine* m, CycleTest::Trace& trace, std::string id, bool tool, bool aux)
        : NEdgerCycleState(s, m), trace(trace), id(std::move(id)), tool(tool), aux(aux)
    {
        // The parameter id is emptied by the move, but Name() reads the members, which are filled
        // by the time this body runs.
        trace.Add("made:" + Name());
    }
    // The body runs before the members are destroyed, so Name() still gives the full text here.
    // The trace is held by reference and has to outlive the candidate.
    ~CANDIDATE() override { trace.Add("deleted:" + Name()); }
    // The text the tables below compare with: C_AXIS with both flags off gives "C_AXIS(machine)",
    // GROOVE_LOCATION_AND_DIAMETER with both on gives "GROOVE_LOCATION_AND_DIAMETER(tool,aux)".
    std::string Name() const { return id + (tool ? "(tool" : "(machine") + (aux ? ",aux)" : ")"); }
    void ExecuteState() override {}
    NCycleState* GetNextState(NCycleCommand*) override { return nullptr; }

    CycleTest::Trace& trace;
    std::string id;
    bool tool;
    bool aux;
};

// The application's maker with stand-ins for the states outside the menu.
class MenuMaker : public NEdgerModeStateMaker {
public:
    explicit MenuMaker(CycleTest::Trace& trace) : mTrace(trace), mStandIns(trace) {}
    NEdgerCycleState* MachineStartup(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* f) override
    {
        return mStandIns.MachineStartup(s, m, f);
    }
    NEdgerCycleState* WaitForReset(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* f) override
    {
        return mStandIns.WaitForReset(s, m, f);
    }
    NEdgerCycleState* CycleReady(NEdgerCycleStatus* s, NMachine* m) override { return mStandIns.CycleReady(s, m); }
    NEdgerCycleState* CalibrationReady(NEdgerCycleStatus* s, NMachine* m) override
    {
        return mStandIns.CalibrationReady(s, m);
    }
    NEdgerCycleState* CalibrationAutoSelect(NEdgerCycleStatus* s, NMachine* m) override
    {
        return mStandIns.CalibrationAutoSelect(s, m);
    }
    // Keeps id, tool and aux as they were passed, so the described name shows which variant
    // CALIBRATION_RUN asked for without a real calibration being built.
    NEdgerCycleState* Calibration(NEdgerCycleStatus* s, NMachine* m, const std::string& id, bool tool,
                                  bool aux) override
    {
        return new CANDIDATE(s, m, mTrace, id, tool, aux);
    }

private:
    CycleTest::Trace& mTrace;
    EdgerTest::TestStateMaker mStandIns;
};

class CalibMenu : public CalibStates {
protected:
    // Starts from a machine that is started up and homed. Without axesHomed the screen leads to
    // MACHINE_STARTUP, and without startupDone the tool calibration does the same, so the other
    // outcomes could not be reached.
    CalibMenu()
    {
        status->SetStateMaker(std::make_shared<MenuMaker>(trace));
        status->startupDone = true;
        status->axesHomed = true;
    }
    void Request(const std::string& name, bool on = true) { status->GetCalibrationRequest(name)->SetValue(on); }
    bool Requested(const std::string& name) { return status->GetCalibrationRequest(name)->GetValue(); }
    // The successor of one CALIBRATION_RUN pass, described.
    std::string RunOnce()
    {
        // A new CALIBRATION_RUN for each pass: what carries over from one pass to the next is in
        // the status, above all the request flags.
        S::CALIBRATION_RUN run(status.get(), machine.get());
        // Nothing is posted to this command, so the choice rests on the requests and the
        // calibration tool.
        NEdgerCycleCommand none;
        // The successor belongs to this function and is deleted on return, after its description
        // has been copied into the result.
        std::unique_ptr<NCycleState> next(run.GetNextState(&none));
        // A CANDIDATE gives its own name with the variant in brackets; other successors, such as
        // CALIBRATION_READY once nothing is left to serve, go through Describe().
        if (auto* chosen = dynamic_cast<CANDIDATE*>(next.get()))
            return chosen->Name();
        return Describe(next.get());
    }
    // Builds a tool of the given shape with the process data the library holds for processType.
    // "CYLINDER" gives a cylinder tool and any other text a bevel tool. The caller gets a plain
    // pointer; the fixture keeps the ownership.
    NTool* ToolOf(const char* geometry, const char* processType)
    {
        std::unique_ptr<NTool> tool;
        if (std::string(geometry) == "CYLINDER")
            tool = std::make_unique<NCylinderTool>("calibrated");
        else
            tool = std::make_unique<NBevelTool>("calibrated");
        tool->GetProcessDataUnsafeCalibrationOnly().SetProcessData(
            machine->GetProcessData()->GetProcessDataLibrary()->GetToolType(processType));
        // When the vector grows it moves the owning pointers and not the tools, so pointers
        // returned by earlier calls stay valid.
        tools.push_back(std::move(tool));
        return tools.back().get();
    }

    // Destroyed before the members of the base fixture, so the status outlives these tools. Tests
    // that store one in calibrationTool set it back to null before they end.
    std::vector<std::unique_ptr<NTool>> tools;
};

} // namespace

// Each row sets up the status, posts one command to a new CALIBRATION_READY and compares the
// successor. "none" stands for a null successor, which means staying on the screen.
TEST_F(CalibMenu, TheScreenLeadsEachCommandToItsStateAndConsumesIt)
{
    struct Case {
        const char* name;
        int code;
        // Posted as intParameterA. The screen change row is the one that sets it: code 0 with
        // screen 2 leads to CYCLE_READY.
        int screen;
        bool resetRequired;
        bool homed;
        // The command was already consumed before the screen saw it.
        bool processed;
        const char* expected;
    };
    // The homing check does not depend on the command: code 2 gives "none" on a homed machine but
    // MACHINE_STARTUP on one that is not, and a served command 5 still leads to MACHINE_STARTUP
    // there. With a reset required, command 5 is not refused; the run becomes the state that
    // follows the reset.
    const Case cases[] = {
        {"start", 5, 0, false, true, false, "CALIBRATION_RUN"},
        {"start after a cancelled calibration", 5, 0, true, true, false, "WAIT_FOR_RESET(CALIBRATION_RUN)"},
        {"reset", 17, 0, false, true, false, "WAIT_FOR_RESET"},
        {"screen change", 0, 2, false, true, false, "CYCLE_READY"},
        {"tool calibration", 10, 0, false, true, false, "CALIBRATION_AUTO_SELECT"},
        {"another command", 2, 0, false, true, false, "none"},
        {"a command already served", 5, 0, false, true, true, "none"},
        {"machine not homed", 2, 0, false, false, false, "MACHINE_STARTUP"},
        {"machine not homed, command served", 5, 0, false, false, true, "MACHINE_STARTUP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        status->resetRequired = c.resetRequired;
        status->axesHomed = c.homed;
        NEdgerCycleCommand command;
        NCycleCommand::Arguments arguments;
        arguments.intParameterA = c.screen;
        command.Post(c.code, arguments);
        if (c.processed)
            command.SetHasBeenProcessed();
        S::CALIBRATION_READY ready(status.get(), machine.get());
        std::unique_ptr<NCycleState> next(ready.GetNextState(&command));
        EXPECT_EQ(Describe(next.get()), c.expected);
        // Holds for the "none" rows too: a command the screen has no use for is consumed and does
        // not stay pending.
        EXPECT_TRUE(command.HasBeenProcessed());
        // One command 5 starts one run.
        if (next && !c.processed && c.homed) {
            // Rows without homing are left out, because there the screen leads to MACHINE_STARTUP
            // even when the command is served, as the last row shows.
            std::unique_ptr<NCycleState> again(ready.GetNextState(&command));
            EXPECT_EQ(again, nullptr);
        }
    }
}

// Sets each value to the opposite of what is expected and then builds the screen. The checks
// before ExecuteState() show that the constructor does the resetting, so merely creating a
// CALIBRATION_READY drops pending requests.
TEST_F(CalibMenu, TheScreenStartsWithNothingRequestedAndNoProbingInsideTheShape)
{
    // Moved away from ID 0 first, so that finding 0 afterwards proves the reset.
    tray->SizingMethod.GoToID(1);
    for (const char* name : NEdgerCycleStatus::kCalibrationRequestNames)
        Request(name);
    // Not one of the names in kCalibrationRequestNames, so it has to survive the reset that clears
    // those.
    status->AuxSpindleBurnin = true;
    // A local tool is enough, since the screen's constructor takes the pointer out of the status
    // again before the tool goes out of scope.
    NCylinderTool tool("calibrated");
    status->calibrationTool = &tool;
    Prefs().CanInitialProbeInsideShape.SetValue(true);

    S::CALIBRATION_READY ready(status.get(), machine.get());
    EXPECT_EQ(tray->SizingMethod.GetId(), 0);
    for (const char* name : NEdgerCycleStatus::kCalibrationRequestNames)
        EXPECT_FALSE(Requested(name)) << name;
    EXPECT_TRUE(status->AuxSpindleBurnin.GetValue());
    EXPECT_EQ(status->calibrationTool.load(), nullptr);
    EXPECT_FALSE(Prefs().CanInitialProbeInsideShape.GetValue());

    // The state needs its message connection before it executes; otherwise the screen message
    // would not reach hmi.
    Attach(ready);
    ready.ExecuteState();
    // Stops the test on a wrong count, because the next lines read element 0.
    ASSERT_EQ(hmi.Count(), 1u);
    EXPECT_EQ(hmi.Seen()[0].type, NCycleMessage::MSG_TYPE_SHOW_SCREEN);
    EXPECT_EQ(hmi.Seen()[0].intValue, 4);
}

// Sets one request at a time and runs one pass without and one with a calibration tool. The first
// seven calibrations keep their machine variant even with a tool, the two drill placements are
// missing from the tool list, and the others change to their tool variant.
TEST_F(CalibMenu, EachRequestAloneIsServedByItsCalibrationInBothLists)
{
    struct Case {
        const char* request;
        const char* machineList; // without a calibration tool
        const char* toolList;    // with one
    };
    const Case cases[] = {
        {"CalibrateAlignClampToCAxis", "ALIGN_CLAMP_TO_C_AXIS(machine)", "ALIGN_CLAMP_TO_C_AXIS(machine)"},
        {"CalibrateXAxisPositionAndYOffset", "X_POSITION_AND_Y_OFFSET(machine)", "X_POSITION_AND_Y_OFFSET(machine)"},
        {"CalibrateRoughCutterZ", "ROUGH_CUTTER_Z(machine)", "ROUGH_CUTTER_Z(machine)"},
        {"CalibrateClampForce", "CLAMP_FORCE(machine)", "CLAMP_FORCE(machine)"},
        {"CalibrateCAxis", "C_AXIS(machine)", "C_AXIS(machine)"},
        {"CalibrateProbeXYZ", "PROBE_XYZ(machine)", "PROBE_XYZ(machine)"},
        {"CalibrateProbeXRefinement", "PROBE_X_REFINEMENT(machine)", "PROBE_X_REFINEMENT(machine)"},
        {"CalibrateRimlessCutterDiameter", "RIMLESS_CUTTER_DIAMETER(machine)", "RIMLESS_CUTTER_DIAMETER(tool)"},
        {"CalibrateBevelLocationAndDiameter", "BEVEL_LOCATION_AND_DIAMETER(machine)",
         "BEVEL_LOCATION_AND_DIAMETER(tool)"},
        {"CalibrateRimlessPolishDiameter", "RIMLESS_POLISH_DIAMETER(machine)", "RIMLESS_POLISH_DIAMETER(tool)"},
        {"CalibratePolishBevelLocationAndDiameter", "POLISH_BEVEL_LOCATION_AND_DIAMETER(machine)",
         "POLISH_BEVEL_LOCATION_AND_DIAMETER(tool)"},
        {"CalibrateBackSBZLocation", "BACK_SB_Z_LOCATION(machine)", "BACK_SB_Z_LOCATION(tool)"},
        {"CalibrateGrooveZLocationAndDiameter", "GROOVE_LOCATION_AND_DIAMETER(machine)",
         "GROOVE_LOCATION_AND_DIAMETER(tool)"},
        {"CalibrateRoughDrillPlacement", "ROUGH_DRILL_PLACEMENT(machine)", "CALIBRATION_READY"},
        {"CalibrateFineDrillPlacement", "FINE_DRILL_PLACEMENT(machine)", "CALIBRATION_READY"},
        {"CalibrateDrillDepthAndSize", "AUX_SPINDLE_Z_DEPTH(machine)", "AUX_SPINDLE_Z_DEPTH(tool)"},
        {"CalibrateAuxGrooveZLocationAndDiameter", "GROOVE_LOCATION_AND_DIAMETER(machine,aux)",
         "GROOVE_LOCATION_AND_DIAMETER(tool,aux)"},
        {"CalibrateAuxGrooveYOffset", "AUX_SPINDLE_GROOVE_Y_OFFSET(machine)", "AUX_SPINDLE_GROOVE_Y_OFFSET(tool)"},
    };
    NCylinderTool tool("calibrated");
    for (const bool withTool : {false, true}) {
        // Whether this pointer is null decides which of the two lists CALIBRATION_RUN works
        // through.
        status->calibrationTool = withTool ? &tool : nullptr;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.request) + (withTool ? " with a tool" : ""));
            Request(c.request);
            EXPECT_EQ(RunOnce(), withTool ? c.toolList : c.machineList);
            // Served requests are cleared; a drill placement asked for one tool stays.
            EXPECT_EQ(Requested(c.request), std::string(withTool ? c.toolList : c.machineList) == "CALIBRATION_READY");
            // Takes back the drill placement that was not served, so that the next row again has a
            // single request.
            Request(c.request, false);
        }
    }
    // The tool is a local of this test while the status lives on, so the pointer must not stay
    // behind.
    status->calibrationTool = nullptr;
}

// The requests are made in another order than they are served: CalibrateCAxis is set first, yet
// CLAMP_FORCE comes first in the list. Each pass serves one request and leaves the rest for the
// next.
TEST_F(CalibMenu, RequestedCalibrationsRunOneAfterAnotherInTheirOrder)
{
    Request("CalibrateCAxis");
    Request("CalibrateClampForce");
    Request("CalibrateAuxGrooveYOffset");
    status->AuxSpindleBurnin = true;

    // Drops earlier entries, so that events[0] is the first candidate of this pass.
    trace.Clear();
    EXPECT_EQ(RunOnce(), "CLAMP_FORCE(machine)");
    // Every candidate is made in each pass; all but the chosen one go at once.
    const auto events = trace.Get();
    // rfind with position 0 can match only at the start of the text, which makes it a prefix test.
    const auto made = [](const std::string& e) { return e.rfind("made:", 0) == 0; };
    // 18 is the length of the machine list, one candidate for each row of the table in the test
    // above.
    EXPECT_EQ(std::count_if(events.begin(), events.end(), made), 18);
    EXPECT_EQ(events[0], "made:ALIGN_CLAMP_TO_C_AXIS(machine)");
    // The deletion comes directly after the making, so a candidate that is not chosen is gone
    // before the next one is built.
    EXPECT_EQ(events[1], "deleted:ALIGN_CLAMP_TO_C_AXIS(machine)");
    EXPECT_TRUE(Requested("CalibrateCAxis"));

    EXPECT_EQ(RunOnce(), "C_AXIS(machine)");
    EXPECT_EQ(RunOnce(), "AUX_SPINDLE_GROOVE_Y_OFFSET(machine)");
    // The third pass served the last request, so the fourth finds nothing to do and returns to the
    // screen.
    EXPECT_EQ(RunOnce(), "CALIBRATION_READY");
    // The burn-in flag neither starts a calibration in these passes nor is cleared by them.
    EXPECT_TRUE(status->AuxSpindleBurnin.GetValue());
}

// CALIBRATION_AUTO_SELECT turns the tool's process data into requests, and CALIBRATION_RUN then
// serves the first of them in list order. Shape and process both count: a bevel tool asks for
// other calibrations with BEVEL than with POLISH.
TEST_F(CalibMenu, AToolIsCalibratedForWhatItCanDo)
{
    NMaterialLibrary* materials = machine->GetProcessData()->GetMaterialLibrary(false);
    ASSERT_NE(materials->GetMaterialById(1), nullptr);
    ASSERT_NE(materials->GetMaterialById(2), nullptr);
    struct Case {
        const char* name;
        const char* geometry;
        const char* processType;
        std::vector<std::string> requests;
        const char* firstServed;
    };
    const Case cases[] = {
        {"cylinder finisher", "CYLINDER", "FINISHER",
         {"CalibrateRimlessCutterDiameter", "CalibrateRimlessPolishDiameter", "CalibrateGrooveZLocationAndDiameter"},
         "RIMLESS_CUTTER_DIAMETER(tool)"},
        // The factory bevel cutters finish and safety-bevel; the stack's
        // polishing wheel polishes.
        {"bevel wheel", "BEVEL", "BEVEL", {"CalibrateBevelLocationAndDiameter", "CalibrateBackSBZLocation"},
         "BEVEL_LOCATION_AND_DIAMETER(tool)"},
        {"polishing bevel wheel", "BEVEL", "POLISH", {"CalibratePolishBevelLocationAndDiameter"},
         "POLISH_BEVEL_LOCATION_AND_DIAMETER(tool)"},
        {"drill", "CYLINDER", "DRILL", {"CalibrateDrillDepthAndSize"}, "AUX_SPINDLE_Z_DEPTH(tool)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NTool* tool = ToolOf(c.geometry, c.processType);
        // Makes sure the library knew the process type; without process data the row would say
        // nothing about the choice.
        ASSERT_NE(tool->GetProcessData().GetProcessData(), nullptr);
        status->calibrationTool = tool;
        // A request left over from before is dropped.
        Request("CalibrateCAxis");
        S::CALIBRATION_AUTO_SELECT select(status.get(), machine.get());
        // Unlike the constructor of CALIBRATION_READY, this one has to keep the tool, since the
        // requests are derived from it.
        EXPECT_EQ(status->calibrationTool.load(), tool);
        std::unique_ptr<NCycleState> next(Run(select));
        std::vector<std::string> requested;
        for (const char* name : NEdgerCycleStatus::kCalibrationRequestNames)
            if (Requested(name))
                requested.push_back(name);
        // Both lists are sorted, so the comparison is about which requests are set and not about
        // the order of the names.
        std::sort(requested.begin(), requested.end());
        std::vector<std::string> expected = c.requests;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(requested, expected);
        EXPECT_EQ(Describe(next.get()), "CALIBRATION_RUN");
        EXPECT_EQ(RunOnce(), c.firstServed);
    }
    status->calibrationTool = nullptr;
}

// Before start-up the state leaves without choosing or showing anything. A required reset does not
// stop the choice: the requests are set and the run waits behind the reset.
TEST_F(CalibMenu, TheToolCalibrationWaitsForStartUpAndForAReset)
{
    NTool* tool = ToolOf("CYLINDER", "FINISHER");
    status->calibrationTool = tool;
    struct Case {
        const char* name;
        bool startupDone;
        bool resetRequired;
        const char* expected;
        bool requests;
    };
    // The start-up row comes first, while no request has been set yet, so finding none there shows
    // that the state set none.
    const Case cases[] = {
        {"before start-up", false, false, "MACHINE_STARTUP", false},
        {"reset required", true, true, "WAIT_FOR_RESET(CALIBRATION_RUN)", true},
        {"ready", true, false, "CALIBRATION_RUN", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        status->startupDone = c.startupDone;
        status->resetRequired = c.resetRequired;
        // hmi keeps counting over the rows, so each row compares with the count before it.
        const size_t shown = hmi.Count();
        S::CALIBRATION_AUTO_SELECT select(status.get(), machine.get());
        std::unique_ptr<NCycleState> next(Run(select));
        EXPECT_EQ(Describe(next.get()), c.expected);
        EXPECT_EQ(Requested("CalibrateRimlessCutterDiameter"), c.requests);
        EXPECT_EQ(hmi.Count() - shown, c.requests ? 1u : 0u);
    }
    status->calibrationTool = nullptr;
}

TEST_F(CalibMenu, AfterTheLastCalibrationProductionProbesOutsideTheShapeAgain)
{
    // The application's own calibrations: making them lets the probing go
    // inside the shape, the screen they return to takes that back.
    status->SetStateMaker(std::make_shared<NEdgerModeStateMaker>());
    // Starts switched off, so a true at the end could only come from the calibrations made in this
    // pass.
    Prefs().CanInitialProbeInsideShape.SetValue(false);
    S::CALIBRATION_RUN run(status.get(), machine.get());
    NEdgerCycleCommand none;
    std::unique_ptr<NCycleState> next(run.GetNextState(&none));
    ASSERT_NE(next, nullptr);
    // Nothing is requested, so the candidates are made and dropped and the screen is built last.
    // That order matters: its constructor is what switches the probing back.
    EXPECT_EQ(next->GetStateID(), "CALIBRATION_READY");
    EXPECT_FALSE(Prefs().CanInitialProbeInsideShape.GetValue());
}
