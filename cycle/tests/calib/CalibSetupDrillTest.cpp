// The drill placements with a scripted operator on the simulated machine.
// Rough: the touch of the drill on the roughed lens giving the worked
// offsets, the drill jobs while the holes need aligning, no drill installed.
// Fine: the refine job handed to the edging run with a continuation parked in the
// status, the entered distance moving the drill's X offset, the radius
// series of the same lens and the new lens after it, and the error when no
// drill is installed.

#include "cycle/states/calib/setup/FINE_DRILL_PLACEMENT.h"
#include "cycle/states/calib/setup/ROUGH_DRILL_PLACEMENT.h"
#include "machine/axis/NAxisPart.h"
#include "cycle/states/mode/NEdgerModeStateMaker.h"
#include "cycle/tests/CalibTestSupport.h"
#include "job/drill/NDrillFeature.h"
#include "job/drill/NDrillFeatureMgr.h"
#include "machine/drill/NAuxSpindle.h"
#include "nutils/param/NListParam.h"
#include "tooling/NProcessData.h"
#include "tooling/NTool.h"
#include "tooling/NToolAssembly.h"
#include "tooling/NToolStore.h"

using namespace CalibTest;
using EdgerTest::Describe;
namespace S = NEdgerCycleStates;

namespace {

// The application's maker with a stand-in for the edging run.
class DrillMaker : public NEdgerModeStateMaker {
public:
    explicit DrillMaker(CycleTest::Trace& trace) : mTrace(trace) {}
    // Ends each test at the handover to the edging run, so the parked continuation can be examined
    // without a lens being cut.
    NEdgerCycleState* PrepareProcess(NEdgerCycleStatus* s, NMachine* m) override
    {
        return new CalibTest::standin::PREPARE_PROCESS(s, m, mTrace);
    }

private:
    CycleTest::Trace& mTrace;
};

class CalibSetupDrill : public CalibStates {
protected:
    CalibSetupDrill() { status->SetStateMaker(std::make_shared<DrillMaker>(trace)); }
    // The parked continuation is a plain pointer, so the tests have to delete it. This runs before
    // the base fixture is destroyed, while the status still exists.
    ~CalibSetupDrill() override
    {
        delete status->pendingCalibration;
        status->pendingCalibration = nullptr;
    }
    NUtils::NUIDoubleParam& DrillX() { return machine->GetAuxSpindle()->GetAuxSpindleCoordinateSystem().mXOffset; }
    // Null when nothing is parked and also when the parked state is of another type.
    S::FINE_DRILL_PLACEMENT* Parked() { return dynamic_cast<S::FINE_DRILL_PLACEMENT*>(status->pendingCalibration); }
    // The installed drill for Poly, or null when the store has none. The tool store keeps the
    // ownership.
    NTool* Drill()
    {
        NUtils::NListParam tools;
        machine->GetProcessData()->GetToolStore(true)->GetListOfToolInstalled(tools, "Poly", "Drilling");
        return static_cast<NTool*>(tools.GetItem());
    }
    void RemoveDrills()
    {
        NToolStore* store = machine->GetProcessData()->GetToolStore(true);
        // A removal changes the store's numbering, so the scan starts again from 0 after each one.
        // The loop ends with the first full scan that removes nothing.
        for (bool removed = true; removed;) {
            removed = false;
            for (unsigned i = 0; i < store->GetNumberOfTools() && !removed; ++i) {
                NUtils::NListParam tools;
                NToolAssembly* assembly = store->GetToolAssembly(i);
                assembly->GetListOfTool(tools, "Poly", "Drilling");
                if (tools.GetItemCount() > 0) {
                    // Removes the whole assembly, including any other tools mounted on it.
                    store->RemoveTool(assembly);
                    removed = true;
                }
            }
        }
    }
    S::ROUGH_DRILL_PLACEMENT* ParkedRough()
    {
        return dynamic_cast<S::ROUGH_DRILL_PLACEMENT*>(status->pendingCalibration);
    }
    NUtils::NUIDoubleParam& DrillZ() { return machine->GetAuxSpindle()->GetAuxSpindleCoordinateSystem().mZOffset; }
    // -1.0 means that no drill is installed. A real radius is not negative, so the tests tell the
    // two apart by the sign.
    double DrillRadius()
    {
        NUtils::NListParam tools;
        machine->GetProcessData()->GetToolStore(true)->GetListOfToolInstalled(tools, "Poly", "Drilling");
        auto* tool = static_cast<NTool*>(tools.GetItem());
        return tool != nullptr ? tool->GetRadius() : -1.0;
    }
};

} // namespace

