/*
 * Walks the operator through thirteen numbered steps that line the top clamp up with the C axis
 * shaft. ExecuteState hands over to the inherited step sequence, which works with the hooks here
 * for the picture, the machine moves and Cancel of the current step. The step number mStep ties
 * these together: texts, pictures, moves and cancel targets share one numbering, so a step that is
 * inserted or removed shifts the numbers in all of them.
 */
#include "cycle/states/calib/ALIGN_CLAMP_TO_C_AXIS.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/calib/CALIBRATION_MENU.h"

#include <iterator>

namespace NEdgerCycleStates {

namespace {

// The picture of each step, from step 1.
const char* const kAlignClampPictures[] = {
    "CalImages/LidClosed.png",        "CalImages/RemoveClamp.png",          "CalImages/RemoveChuck.png",
    "CalImages/InstallChuckSleeve.png", "CalImages/InstallClampWingnut.png", "CalImages/GearboxLoosen.png",
    "CalImages/LidClosed.png",        "CalImages/Gearbox.png",              "CalImages/GearboxLoosen.png",
    "CalImages/LidClosed.png",        "CalImages/RemoveChuckSleeve.png",    "CalImages/InstallChuck.png",
    "CalImages/InstallClamp.png",
};

} // namespace

void ALIGN_CLAMP_TO_C_AXIS_Language::DefineText()
{
    SetText("1", "Verify that the machine's lids are closed.  Press OK to close the front door and open the lens "
                 "clamp.");
    SetText("2", "Remove the top side clamp from the clamp arm.");
    SetText("3", "Remove the chuck and cross pin from the C axis shaft. Tighten the cross-pin set screw so that it "
                 "sits below the surface of the shaft.");
    SetText("4", "Slide the top clamp alignment sleeve over the C axis shaft.");
    SetText("5", "Install the top clamp alignment fixture in the clamp arm with the wing nut on top and the shaft "
                 "pointing down.");
    SetText("6", "Loosen the screws holding the gearbox.");
    SetText("7", "Verify that the machine's lids are closed.  Press OK to close the lens clamp.");
    SetText("8", "Adjust the gearbox fine positioning screws until the top clamp alignment sleeve slides freely up "
                 "from the C axis shaft onto the top alignment fixture.");
    SetText("9", "Tighten the screws holding the gearbox.");
    SetText("10", "Verify that the machine's lids are closed.  Press OK to open the lens clamp.");
    SetText("11", "Remove the calibration fixture from the chuck and clamp positions.");
    SetText("12", "Reinstall the cross pin and the chuck.");
    SetText("13", "Reinstall the top side clamp.");
}

ALIGN_CLAMP_TO_C_AXIS::ALIGN_CLAMP_TO_C_AXIS(NEdgerCycleStatus* status, NMachine* machine)
    : NEdgerCalibrationCycleState(status, machine), NWLanguage(ALIGN_CLAMP_TO_C_AXIS_Language().GetClassID())
{
}

void ALIGN_CLAMP_TO_C_AXIS::ExecuteState()
{
    ShowCalibrationSteps(this);
}

void ALIGN_CLAMP_TO_C_AXIS::PreCalibrationStep(NCycleMessage* message)
{
    // Steps count from 1 and the array from 0, so step 13 takes element 12. The lower bound
    // matters because mStep - 1 would wrap around for step 0.
    if (mStep >= 1 && mStep <= std::size(kAlignClampPictures))
        LoadCalibrationImage(mStep, message, kAlignClampPictures[mStep - 1]);
}

void ALIGN_CLAMP_TO_C_AXIS::PostCalibrationStep(NCycleMessage*)
{
    // Each call names the step it belongs to, so one list serves the whole sequence. Within a step
    // the order matters: the door closes before the clamp moves and opens again afterwards.
    CloseFrontDoor(1);
    OpenClamp(1);
    OpenFrontDoor(1);
    CloseFrontDoor(7);
    CloseClamp(7, kFixtureForce);
    OpenFrontDoor(7);
    CloseFrontDoor(10);
    OpenClamp(10);
    OpenFrontDoor(10);
}

unsigned ALIGN_CLAMP_TO_C_AXIS::CancelTarget(unsigned step)
{
    // The later the Cancel, the more there is to undo. At step 2 only the clamp has to go back in
    // (13), while at steps 7 to 9 the clamp may be closed on the fixture and must open first (10).
    switch (step) {
    case 2:
        return 13;
    case 3:
        return 12;
    case 4:
    case 5:
    case 6:
        return 11;
    case 7:
    case 8:
    case 9:
        return 10;
    default:
        return 0;
    }
}

void ALIGN_CLAMP_TO_C_AXIS::CancelCalibration(NCycleMessage* message)
{
    const unsigned target = CancelTarget(mStep);
    if (target == 0)
        return;
    // One below the target, so that the step advance after an OK lands on it: a Cancel at step 8
    // has target 10, sets mStep to 9 and goes on at 10.
    mStep = target - 1;
    message->responseId = NCycleMessage::RES_OK;
}

NCycleState* ALIGN_CLAMP_TO_C_AXIS::GetNextState(NCycleCommand* command)
{
    if (!command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    ClearCalibrationJob();
    return new CALIBRATION_RUN(status, machine);
}

} // namespace NEdgerCycleStates
