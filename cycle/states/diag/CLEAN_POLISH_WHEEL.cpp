/*
 * Runs the wheel cleaning as a fixed sequence of dialogs, door and clamp actions, spindle start
 * and brush strokes, followed by a common ending that parks and unloads. The steps pass data
 * through the machine: the diameter dialog stores its answer in the preferences, the approach
 * computes X from it, and the strokes start from the axis positions the approach left behind. A
 * Cancel travels as the same exception as a machine stop, and the cancelledByOperator flag tells
 * the two apart. The order matters, because the strokes rely on the gap and the spindle speed that
 * the approach sets up.
 */
#include "cycle/states/diag/CLEAN_POLISH_WHEEL.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/diag/CLEAN_MOVES.h"
#include "machine/axis/NAxisPart.h"
#include "machine/axis/NMotionSystem.h"
#include "machine/axis/NXzcAxes.h"
#include "machine/core/NMachine.h"
#include "machine/io/clamp/NLensClamp.h"
#include "machine/io/door/NOperatorDoor.h"
#include "machine/io/mister/NMister.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/part/NPartCommand.h"
#include "machine/prefs/NPreferences.h"
#include "machine/spindle/NSpindle.h"
#include "nutils/geometry/NAngle.h"
#include "nutils/param/NListParam.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"
#include "tooling/NPhaseSettings.h"
#include "tooling/NTool.h"
#include "tooling/NToolStore.h"

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace NUtils;

