// The calibration screen on the running cycle: command 5 runs the requested
// calibrations one after another with a scripted operator and the cycle
// comes back to the screen; a calibration this build lacks ends in the
// error handling.

#include "cycle/engine/NEdgerCycle.h"
#include "cycle/states/calib/ALIGN_CLAMP_TO_C_AXIS.h"
#include "cycle/states/calib/CALIBRATION_MENU.h"
#include "cycle/states/mode/NEdgerModeStateMaker.h"
#include "cycle/tests/CalibTestSupport.h"
#include "machine/io/clamp/NLensClamp.h"
#include "machine/probe/NProbe.h"

using namespace CalibTest;
namespace S = NEdgerCycleStates;

namespace {

// The application's maker, the cycle starting on the calibration screen and
// the reset left to a stand-in.
class CalibScreenMaker : public NEdgerModeStateMaker {
public:
    explicit CalibScreenMaker(CycleTest::Trace& trace) : mStandIns(trace) {}
    // Takes ownership of f, the state meant to follow start-up, and deletes it because the cycle
    // goes to the calibration screen instead.
    NEdgerCycleState* MachineStartup(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* f) override
    {
        delete f;
        return new S::CALIBRATION_READY(s, m);
    }
    NEdgerCycleState* WaitForReset(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* f) override
    {
        return mStandIns.WaitForReset(s, m, f);
    }
    // A build without that calibration.
    NEdgerCycleState* Calibration(NEdgerCycleStatus* s, NMachine* m, const std::string& stateId, bool toolVariant,
                                  bool aux) override
    {
        if (stateId == lacking)
            return NotAvailable(s, m, stateId.c_str());
        return NEdgerModeStateMaker::Calibration(s, m, stateId, toolVariant, aux);
    }

    // State ID of the calibration to leave out. Set it before Resume(), so that the cycle does not
    // read it while it is being changed.
    std::string lacking;

private:
    EdgerTest::TestStateMaker mStandIns;
};

class CalibRun : public CalibStates {
protected:
    CalibRun()
    {
        hmi.StopAnswering();
        hmi.Detach();
        status->startupDone = true;
        status->axesHomed = true;
        maker = std::make_shared<CalibScreenMaker>(trace);
        status->SetStateMaker(maker);
        // The cycle deletes the status, so the unique_ptr has to give it up; owned is a plain
        // pointer for the tests.
        owned = status.release();
        cycle = std::make_unique<NEdgerCycle>(owned, machine.get());
        operatorStandIn = std::make_unique<DialogResponder>(*cycle->GetMessagePointer());
    }
    ~CalibRun() override
    {
        // Answering stops before the cycle is torn down, and the responder object itself goes
        // last, so it is still there if a message is sent in between.
        operatorStandIn->StopAnswering();
        cycle.reset(); // deletes the status
        operatorStandIn.reset();
    }
    bool Shown(const std::string& text) const
    {
        for (const SeenDialog& dialog : operatorStandIn->Seen())
            if (dialog.text.find(text) != std::string::npos)
                return true;
        return false;
    }
    // Position of the first dialog containing the text. Without a match it returns the number of
    // dialogs, which is larger than any real index.
    size_t IndexOf(const std::string& text) const
    {
        const auto seen = operatorStandIn->Seen();
        for (size_t i = 0; i < seen.size(); ++i)
            if (seen[i].text.find(text) != std::string::npos)
                return i;
        return seen.size();
    }

    std::shared_ptr<CalibScreenMaker> maker;
    // Valid until the destructor resets the cycle.
    NEdgerCycleStatus* owned = nullptr;
    std::unique_ptr<NEdgerCycle> cycle;
    std::unique_ptr<DialogResponder> operatorStandIn;
};

} // namespace

// Runs the real calibrations through the cycle. The waits have time limits because the cycle works
// on while the test looks on.
TEST_F(CalibRun, CommandFiveRunsTheRequestedCalibrationsInOrderAndReturnsToTheScreen)
{
    Script script;
    script.Then("Remove the top side clamp from the clamp arm.", Respond(NCycleMessage::RES_CANCEL))
        .Then("(Increasing to Max Pressure)", Enter(155))
        .Then("Wait 10 seconds then Enter the current pressure measurement", Enter(40));
    operatorStandIn->SetScript(script.Build());
    cycle->Resume();
    // The requests must wait for the screen, because its constructor clears them; ticks set
    // earlier would be lost.
    ASSERT_TRUE(cycle->WaitForState("CALIBRATION_READY", 20000));
    // The operator ticks two calibrations and starts.
    owned->GetCalibrationRequest("CalibrateClampForce")->SetValue(true);
    // Ticked second but served first, since the list order decides.
    owned->GetCalibrationRequest("CalibrateAlignClampToCAxis")->SetValue(true);
    cycle->SendCommand(S::CALIBRATION_READY::kStartCalibration, true);

    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return Shown("Reinstall the top side clamp into the clamp arm"); }, 30000))
        << "the clamp-force calibration did not finish";
    const size_t lastStep = IndexOf("Reinstall the top side clamp into the clamp arm");
    // Being in CALIBRATION_READY is not enough: at least one more message must follow the last
    // calibration step. If that step has index 9, the count has to reach 11.
    ASSERT_TRUE(ArvexTest::WaitUntil(
        [&] { return cycle->IsInState("CALIBRATION_READY") && operatorStandIn->Count() > lastStep + 1; }, 20000))
        << "the cycle did not come back to the calibration screen";

    // The alignment (first in order) was cancelled at step 2 and cleaned up at step 13.
    EXPECT_LT(IndexOf("Remove the top side clamp from the clamp arm."), IndexOf("Reinstall the top side clamp."));
    EXPECT_LT(IndexOf("Reinstall the top side clamp."), IndexOf("This calibration requires a force gauge"));
    // The 40 entered after the wait ends up in the first table entry and the 155 entered at
    // maximum pressure in the last one checked, index 19.
    EXPECT_EQ(machine->GetLensClamp()->mForceTable[0].GetValue(), 40.0);
    EXPECT_EQ(machine->GetLensClamp()->mForceTable[19].GetValue(), 155.0);
    EXPECT_FALSE(owned->GetCalibrationRequest("CalibrateClampForce")->GetValue());
    // The cancelled alignment must not leave a reset behind, or the clamp-force calibration could
    // not have followed directly.
    EXPECT_FALSE(owned->resetRequired);
    EXPECT_FALSE(Prefs().CanInitialProbeInsideShape.GetValue());
}

// The request is accepted and the run starts as usual; the failure appears when the calibration's
// turn comes. The dialog has to name the state ID, so the operator can tell which one is meant.
TEST_F(CalibRun, ACalibrationThisBuildLacksEndsInTheErrorHandling)
{
    maker->lacking = "PROBE_X_REFINEMENT";
    cycle->Resume();
    ASSERT_TRUE(cycle->WaitForState("CALIBRATION_READY", 20000));
    owned->GetCalibrationRequest("CalibrateProbeXRefinement")->SetValue(true);
    cycle->SendCommand(S::CALIBRATION_READY::kStartCalibration, true);
    EXPECT_TRUE(cycle->WaitForState("WAIT_FOR_RESET", 20000));
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return Shown("PROBE_X_REFINEMENT is not available"); }, 20000));
}