// A lens of 80 mm gives a radius of 37, so the first cut is 74 mm across. The state parks a
// continuation at step 4 and leaves through PREPARE_PROCESS; step 4 is where the distance is asked
// for once the job is done.
TEST_F(CalibSetupDrill, FirstPassGoesFromTheStartSizeStraightToTheRefineJob)
{
    const double radius = DrillRadius();
    ASSERT_GE(radius, 0.0) << "the factory tool store has a drill for Poly";
    S::FINE_DRILL_PLACEMENT state(status.get(), machine.get());
    Script script;
    script.Then("Enter current size", Enter(80.0));
    Answering(script);
    std::unique_ptr<NCycleState> next(Run(state));

    const std::vector<std::string> texts = Texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_NE(texts[0].find("Enter current size"), std::string::npos);
    EXPECT_NE(texts[1].find("Place the lens back"), std::string::npos) << "step 2 is never shown";
    EXPECT_EQ(CountShown("Insert a 0-base"), 0);
    EXPECT_EQ(tray->Number.GetValue(), "002DrillSingle");
    NJob::NDrillFeature* feature = tray->Frame.GetDrillFeatureMgr().GetActiveFeature();
    ASSERT_NE(feature, nullptr);
    // Start and end share the same X, so the feature has no length in that direction.
    EXPECT_DOUBLE_EQ(feature->EndX.GetValue(), feature->StartX.GetValue());
    EXPECT_EQ(Describe(next.get()), "PREPARE_PROCESS");
    ASSERT_NE(Parked(), nullptr);
    EXPECT_EQ(Parked()->GetStep(), 4u);
    EXPECT_DOUBLE_EQ(Parked()->GetCalibrationRadius(), 37.0);
    // The refine job ends with the lens unloaded, in contrast to the first pass of the rough
    // placement, which keeps it for the touch.
    EXPECT_FALSE(Parked()->KeepFinishedLensClamped());
}

// Follows the parked state from job to job as the cycle would. Each correction takes 4 mm off the
// radius: 37, 33, 29, 25, 21. The next would be 17, and there a new lens is asked for and the
// series starts again at 37.
TEST_F(CalibSetupDrill, EveryCorrectionCutsTheSameLensSmallerUntilANewLensIsNeeded)
{
    // resumed after each refine job, the operator always measures 2.35 mm
    DrillX().SetValue(1.0);
    // The list holds diameters. Its first entry is the cut already made when the state resumes at
    // step 4.
    std::vector<double> cuts{2.0 * 37.0};
    auto state = std::make_unique<S::FINE_DRILL_PLACEMENT>(status.get(), machine.get());
    state->SetStep(4);
    for (int pass = 0; pass < 5; ++pass) {
        Script script;
        script.Always("Enter the distance", Enter(2.35));
        script.Then("Enter current size", Enter(80.0));
        Answering(script);
        // hmi collects the dialogs of all passes; counting from here limits the check below to
        // this one.
        const size_t before = hmi.Count();
        std::unique_ptr<NCycleState> next(Run(*state));
        ASSERT_EQ(Describe(next.get()), "PREPARE_PROCESS") << "pass " << pass;
        ASSERT_NE(Parked(), nullptr);
        // The parked state is a separate object from the one that just ran. Taking it over deletes
        // the old state, and the status pointer must then be cleared, or the fixture's destructor
        // would delete the same object again.
        state.reset(Parked());
        status->pendingCalibration = nullptr;
        cuts.push_back(2.0 * state->GetCalibrationRadius());
        // Passes count from 0, so the fifth one, which comes after the 42 mm cut, needs the new
        // lens.
        const bool newLens = pass == 4;
        int startSizeShown = 0;
        for (size_t i = before; i < hmi.Count(); ++i)
            startSizeShown += Texts()[i].find("Enter current size") != std::string::npos ? 1 : 0;
        EXPECT_EQ(startSizeShown, newLens ? 1 : 0) << "pass " << pass;
    }
    EXPECT_EQ(cuts, (std::vector<double>{74, 66, 58, 50, 42, 74})) << "after 42 mm a new lens of 80 mm";
    // Each entry of 2.35 is 0.35 over the target of 2.0. Five of them move the offset from 1.0 to
    // 2.75.
    EXPECT_NEAR(DrillX().GetValue(), 1.0 + 5 * 0.35, 1e-9);
}