namespace NEdgerCycleStates {

void CLEAN_POLISH_WHEEL_Language::DefineText()
{
    SetText("CLEANING_BRUSH_DIAMETER",
            "Attach the cleaning block to the cleaning brush and enter the diameter of the brush.");
    SetText("LOAD_CLEANING_BRUSH", "Insert the cleaning brush into the lens chuck");
    SetText("DOOR", "Press OK to close the door and continue");
    SetText("CLEANING_POLISH_WHEEL", "Cleaning the polishing wheel.  Please wait...");
    SetText("UNLOAD", "Press OK to unclamp the cleaning brush");
    SetText("ERR_NO_POLISH_WHEEL", "No polishing wheel for wet polishing is installed: the wheel cannot be cleaned.");
    SetText("ERR_SPINDLE_NOT_AT_SPEED",
            "The spindle did not reach the cleaning speed within %STRING_A% seconds.");
}

CLEAN_POLISH_WHEEL::CLEAN_POLISH_WHEEL(NEdgerCycleStatus* status, NMachine* machine)
    : NEdgerCycleState(status, machine), NWLanguage(CLEAN_POLISH_WHEEL_Language().GetClassID())
{
}

void CLEAN_POLISH_WHEEL::ExecuteState()
{
    // A flag left over from an earlier run would make a machine stop look like a Cancel and let
    // the axes move again.
    cancelledByOperator = false;
    try {
        GetBrushDiameter();
        LoadCleaningBrush();
        ShowDoorMessage();
        ShowCleaningStatus();
        MoveToCleaningPosition();
        CleanWheel();
    } catch (const NCycleStopException&) {
        // A machine stop belongs to the cycle's stop handling: after a stop
        // nothing may move again on its own.
        if (!cancelledByOperator)
            throw;
        // A Cancel is finished off here: parts still in motion come to rest and the stop request
        // is cleared before the ending below commands anything new.
        WaitForPartsToStop();
        status->SetStopRequested(false);
    }

    NLensClamp* clamp = machine->GetLensClamp();
    // The closed clamp decides whether the axes have to travel: a Cancel with the clamp open skips
    // the move and goes straight to the door check.
    if (clamp->mIsClosed.GetValue()) {
        NXzcAxes* xzc = machine->GetXzcAxes();
        xzc->SetTargetPosition(NMultiAxisMotion::TARGET_POSITION_LOAD, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
        // The strokes leave C up to six full turns, 2160 degrees, behind its start. The modulo
        // command ends before the move to the load position begins.
        machine->GetAxis_C()->GetModuloCommand()->Do(true);
        NPartCommand* move = xzc->GetMotionSystem()->mMoveToCommand;
        // The move is started without waiting so that the spindle can be switched off while the
        // axes travel; WaitIsDone then joins the two before the door is considered.
        move->Do(false);
        machine->GetSpindle()->GetTurnOffCommand()->Do(true);
        move->WaitIsDone();
    }
    if (machine->GetOperatorDoor()->mSensorClose.GetValue())
        UnloadMsg();
    ShowScreen(SCREEN_CLEANING);
}

NCycleState* CLEAN_POLISH_WHEEL::GetNextState(NCycleCommand*)
{
    return Maker().MaintenanceReady(status, machine, nullptr);
}

// The key is looked up in this state's own texts. A null picture leaves the dialog without an
// image.
int CLEAN_POLISH_WHEEL::Ask(int type, int buttons, const char* key, const char* picture)
{
    NCycleMessage dialog;
    dialog.type = type;
    dialog.buttons = buttons;
    dialog.text = GetTranslatedText(key).Str();
    if (picture != nullptr)
        dialog.image.Load(picture);
    SendCycleMessage(dialog);
    return dialog.responseId.GetValue();
}

void CLEAN_POLISH_WHEEL::GetBrushDiameter()
{
    NUIDoubleParam& stored = machine->GetPreferences()->WheelCleaningBrushDia;
    const double diameter = stored.GetValue();
    NCycleMessage dialog;
    dialog.type = NCycleMessage::MSG_TYPE_INPUT;
    dialog.buttons = NCycleMessage::MSG_BUTTONS_OK_CANCEL;
    dialog.text = GetTranslatedText("CLEANING_BRUSH_DIAMETER").Str();
    dialog.image.Load(kBrushPicture);
    dialog.doubleValueA.SetVisible(true);
    dialog.doubleValueA.SetUnit(NUIParam::UNIT_MM);
    // The stored diameter sets the range: with 50 stored, the dialog offers 40 to 60.
    dialog.doubleValueA.SetRange(diameter - 10.0, diameter + 10.0);
    dialog.doubleValueA.SetValue(diameter);
    SendCycleMessage(dialog);
    // Throwing skips all remaining steps of ExecuteState at once. The flag has to be set first,
    // since the handler reads it to recognise the Cancel.
    if (dialog.responseId.GetValue() == NCycleMessage::RES_CANCEL) {
        cancelledByOperator = true;
        throw NCycleStopException();
    }
    // The answer comes from the HMI: only a finite diameter within what the
    // dialog offered and what the setting allows is taken.
    const double entered = dialog.doubleValueA.GetValue();
    // With 50 stored, an answer of 75 becomes 60 and is then held to the setting's own limits. A
    // NaN or infinite answer leaves the stored diameter unchanged.
    if (std::isfinite(entered))
        stored.SetValue(std::clamp(std::clamp(entered, diameter - 10.0, diameter + 10.0), stored.GetMin(),
                                   stored.GetMax()));
}

void CLEAN_POLISH_WHEEL::LoadCleaningBrush()
{
    if (Ask(NCycleMessage::MSG_TYPE_INPUT, NCycleMessage::MSG_BUTTONS_OK_CANCEL, "LOAD_CLEANING_BRUSH", kLoadPicture) ==
        NCycleMessage::RES_CANCEL) {
        cancelledByOperator = true;
        throw NCycleStopException();
    }
    // The clamp closes only after OK, so a Cancel leaves it as it was.
    machine->GetLensClamp()->mCommandSoftClose->Do(true);
}

void CLEAN_POLISH_WHEEL::ShowDoorMessage()
{
    // OK is the sole button and the answer is ignored; the door itself closes later, in
    // MoveToCleaningPosition.
    Ask(NCycleMessage::MSG_TYPE_INPUT, NCycleMessage::MSG_BUTTONS_OK, "DOOR", nullptr);
}

void CLEAN_POLISH_WHEEL::ShowCleaningStatus()
{
    Ask(NCycleMessage::MSG_TYPE_SILENT, NCycleMessage::MSG_BUTTONS_NONE, "CLEANING_POLISH_WHEEL", nullptr);
}

NTool* CLEAN_POLISH_WHEEL::CleaningTool()
{
    NListParam tools;
    NToolStore* store = machine->GetProcessData()->GetToolStore();
    // A missing store leaves the list empty. No first entry, or an entry without a tool, ends in
    // the keyed error, so callers never get null.
    if (store != nullptr)
        store->GetFrameSpecificListOfToolInstalled(tools, "Poly", NWetPolishMaterialSettings::GetPhaseName(), false);
    NListItem* first = tools.GetListItem(0);
    NTool* tool = first != nullptr ? static_cast<NTool*>(first->GetItem()) : nullptr;
    if (tool == nullptr)
        throw NWException(this, "ERR_NO_POLISH_WHEEL");
    return tool;
}

void CLEAN_POLISH_WHEEL::QuietWait()
{
    WaitForQuietMachine(*this, machine, kSettleLimitMs);
}

void CLEAN_POLISH_WHEEL::WaitForSpinUp()
{
    NSpindle* spindle = machine->GetSpindle();
    const auto start = std::chrono::steady_clock::now();
    // A reading of 3999 keeps waiting and anything above it ends the loop. The speed is polled
    // every 25 ms.
    while (spindle->GetActualSpeed().GetValue() <= kSpinUpRpm) {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(spinUpLimitMs))
            throw NWException(this, "ERR_SPINDLE_NOT_AT_SPEED",
                              NWStringVar("STRING_A", static_cast<int>(spinUpLimitMs / 1000)));
        Wait(25);
    }
}

void CLEAN_POLISH_WHEEL::MoveToCleaningPosition()
{
    // The door is closed and the machine settled before the spindle turns on or an axis moves.
    machine->GetOperatorDoor()->mCommandClose->Do(true);
    QuietWait();
    machine->GetLensClamp()->mRequestedForce.SetValue(kCleaningClampForce);
    NSpindle* spindle = machine->GetSpindle();
    spindle->GetTurnOnCommand()->Do(true);

    NTool* tool = CleaningTool();
    // Leaves 10 mm between brush and wheel: a wheel radius of 60 and a brush of 40 give 60 + 20 +
    // 10 = 90. CleanWheel later closes this gap with its X move of -10, so the two numbers must
    // change together.
    const double x = tool->GetRadius() + machine->GetPreferences()->WheelCleaningBrushDia.GetValue() / 2.0 + 10.0;
    const double z = tool->GetZ();
    spindle->SetTargetPosition(x, z, 0.0, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    NPartCommand* move = machine->GetXzcAxes()->GetMotionSystem()->mMoveToCommand;
    // The approach runs while the spindle gathers speed.
    move->Do(false);

    WaitForSpinUp();
    spindle->GetRequestedSpeed().SetValue(kCleaningSpeedRpm);
    spindle->GetSetSpeedCommand()->Do(true);
    // CleanWheel takes the actual positions as its starting point, so the axes must have arrived
    // before this returns.
    move->WaitIsDone();
}

double CLEAN_POLISH_WHEEL::SweepDown(double wheelLength)
{
    return wheelLength - 15.0;
}

double CLEAN_POLISH_WHEEL::SweepUp(double wheelLength)
{
    // Capped at 5: a length of 40 gives 5, a length of 18 gives 3. From a length of 20 upwards the
    // cap applies.
    return std::min(wheelLength - 15.0, 5.0);
}

void CLEAN_POLISH_WHEEL::CleanWheel()
{
    const double length = CleaningTool()->GetLength();
    const double down = SweepDown(length);
    const double up = SweepUp(length);
    NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "ZOffset for Clean Polish %f", length - 15.0);

    NMister* mister = machine->GetMister();
    // The mister is on before the brush closes the gap to the wheel, and goes off after the brush
    // has been backed away.
    mister->mCommandTurnOn->Do(true);
    MoveXAxis(-10.0, NMultiAxisMotion::SPEED_PROFILE_STANDARD, true);

    NXzcAxes* xzc = machine->GetXzcAxes();
    NAxisPart* xAxis = machine->GetAxis_X();
    NAxisPart* zAxis = machine->GetAxis_Z();
    NAxisPart* cAxis = machine->GetAxis_C();
    NPartCommand* move = xzc->GetMotionSystem()->mMoveToCommand;
    // Read once, so that both ends of the stroke stay fixed over the sweeps. With z0 at 100 and a
    // wheel length of 40, Z goes to 105 and then to 75, three times.
    const double z0 = zAxis->GetActualPosition().GetValue();
    for (int sweep = 0; sweep < 3; ++sweep) {
        // Each stroke turns the lens one full turn backwards while Z travels.
        for (const double z : {z0 + up, z0 - down}) {
            // X is held where it is. C starts from its actual angle, so the turns add up: from 0
            // it goes to -360, then -720. This needs the previous stroke to be finished, which is
            // why the move below waits.
            xzc->SetTargetPosition(xAxis->GetActualPosition().GetValue(), z,
                                   cAxis->GetActualPosition().GetValue() - 360.0,
                                   NMultiAxisMotion::SPEED_PROFILE_SLOW_5);
            move->Do(true);
        }
    }
    MoveXAxis(10.0, NMultiAxisMotion::SPEED_PROFILE_STANDARD, true);
    move->Do(true);
    mister->mCommandTurnOff->Do(true);
}

void CLEAN_POLISH_WHEEL::UnloadMsg()
{
    // The door stays locked until the wheel has spun down after the spindle
    // was turned off; wait for that (stop-aware, bounded) rather than fail
    // the opening. After the bound the opening reports the lock itself.
    NOperatorDoor* door = machine->GetOperatorDoor();
    // Counts the slices waited, not clock time. If the door is not locked, it opens without delay.
    for (unsigned long waited = 0; door->mDoorOpenLock.GetValue() && waited < kSpinDownMs; waited += kWaitSliceMs)
        Wait(kWaitSliceMs);
    door->mCommandOpen->Do(true);
    Ask(NCycleMessage::MSG_TYPE_INPUT, NCycleMessage::MSG_BUTTONS_OK, "UNLOAD", nullptr);
    // The brush is held until the operator has pressed OK, with the door already open.
    machine->GetLensClamp()->mCommandSoftOpen->Do(true);
}

// The target is the actual position plus the distance. With wait false the axis may still be
// travelling on return, and a further relative move would then start from a position on the way.
void CLEAN_POLISH_WHEEL::MoveXAxis(double distance, NMultiAxisMotion::SPEED_PROFILE speed, bool wait)
{
    NAxisPart* axis = machine->GetAxis_X();
    machine->GetXzcAxes()->SetXTargetPosition(axis->GetActualPosition().GetValue() + distance, speed);
    axis->GetMoveToCommand()->Do(wait);
}

void CLEAN_POLISH_WHEEL::MoveZAxis(double distance, NMultiAxisMotion::SPEED_PROFILE speed, bool wait)
{
    NAxisPart* axis = machine->GetAxis_Z();
    machine->GetXzcAxes()->SetZTargetPosition(axis->GetActualPosition().GetValue() + distance, speed);
    axis->GetMoveToCommand()->Do(wait);
}

void CLEAN_POLISH_WHEEL::RotateCAxis(const NAngle& angle, NMultiAxisMotion::SPEED_PROFILE speed, bool wait)
{
    NAxisPart* axis = machine->GetAxis_C();
    // The angle is added without wrapping, so -360 means a whole turn back rather than no
    // movement.
    machine->GetXzcAxes()->SetCTargetPosition(axis->GetActualPosition().GetValue() + angle.GetDegrees(), speed);
    axis->GetMoveToCommand()->Do(wait);
}

} // namespace NEdgerCycleStates
