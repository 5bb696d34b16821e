/*
 * Runs a five-step dialogue around a test cut that is made by other states. Step 3 clamps the
 * lens, prepares the job and leaves by exception; GetNextState then hands over to the cut together
 * with a new instance of this state that resumes at step 4. Step 5 takes the measured distance,
 * corrects the auxiliary spindle's X offset and sends the dialogue back for another cut until the
 * entry needs no correction. The step number and the cut radius are the data that pass from one
 * instance to the next.
 */
#include "cycle/states/calib/setup/FINE_DRILL_PLACEMENT.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/calib/setup/CalibSetupEntry.h"
#include "cycle/states/calib/setup/CalibSetupMath.h"
#include "cycle/states/calib/setup/DrillTestJob.h"
#include "cycle/states/calib/setup/SetupSuccessors.h"
#include "machine/core/NMachine.h"
#include "machine/drill/NAuxSpindle.h"
#include "machine/part/NCycleExceptions.h"
#include "nutils/text/NWException.h"

#include <cmath>
#include <iostream>

using namespace NUtils;

namespace NEdgerCycleStates {

namespace {
constexpr double kFineDrillClampForce = 150.0;
// Preset of the entry at step 5. It has to equal the 2.0 in FineDrillCorrection, so that an
// unchanged entry means no correction.
constexpr double kNominalDistance = 2.0;
} // namespace

void FINE_DRILL_PLACEMENT_Language::DefineText()
{
    SetText("1", "Enter current size of a 0-base 4mm-thick CR-39 lens (PN 47-618-209)");
    SetText("2", "Insert a 0-base 4mm-thick CR-39 lens (PN 47-618-209), and press ok to clamp");
    SetText("3", "Place the lens back into the machine, and press OK to clamp the lens");
    SetText("4", "Press Ok to unclamp the lens");
    SetText("5", "Enter the distance to the edge of the lens from the edge of the drill hole");
    SetText("ERR_TOO_SMALL", "The current lens diameter is too small to re-use.");
    SetText(NCalibSetup::kResultOutOfRange,
            "The drill X offset %VALUE% is outside the range the machine accepts. Nothing was changed.");
}

FINE_DRILL_PLACEMENT::FINE_DRILL_PLACEMENT(NEdgerCycleStatus* status, NMachine* machine)
    : NEdgerCalibrationCycleState(status, machine), NWLanguage(FINE_DRILL_PLACEMENT_Language().GetClassID())
{
}

void FINE_DRILL_PLACEMENT::ExecuteState()
{
    try {
        // Leaving by the exception keeps mStep at 3, which is how GetNextState recognises that a
        // cut is due.
        ShowCalibrationSteps(this);
    } catch (const NCalibrationStartEdgingException&) {
        // The test job is edged by the next state.
    }
}

NCycleState* FINE_DRILL_PLACEMENT::GetNextState(NCycleCommand* command)
{
    if (command != nullptr && !command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    if (mStep == 3) {
        // The constructor sets the start radius of 37 again, so the radius of this cut must be
        // copied; without it the next, smaller cut would be worked out from the wrong size.
        auto* next = new FINE_DRILL_PLACEMENT(status, machine);
        next->mStep = 4;
        next->mCalibrationRadius = mCalibrationRadius;
        return NCalibSetup::HandOverForTestCut(status, machine, next);
    }
    // Reached only when no cut is due. On the path above the job must stay loaded, because it is
    // about to be edged.
    ClearCalibrationJob();
    return NCalibSetup::NewCalibrationRun(status, machine);
}

void FINE_DRILL_PLACEMENT::PreCalibrationStep(NCycleMessage* message)
{
    std::cout << "FINE_DRILL_PLACEMENT step =  " << mStep << std::endl;
    status->EstimatedCycleTime.SetValue(0);
    status->ElapsedTime.SetValue(0);
    status->ElapsedTime.NotifyObservers();

    LoadCalibrationImage(1, message, "CalImages/CalibrationStartSize.png");
    GetCalibrationStartSize(1, message);
    LoadCalibrationImage(2, message, "CalImages/0-Base80mm.png");
    LoadCalibrationImage(3, message, "CalImages/0-BaseRimless.png");
    LoadCalibrationImage(4, message, "CalImages/0-BaseRimlessUnload.png");
    LoadCalibrationImage(5, message, "CalImages/DrillDistance.png");
    EnableDoubleValueEntry(5, message, kNominalDistance, 0.0, 5.0, NCalibSetup::kUnitMm, 2);
}

void FINE_DRILL_PLACEMENT::PostCalibrationStep(NCycleMessage* message)
{
    SetCalibrationStartSize(1, message);
    // The first lens goes in at once: step 2 is never shown.
    if (mStep == 1)
        mStep = 2;
    // The calls below compare their step with mStep. At step 3 the clamp has to close before
    // LoadRefineJob, which does not return normally.
    CloseClamp(3, kFineDrillClampForce);
    LoadRefineJob(3);
    OpenClamp(4);
    // Stays last, because it may set mStep to 2 or 0 and a later call would then compare with the
    // wrong step.
    PreciseCalAuxCoord(5, message);
}

void FINE_DRILL_PLACEMENT::GetCalibrationStartSize(unsigned step, NCycleMessage* message)
{
    // The lower limit of 50 is the smallest diameter that TestCutStartRadius does not mark as too
    // small.
    EnableDoubleValueEntry(step, message, 80.0, 50.0, 80.0, NCalibSetup::kUnitMm, 2);
}

void FINE_DRILL_PLACEMENT::SetCalibrationStartSize(unsigned step, NCycleMessage* message)
{
    if (step == mStep)
        mCalibrationRadius = NCalibSetup::StartRadiusFromEntry(*this, *this, *message);
}

void FINE_DRILL_PLACEMENT::LoadRefineJob(unsigned step)
{
    if (step != mStep)
        return;
    LoadCalibrationJob(kJobName);
    NTool* drill = NCalibSetup::FirstPolyDrill(*machine);
    // Has to follow the loading of the job, since the shift adds to the X the feature already
    // holds. Tools are selected after all edits, so the choice is made for the job as it will be
    // cut.
    NCalibSetup::ShiftActiveDrillFeature(*status->tray, drill->GetRadius());
    NCalibSetup::PrepareFlatTestLens(*status->tray, *machine, mCalibrationRadius);
    AutoSelectToolsForJob(step);
    NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Starting calibration job at size %0.1f.",
              mCalibrationRadius);
    throw NCalibrationStartEdgingException();
}

void FINE_DRILL_PLACEMENT::PreciseCalAuxCoord(unsigned step, NCycleMessage* message)
{
    if (step != mStep)
        return;
    const double d = NCalibSetup::FineDrillCorrection(message->doubleValueA.GetValue());
    // The distance is right: mStep stays at 5, the last step that has a text, and no further cut
    // is prepared.
    if (d == 0.0)
        return;
    NUIDoubleParam& xOffset = machine->GetAuxSpindle()->GetAuxSpindleCoordinateSystem().mXOffset;
    const double x = xOffset.GetValue() + d;
    // Checked before SetValue, so a rejected result leaves the offset and the radius as they were.
    if (!std::isfinite(x) || x < xOffset.GetMin() || x > xOffset.GetMax()) {
        NWStringVar vars;
        vars.Set("VALUE", x);
        throw NWException(this, NCalibSetup::kResultOutOfRange, vars);
    }
    NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Refining X Offset to %f", x);
    xOffset.SetValue(x);
    const NCalibSetup::NextCut next = NCalibSetup::NextTestCut(mCalibrationRadius, NCalibSetup::kFineDrillShrink);
    mCalibrationRadius = next.radius;
    // With radius 37 and an entry of 2.3 the offset grows by 0.3, the radius becomes 33 and 2
    // leads on to step 3 with the same lens. From radius 21 the next would be 17, so 0 leads back
    // to step 1, where a new size is entered.
    mStep = next.sameLens ? 2 : 0;
}

void FINE_DRILL_PLACEMENT::CancelCalibration(NCycleMessage* message)
{
    NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Calibration canceled, reverting changes.");
    message->responseId = NCycleMessage::RES_OK;
    // No method here acts on step 99, and as it is not 3, GetNextState clears the job instead of
    // starting a cut.
    mStep = 99;
}

} // namespace NEdgerCycleStates