// The offset moves by the distance minus 2.0: an entry of 1.5 takes 1.0 to 0.5. A changed offset
// calls for another refine job, while an entry on target ends the calibration and returns to
// CALIBRATION_RUN.
TEST_F(CalibSetupDrill, TheMeasuredDistanceMovesTheXOffset)
{
    struct Case {
        double distance;
        double xOffset;
        const char* next;
    };
    const Case cases[] = {
        {2.0, 1.0, "CALIBRATION_RUN"},
        {2.004, 1.0, "CALIBRATION_RUN"}, // the target entry, whatever the rounding
        {2.35, 1.35, "PREPARE_PROCESS"},
        {1.5, 0.5, "PREPARE_PROCESS"},
    };
    for (const Case& c : cases) {
        // Frees what the previous row parked, so that each row starts with nothing pending.
        delete status->pendingCalibration;
        status->pendingCalibration = nullptr;
        DrillX().SetValue(1.0);
        S::FINE_DRILL_PLACEMENT state(status.get(), machine.get());
        state.SetStep(4);
        Script script;
        script.Then("Enter the distance", Enter(c.distance));
        Answering(script);
        std::unique_ptr<NCycleState> next(Run(state));
        EXPECT_NEAR(DrillX().GetValue(), c.xOffset, 1e-9) << "distance " << c.distance;
        EXPECT_EQ(Describe(next.get()), c.next) << "distance " << c.distance;
    }
}

// The missing drill is noticed only after the size has been entered and the job loaded, which is
// why the tray already carries the job number. The offset must not have moved by then.
TEST_F(CalibSetupDrill, NoDrillInstalledEndsTheFirstPassWithTheJobLoaded)
{
    RemoveDrills();
    ASSERT_LT(DrillRadius(), 0.0);
    DrillX().SetValue(1.0);
    S::FINE_DRILL_PLACEMENT state(status.get(), machine.get());
    Attach(state);
    Script script;
    script.Then("Enter current size", Enter(80.0));
    Answering(script);
    // ExecuteState() is called directly, so that the exception reaches the test and HandleError()
    // can be tried separately below.
    const NUtils::NWException error = ArvexTest::ErrorOf([&] { state.ExecuteState(); });
    EXPECT_EQ(ArvexTest::KeyOf(error), "NON_TRANSLATED_ERROR");
    EXPECT_NE(error.GetText().Str().find("NO_VALID_DRILL"), std::string::npos) << error.GetText().Str();
    EXPECT_EQ(tray->Number.GetValue(), "002DrillSingle");
    EXPECT_DOUBLE_EQ(DrillX().GetValue(), 1.0);
    std::unique_ptr<NCycleState> next(state.HandleError(error.what()));
    EXPECT_EQ(Describe(next.get()), "WAIT_FOR_RESET");
}

