/*
 * Measures and stores the spindle's Z offset in five dialog steps. PreCalibrationStep does the
 * door, clamp and axis work of a step and fills in its dialog; PostCalibrationStep does what
 * follows the answer. Step 3 reads the Z axis while the disk rests against the tool and keeps the
 * result in mZAtBottomOfTool, and step 5 builds the offset from that field once the carriages are
 * home. A cancel clears mCalibrationValid, which lets the removal of the disk go on without
 * storing anything.
 */
#include "cycle/states/calib/setup/ROUGH_CUTTER_Z.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/calib/setup/CalibSetupMath.h"
#include "cycle/states/calib/setup/SetupSuccessors.h"
#include "machine/axis/NAxisPart.h"
#include "machine/axis/NXzcAxes.h"
#include "machine/core/NMachine.h"
#include "machine/part/NPartCommand.h"
#include "machine/spindle/NSpindle.h"
#include "nutils/text/NWException.h"
#include "nutils/text/NWString.h"
#include "nutils/thread/NLog.h"
#include "tooling/NProcessData.h"
#include "tooling/NToolAssembly.h"
#include "tooling/NToolStore.h"

#include <cmath>

using namespace NUtils;

namespace NEdgerCycleStates {

namespace {
constexpr double kRoughCutterClampForce = 100.0;
constexpr double kQuarterTurn = 90.0;
} // namespace

void ROUGH_CUTTER_Z_Language::DefineText()
{
    SetText("1", "Insert a smart disk on the chuck.");
    SetText("2", "Move the smart disk until it is resting against the bottom face of the tool assembly.");
    SetText("3", "The distance from the home position to the bottom of the tool is %ZAtBottomOfTool% mm.\n"
                 "The calibration value is %CalibrationValue%.");
    SetText("4", "Verify that the machine's lids are closed.");
    SetText("5", "Remove the smart disk.");
    SetText(NCalibSetup::kResultOutOfRange,
            "The calibration value %VALUE% is outside the range the machine accepts. Nothing was changed.");
}

ROUGH_CUTTER_Z::ROUGH_CUTTER_Z(NEdgerCycleStatus* status, NMachine* machine)
    : NEdgerCalibrationCycleState(status, machine), NWLanguage(ROUGH_CUTTER_Z_Language().GetClassID())
{
    // Taken before any step runs, so a cancel can bring back this offset.
    mSavedSpindleZOffset = machine->GetSpindle()->GetSpindleCoordinateSystem().GetZOffset().GetValue();
}

void ROUGH_CUTTER_Z::ExecuteState() { ShowCalibrationSteps(this); }

NCycleState* ROUGH_CUTTER_Z::GetNextState(NCycleCommand* command)
{
    if (command != nullptr && !command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    ClearCalibrationJob();
    return NCalibSetup::NewCalibrationRun(status, machine);
}

// Each call names the step it belongs to, so the whole sequence stands in one method and the
// current mStep picks its part. ShowCalibrationResults, for instance, returns at once unless mStep
// is 3.
void ROUGH_CUTTER_Z::PreCalibrationStep(NCycleMessage* message)
{
    LoadCalibrationImage(1, message, "CalImages/LoadCalibrationDisk.png");

    CloseFrontDoor(2);
    CloseClamp(2, kRoughCutterClampForce);
    // Turns C by 90 degrees from wherever it stands: an actual position of 30 gives a target of
    // 120. The turn comes after the clamp has closed on the disk and before the front door opens
    // again.
    if (mStep == 2) {
        NAxisPart* c = machine->GetAxis_C();
        machine->GetXzcAxes()->SetCTargetPosition(c->GetActualPosition().GetValue() + kQuarterTurn,
                                                  NMultiAxisMotion::SPEED_PROFILE_STANDARD);
        c->GetMoveToCommand()->Do(true);
    }
    OpenFrontDoor(2);
    LoadCalibrationImage(2, message, "CalImages/RoughZ.png");

    ShowCalibrationResults(3, message);

    LoadCalibrationImage(4, message, "CalImages/LidClosed.png");

    CloseFrontDoor(5);
    // The carriages go home with the front door closed; only then is the clamp released and the
    // door opened for the operator.
    MoveCarriagesHome(5);
    LoadCalibrationImage(5, message, "CalImages/UnloadCalibrationDisk.png");
    OpenClamp(5);
    OpenFrontDoor(5);
}

void ROUGH_CUTTER_Z::PostCalibrationStep(NCycleMessage*)
{
    OpenFrontDoor(2);
    // Stores the offset only after the answer to step 5, so a cancel in an earlier dialog comes
    // before the write.
    UpdateCalibration(5);
}

double ROUGH_CUTTER_Z::MainSpindleAssemblyLength() const
{
    NToolStore* store = machine->GetProcessData()->GetToolStore(true);
    std::vector<NCalibSetup::ToolAssemblyPlace> places;
    if (store != nullptr) {
        for (unsigned i = 0; i < store->GetNumberOfTools(); ++i) {
            NToolAssembly* assembly = store->GetToolAssembly(i);
            // Assemblies that are not installed or have no location are left out, because the
            // location's name is needed to find the main spindle. A missing store leaves the list
            // empty, and the length is then 0.
            if (assembly == nullptr || !assembly->IsInstalled() || assembly->GetLocation() == nullptr)
                continue;
            places.push_back({assembly->GetLocation()->GetName(), assembly->GetLength()});
        }
    }
    return NCalibSetup::MainSpindleAssemblyLength(places);
}

// Reads Z while the disk still touches the tool. With Z at 100, the 4 mm disk and an assembly 50
// mm long, the bottom of the tool is at 104 and the calibration value is 154. The position is kept
// for UpdateCalibration; the calibration value is only shown.
void ROUGH_CUTTER_Z::ShowCalibrationResults(unsigned step, NCycleMessage* message)
{
    if (step != mStep)
        return;
    const double z = machine->GetAxis_Z()->GetActualPosition().GetValue();
    const double length = MainSpindleAssemblyLength();
    const NCalibSetup::RoughZResult result = NCalibSetup::RoughCutterZ(z, length);
    mZAtBottomOfTool = result.zAtBottomOfTool;
    NLog::Log(logSourcePointer, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2,
              "Rough Cutter Z, Encoder %f , Offset %f, Tool Assembly Length %f", z, NCalibSetup::kSmartDiskThickness,
              length);
    NWStringVar vars;
    vars.Set("ZAtBottomOfTool", mZAtBottomOfTool);
    vars.Set("CalibrationValue", result.calibrationValue);
    message->text = vars.ReplaceVariables(GetTranslatedText("3").Str());
}

void ROUGH_CUTTER_Z::UpdateCalibration(unsigned step)
{
    if (step != mStep || !mCalibrationValid)
        return;
    // Z has moved home since the measurement, so the axis cannot be read again. Taking the disk
    // off the stored position gives back the old reading, 104 - 4 = 100 in the example above, and
    // the same formula then yields 154. The assembly length is looked up a second time.
    const double value = NCalibSetup::RoughCutterZ(mZAtBottomOfTool - NCalibSetup::kSmartDiskThickness,
                                                   MainSpindleAssemblyLength())
                             .calibrationValue;
    NUIDoubleParam& zOffset = machine->GetSpindle()->GetSpindleCoordinateSystem().GetZOffset();
    // A value the setting cannot hold would be stored as invalid and read
    // back as the factory default: refuse it instead of reporting success.
    if (!std::isfinite(value) || value < zOffset.GetMin() || value > zOffset.GetMax()) {
        NWStringVar vars;
        vars.Set("VALUE", value);
        throw NWException(this, NCalibSetup::kResultOutOfRange, vars);
    }
    machine->GetSpindle()->GetSpindleCoordinateSystem().CalibrateZ(value);
}

void ROUGH_CUTTER_Z::CancelCalibration(NCycleMessage* message)
{
    machine->GetSpindle()->GetSpindleCoordinateSystem().GetZOffset().SetValue(mSavedSpindleZOffset);
    // Without this, UpdateCalibration would write the measured value over the restored offset when
    // step 5 is answered.
    mCalibrationValid = false;
    // The disk still sits on the chuck: go on with its removal.
    mStep = 4;
    message->responseId = NCycleMessage::RES_OK;
}

} // namespace NEdgerCycleStates