namespace {
// OK at the touch dialog, with the carriages where the operator moved them.
Answer TouchAt(NMachine& machine, double x, double z)
{
    // The answer is carried out later, when the dialog appears, so x and z are captured by value.
    // The machine is captured by reference and has to outlive the script.
    return Respond(NCycleMessage::RES_OK, [&machine, x, z](NCycleMessage&) {
        // Written as the actual positions, which the calibration reads as the place of the touch
        // once OK is returned.
        machine.GetAxis_X()->GetActualPosition().SetValue(x);
        machine.GetAxis_Z()->GetActualPosition().SetValue(z);
    });
}
} // namespace

// The touch at X 60 and Z 20 replaces both drill offsets, then the drill job is made with the
// radius reduced from 37 to 36. The drill's Z is set by hand to keep the expected numbers
// independent of the factory tool.
TEST_F(CalibSetupDrill, RoughTouchSetsTheDrillOffsetsThenDrillsOneRadiusSmaller)
{
    NTool* drill = Drill();
    ASSERT_NE(drill, nullptr);
    drill->SetZ(30.0);
    DrillX().SetValue(1.0);
    DrillZ().SetValue(2.0);
    // resumed after the roughing job at R = 37, the lens still clamped
    S::ROUGH_DRILL_PLACEMENT state(status.get(), machine.get());
    // Step and radius are what a first pass parks; setting them here skips the roughing job.
    state.SetStep(4);
    state.SetCalibrationRadius(37.0);
    Script script;
    script.Then("(Move so we touch drill to lens)", TouchAt(*machine, 60.0, 20.0));
    Answering(script);
    std::unique_ptr<NCycleState> next(Run(state));

    EXPECT_NEAR(DrillX().GetValue(), 17.79055466999209, 1e-9);
    EXPECT_NEAR(DrillZ().GetValue(), -8.344232590366243, 1e-9);
    // The message calls the X offset YSize and the Z offset XBevel, and prints six significant
    // digits: 17.79055... appears as 17.7906.
    EXPECT_EQ(CountShown("Changing Coordinate offsets from YSize:= 1 , XBevel:= 2 to YSize:= 17.7906 , "
                         "XBevel:= -8.34423"),
              1)
        << testing::PrintToString(Texts());
    EXPECT_EQ(tray->Number.GetValue(), "002DrillPlacement");
    EXPECT_EQ(Describe(next.get()), "PREPARE_PROCESS");
    ASSERT_NE(ParkedRough(), nullptr);
    // At step 10 the resumed state asks whether the holes need aligning.
    EXPECT_EQ(ParkedRough()->GetStep(), 10u);
    EXPECT_DOUBLE_EQ(ParkedRough()->GetCalibrationRadius(), 36.0);
    EXPECT_FALSE(ParkedRough()->KeepFinishedLensClamped()) << "the drilled lens is unloaded as usual";
}

// Eleven millimetres in diameter are 5.5 in radius: 36 becomes 30.5, then 25. The next would be
// 19.5, so a new lens is taken and the radius goes back to 37. Answering no ends the calibration
// with nothing parked.
TEST_F(CalibSetupDrill, RoughDrillingRepeatsElevenMillimetresSmallerWhileTheHolesNeedAligning)
{
    struct Case {
        double radius;      // of the drill job just made
        int answer;         // to "Do the drill holes need to be aligned?"
        const char* next;
        double parkedRadius; // 0: nothing parked
        bool newLens;
    };
    const Case cases[] = {
        {36.0, NCycleMessage::RES_YES, "PREPARE_PROCESS", 30.5, false},
        {30.5, NCycleMessage::RES_YES, "PREPARE_PROCESS", 25.0, false},
        {25.0, NCycleMessage::RES_YES, "PREPARE_PROCESS", 37.0, true}, // 19.5: a new 80 mm lens
        {36.0, NCycleMessage::RES_NO, "CALIBRATION_RUN", 0.0, false},
    };
    for (const Case& c : cases) {
        delete status->pendingCalibration;
        status->pendingCalibration = nullptr;
        S::ROUGH_DRILL_PLACEMENT state(status.get(), machine.get());
        state.SetStep(10);
        state.SetCalibrationRadius(c.radius);
        Script script;
        script.Then("Do the drill holes need to be aligned?", Respond(c.answer));
        // Prepared for each row, but the dialog appears only when a new lens is needed, which the
        // count below checks.
        script.Then("Enter current size", Enter(80.0));
        Answering(script);
        const size_t before = hmi.Count();
        std::unique_ptr<NCycleState> next(Run(state));
        const std::string what = "radius " + std::to_string(c.radius);
        EXPECT_EQ(Describe(next.get()), c.next) << what;
        int startSizeShown = 0;
        for (size_t i = before; i < hmi.Count(); ++i)
            startSizeShown += Texts()[i].find("Enter current size") != std::string::npos ? 1 : 0;
        EXPECT_EQ(startSizeShown, c.newLens ? 1 : 0) << what;
        // Zero is the table's own marker for nothing parked, so the exact comparison is fine.
        if (c.parkedRadius == 0.0) {
            EXPECT_EQ(ParkedRough(), nullptr) << what;
            continue;
        }
        ASSERT_NE(ParkedRough(), nullptr) << what;
        EXPECT_DOUBLE_EQ(ParkedRough()->GetCalibrationRadius(), c.parkedRadius) << what;
        // a new lens (steps 7 and 8) goes straight to the drill job too
        EXPECT_EQ(ParkedRough()->GetStep(), 10u) << what;
        EXPECT_FALSE(ParkedRough()->KeepFinishedLensClamped()) << what;
    }
}

// The error comes between the touch and the calculation, so the old offsets of 1.0 and 2.0 have to
// stay exactly as they were.
TEST_F(CalibSetupDrill, RoughTouchWithoutADrillChangesNoOffset)
{
    RemoveDrills();
    DrillX().SetValue(1.0);
    DrillZ().SetValue(2.0);
    S::ROUGH_DRILL_PLACEMENT state(status.get(), machine.get());
    state.SetStep(4);
    Attach(state);
    Script script;
    script.Then("(Move so we touch drill to lens)", TouchAt(*machine, 60.0, 20.0));
    Answering(script);
    const NUtils::NWException error = ArvexTest::ErrorOf([&] { state.ExecuteState(); });
    EXPECT_NE(error.GetText().Str().find("NO_VALID_DRILL"), std::string::npos) << error.GetText().Str();
    EXPECT_EQ(CountShown("(Move so we touch drill to lens)"), 1) << "the error comes after the touch";
    EXPECT_DOUBLE_EQ(DrillX().GetValue(), 1.0);
    EXPECT_DOUBLE_EQ(DrillZ().GetValue(), 2.0);
}

// The plain roughing job "002" comes first; the drill job is loaded only after the touch. Step 4
// relies on the lens staying clamped, because the drill must touch the same lens in the position
// in which it was roughed.
TEST_F(CalibSetupDrill, RoughFirstPassRoughsTheLensAndKeepsItClampedForTheTouch)
{
    S::ROUGH_DRILL_PLACEMENT state(status.get(), machine.get());
    Script script;
    script.Then("Enter current size", Enter(80.0));
    Answering(script);
    std::unique_ptr<NCycleState> next(Run(state));
    EXPECT_EQ(CountShown("Insert a 0-base"), 1);
    EXPECT_EQ(tray->Number.GetValue(), "002");
    EXPECT_EQ(Describe(next.get()), "PREPARE_PROCESS");
    ASSERT_NE(ParkedRough(), nullptr);
    EXPECT_EQ(ParkedRough()->GetStep(), 4u);
    EXPECT_DOUBLE_EQ(ParkedRough()->GetCalibrationRadius(), 37.0);
    EXPECT_TRUE(ParkedRough()->KeepFinishedLensClamped());
}
