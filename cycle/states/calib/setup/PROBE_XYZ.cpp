/*
 * Measures where the two probe tips sit by moving a clamped disk against them, and writes the
 * results to the tips' settings as it goes. The constructor saves the old settings, and stop,
 * error and cancel put them back. All measuring happens once step 1 is confirmed, lower tip first,
 * then upper; step 2 reports and step 3 releases the disk. mLowerTip tells the shared helpers
 * which tip they work for, so it has to be set before they are called. An index-only run makes one
 * edge pass instead of two and keeps the saved X and Y offsets.
 */
#include "cycle/states/calib/setup/PROBE_XYZ.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "cycle/states/calib/setup/CalibSetupMath.h"
#include "cycle/states/calib/setup/SetupSuccessors.h"
#include "machine/axis/NAxisPart.h"
#include "machine/axis/NMotionSystem.h"
#include "machine/axis/NXzcAxes.h"
#include "machine/core/NMachine.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/part/NPartCommand.h"
#include "machine/prefs/NPreferences.h"
#include "machine/probe/NProbe.h"
#include "nutils/text/NWException.h"
#include "nutils/text/NWString.h"

#include <cmath>
#include <cstring>
#include <iostream>

using namespace NUtils;

namespace NEdgerCycleStates {

namespace {
constexpr double kFullTurn = 360.0;
constexpr double kHalfTurn = 180.0;
// A larger reading with the disk at the safe position makes MoveToProbeCalibrationPosition reset
// the probe position.
constexpr double kProbeFreeReading = 1.0;
// The reading has to change by more than this, in either direction, before FindDisk accepts that
// the tip met the disk.
constexpr double kDiskFoundChange = 3.0;
constexpr unsigned long kFindDiskSettleMs = 350;
} // namespace

void PROBE_XYZ_Language::DefineText()
{
    SetText("0", "Use the probe tip calibration tool to align the upper and lower probe tips.");
    SetText("1", "Insert the probe calibration disk into the lens chuck, and press OK to clamp it");
    // Shown at step 2 of an index-only run. It has no X or Y placeholders, because
    // ShowCalibrationResults does not supply them in that mode.
    SetText("INDEX_RESULTS", "Reading Offset (right) = %ZOffsetUpper%. (Right) Deadband Start %ZDeadUpper% \n\n "
                             "Reading Offset (left) = %ZOffsetLower% (Left) Deadband Start %ZDeadLower%");
    // The names between percent signs must match those set in ShowCalibrationResults. The line
    // labelled Y Offset is filled from a tip's xOffset, and Probe Height from its yOffset.
    SetText("2", "Y Offset (right) = %XOffsetUpper%.\n Probe Height (right) = %YOffsetUpper%.\n Reading Offset "
                 "(right) = %ZOffsetUpper%. (Right) Deadband Start %ZDeadUpper% \n\nY Offset (left) = "
                 "%XOffsetLower%. \n Probe Height (left) = %YOffsetLower%.\nReading Offset (left) = %ZOffsetLower% "
                 "(Left) Deadband Start %ZDeadLower%");
    SetText("3", "Remove the smart disk from the lens chuck, press OK to open clamp");
    SetText("OPENING_LENS_CLAMP", "Opening lens clamp.");
    SetText("CALIBRATING_PROBE", "Calibrating lower probe.");
    SetText("CALIBRATING_PROBE_2", "Calibrating upper probe.");
    SetText("INDEXING_PROBE", "Indexing lower probe.");
    SetText("INDEXING_PROBE_2", "Indexing upper probe.");
    SetText("PROBES_NOT_OPENING_ENOUGH",
            "The probe tips are not opening far enough for normal usage.  Please check for obstructions.");
    SetText("ADJUST_DISK_Z", "Verify that the calibration disk is vertically at a position where it will *NOT* "
                             "collide with the probe arms if moved to the right.  If the disk is not in position, "
                             "select the direction to move the disk.");
    SetText("ADJUSTING_Z_POSITION", "The position of the calibration disk is being adjusted.");
    SetText("DISK_POSITION_OK", "Disk Position OK");
    SetText("LOWER_DISK", "Lower Disk");
    SetText("RAISE_DISK", "Raise Disk");
    SetText("REUSE_AXIS_CALIBRATION", "The probe's axis calibration can be used as the initial value for the spindle "
                                      "calibration.  Would you like to set the spindle axis calibration value?");
    SetText("INVALID_PROBE_READING", "The probe readings are outside what is expected");
    SetText("ERR_SMART_DISK_ORIENTATION", "The smart disk orientation is incorrect");
    SetText("ERR_INVALID_MIN_THICKNESS", "The probe thickness reading while closed is invalid");
    SetText("ERR_UNABLE_TO_COMPUTE_CENTER", "Unable to compute the zeroes of the 2nd order polynomial");
    SetText("SKIP_XY_CAL", "Skipping XY portion of calibration and finding deadband");
    SetText("FIND_DEADBAND", "Finding deadband ranges of probe tips");
    SetText("SEATING_DISK", "Seating Disk/Clamp");
}

// The settings are saved here and not in ExecuteState, which zeroes the reading offsets before the
// first step.
PROBE_XYZ::PROBE_XYZ(NEdgerCycleStatus* status, NMachine* machine, bool returnToReady, bool indexOnly)
    : NEdgerCalibrationCycleState(status, machine), NWLanguage(PROBE_XYZ_Language().GetClassID()),
      mReturnToReady(returnToReady), mIndexOnly(indexOnly)
{
    NProbe* probe = machine->GetProbe();
    for (bool lower : {true, false}) {
        NProbeCoordinateSystem& cs = (lower ? probe->GetLowerTip() : probe->GetUpperTip()).GetProbeCoordinateSystem();
        Tip& tip = lower ? mLower : mUpper;
        tip.savedXOffset = cs.mXOffset.GetValue();
        tip.savedYOffset = cs.mYOffset.GetValue();
        tip.savedZOffset = cs.mZOffset.GetValue();
        tip.savedDeadband = cs.mDeadband.GetValue();
        tip.yOffset = tip.savedYOffset;
    }
    // The reading offsets belong to the probe and not to a tip's coordinate system, so they are
    // saved outside the loop.
    mUpper.savedReadingOffset = probe->mUpperProbeReadingOffset.GetValue();
    mLower.savedReadingOffset = probe->mLowerProbeReadingOffset.GetValue();
    mSavedHasBeenCalibrated = probe->mHasBeenCalibrated.GetValue();
}

void PROBE_XYZ::ExecuteState()
{
    NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "----------");
    NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Starting Probe Calibration.");
    NProbe* probe = machine->GetProbe();
    probe->SetCoordinateSystem(NProbe::PROBE_COORD_SYSTEM_LOWER);
    // Clears the old reading offsets, so that FindDisk and the edge search work with readings free
    // of the last calibration. FindZProbingPosition sets new ones for each tip.
    probe->mUpperProbeReadingOffset.SetValue(0.0);
    probe->mLowerProbeReadingOffset.SetValue(0.0);
    ShowCalibrationSteps(this);
    NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Probe Calibration Completed.");
    if (mReturnToReady)
        ShowScreen(SCREEN_PRODUCTION);
}

NCycleState* PROBE_XYZ::GetNextState(NCycleCommand* command)
{
    if (command != nullptr && !command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    ClearCalibrationJob();
    if (mReturnToReady)
        return Maker().Ready(status, machine, false);
    return NCalibSetup::NewCalibrationRun(status, machine);
}

NCycleState* PROBE_XYZ::HandleStop(bool)
{
    // The steps write settings while they measure, so a stop can come when some are new and others
    // old; the saved set goes back as a whole.
    ResetCalibrationValues();
    EnableMenu();
    SetCalibrationProbing(false);
    if (mStep == 1)
        return Maker().CalibrationReady(status, machine);
    return Maker().Reset(status, machine, Maker().CalibrationReady(status, machine));
}

NCycleState* PROBE_XYZ::HandleError(std::string)
{
    ResetCalibrationValues();
    EnableMenu();
    SetCalibrationProbing(false);
    // Sets simulated probing to match the machine again, in case the failed run left it different.
    if (NPreferences* preferences = Preferences())
        preferences->SimulateProbing.SetValue(machine->InSimulation());
    return Maker().Reset(status, machine, Maker().CalibrationReady(status, machine));
}

void PROBE_XYZ::CancelCalibration(NCycleMessage*)
{
    // Restoring writes the saved values and nothing else, so it does no harm if HandleStop repeats
    // it after the exception.
    ResetCalibrationValues();
    throw NCycleStopException();
}

void PROBE_XYZ::ResetCalibrationValues()
{
    NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Reset Calibration Values");
    NProbe* probe = machine->GetProbe();
    for (bool lower : {true, false}) {
        NProbeCoordinateSystem& cs = (lower ? probe->GetLowerTip() : probe->GetUpperTip()).GetProbeCoordinateSystem();
        const Tip& tip = lower ? mLower : mUpper;
        // Written directly and not through WriteSetting, whose range check could throw and leave
        // the restore half done.
        cs.mXOffset.SetValue(tip.savedXOffset);
        cs.mYOffset.SetValue(tip.savedYOffset);
        cs.mZOffset.SetValue(tip.savedZOffset);
        cs.mDeadband.SetValue(tip.savedDeadband);
        (lower ? probe->mLowerProbeReadingOffset : probe->mUpperProbeReadingOffset).SetValue(tip.savedReadingOffset);
    }
    // The flag is set through the method and through the parameter, the same pair that
    // ShowCalibrationResults sets to true.
    probe->SetHasBeenCalibrated(mSavedHasBeenCalibrated);
    probe->mHasBeenCalibrated.SetValue(mSavedHasBeenCalibrated);
}

// ---------------------------------------------------------------- steps

void PROBE_XYZ::PreCalibrationStep(NCycleMessage* message)
{
    OpenFrontDoor(1);
    LoadCalibrationImage(1, message, "CalImages/LoadCalibrationDisk.png");
    // Has to run before the message is shown, because it supplies the text of step 2. By then step
    // 1 has measured both tips.
    ShowCalibrationResults(2, message);
    LoadCalibrationImage(3, message, "CalImages/UnloadCalibrationDisk.png");
}

void PROBE_XYZ::PostCalibrationStep(NCycleMessage*)
{
    CloseClamp(1, kClampForce);
    ShowBusyMessage(1, GetTranslatedText("SEATING_DISK").Str());
    // The axis commands in this block are given directly and do not compare steps themselves,
    // unlike the helpers, so without this test the disk would also turn after steps 2 and 3.
    if (mStep == 1) {
        // Seat the disk: one full turn and back.
        NAxisPart* c = machine->GetAxis_C();
        const double c0 = c->GetActualPosition().GetValue();
        // The start position is kept, so the way back is the same full turn in reverse and C ends
        // where it began.
        machine->GetXzcAxes()->SetCTargetPosition(c0 + kFullTurn, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
        c->GetMoveToCommand()->Do(true);
        machine->GetXzcAxes()->SetCTargetPosition(c0, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
        c->GetMoveToCommand()->Do(true);
    }
    ShowBusyMessage(1, GetTranslatedText(mIndexOnly ? "INDEXING_PROBE" : "CALIBRATING_PROBE").Str());
    LowerProbeCalibration(1);
    ShowBusyMessage(1, GetTranslatedText(mIndexOnly ? "INDEXING_PROBE_2" : "CALIBRATING_PROBE_2").Str());
    UpperProbeCalibration(1);
    // The carriages go to the load position before the door opens, so that the disk can be reached
    // for step 3.
    MoveCarriagesHome(1);
    OpenFrontDoor(1);
    OpenClamp(3);
}

void PROBE_XYZ::LowerProbeCalibration(unsigned step)
{
    mLowerTip = true;
    machine->GetProbe()->SetCoordinateSystem(NProbe::PROBE_COORD_SYSTEM_LOWER);
    MoveToProbeCalibrationPosition(step);
    // The order matters. InitialXCalibration supplies the edges that CalculateXandYOffsets needs,
    // and FindZProbingPosition sets the reading reference and the Z position from which
    // FindDeadband starts. CalculateXandYOffsets moves no axis, so it can stand between them.
    InitialXCalibration(step);
    FindZProbingPosition(step);
    CalculateXandYOffsets(step);
    FindDeadband(step);
}

void PROBE_XYZ::UpperProbeCalibration(unsigned step)
{
    mLowerTip = false;
    machine->GetProbe()->SetCoordinateSystem(NProbe::PROBE_COORD_SYSTEM_UPPER);
    // The lower tip's run has already closed the door and moved to the safe position, so the upper
    // one begins with the search for the disk.
    InitialXCalibration(step);
    FindZProbingPosition(step);
    CalculateXandYOffsets(step);
    FindDeadband(step);
}

// ---------------------------------------------------------------- helpers

NUIDoubleParam& PROBE_XYZ::TipSetting(const char* name)
{
    NProbe* probe = machine->GetProbe();
    NProbeCoordinateSystem& cs = (mLowerTip ? probe->GetLowerTip() : probe->GetUpperTip()).GetProbeCoordinateSystem();
    if (std::strcmp(name, "XOffset") == 0)
        return cs.mXOffset;
    if (std::strcmp(name, "YOffset") == 0)
        return cs.mYOffset;
    if (std::strcmp(name, "ZOffset") == 0)
        return cs.mZOffset;
    // Any other name ends here, so the three names above must be passed exactly as spelt; a
    // mistyped one would select the dead band.
    return cs.mDeadband;
}

void PROBE_XYZ::WriteSetting(NUIDoubleParam& setting, double value, const char* errorKey)
{
    // NaN would pass both range comparisons, so it is tested for separately. A refused value is
    // logged and thrown under the caller's text key before the setting is touched.
    if (!std::isfinite(value) || value < setting.GetMin() || value > setting.GetMax()) {
        NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_WRN, "%s tip: %f is no valid value",
                  mLowerTip ? "Lower" : "Upper", value);
        throw NWException(this, errorKey);
    }
    setting.SetValue(value);
}

void PROBE_XYZ::RefreshReading() { machine->GetProbe()->UpdateRawPosition(true, false, false); }

// Sets no speed: the move uses the profile loaded last, so callers load one first. With wait false
// it returns while the axis is still moving.
void PROBE_XYZ::MoveAxisTo(NAxisPart* axis, double target, bool wait)
{
    axis->GetTargetPosition().SetValue(target);
    axis->GetMoveToCommand()->Do(wait);
}

void PROBE_XYZ::MoveX(unsigned step, double dx, bool wait)
{
    if (step != mStep)
        return;
    machine->GetXzcAxes()->LoadSpeedProfile(mIndexOnly ? NMultiAxisMotion::SPEED_PROFILE_SLOW_6
                                                       : NMultiAxisMotion::SPEED_PROFILE_CRAWL);
    NAxisPart* x = machine->GetAxis_X();
    // dx is added to the actual position and not to the last target, which may never have been
    // reached when an edge search stopped the axis.
    MoveAxisTo(x, x->GetActualPosition().GetValue() + dx, wait);
}

void PROBE_XYZ::OpenProbe(unsigned step)
{
    if (step != mStep)
        return;
    NXzcAxes* xzc = machine->GetXzcAxes();
    const double x = machine->GetAxis_X()->GetActualPosition().GetValue();
    const double c = machine->GetAxis_C()->GetActualPosition().GetValue();
    xzc->SetTargetPosition(NMultiAxisMotion::TARGET_POSITION_SAFE, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    // SetTargetPosition has just given all axes their safe targets. Putting the actual X and C
    // back as targets leaves Z as the one that moves, so the tip comes free without sliding across
    // the disk. These lines must therefore follow that call.
    machine->GetAxis_X()->GetTargetPosition().SetValue(x);
    machine->GetAxis_C()->GetTargetPosition().SetValue(c);
    xzc->GetMotionSystem()->mMoveToCommand->Do(true);
}

void PROBE_XYZ::MoveDiskToSafeZPosition(unsigned step, bool wait)
{
    if (step != mStep)
        return;
    machine->GetXzcAxes()->SetTargetPosition(NMultiAxisMotion::TARGET_POSITION_SAFE,
                                             NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    // All targets were set to the safe position, but only Z is told to move. The targets left on X
    // and C do no harm, as MoveAxisTo sets a new one before it moves an axis.
    machine->GetAxis_Z()->GetMoveToCommand()->Do(wait);
}

void PROBE_XYZ::MoveDiskToSafePosition(unsigned step, bool wait)
{
    if (step != mStep)
        return;
    NXzcAxes* xzc = machine->GetXzcAxes();
    xzc->SetTargetPosition(NMultiAxisMotion::TARGET_POSITION_SAFE, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    xzc->GetMotionSystem()->mMoveToCommand->Do(wait);
}

void PROBE_XYZ::MoveToProbeCalibrationPosition(unsigned step)
{
    // Does nothing for the upper tip, which starts from where the lower tip's run ended.
    if (step != mStep || !mLowerTip)
        return;
    CloseFrontDoor(step);
    MoveDiskToSafePosition(step, true);
    // The disk is at the safe position now, so the tips should read close to zero; a larger value
    // means the zero itself is off.
    if (std::fabs(machine->GetProbe()->mProbeReading.GetValue()) > kProbeFreeReading) {
        std::cout << "Reset Probe Readings from offset deadband 0" << std::endl;
        machine->GetAxis_Z()->GetResetProbePosCommand()->Do(true);
    }
}

void PROBE_XYZ::MoveCarriagesHome(unsigned step)
{
    if (step != mStep)
        return;
    NXzcAxes* xzc = machine->GetXzcAxes();
    xzc->SetTargetPosition(NMultiAxisMotion::TARGET_POSITION_SAFE, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    machine->GetAxis_C()->GetModuloCommand()->Do(true);
    // Travels by way of the safe position, so the disk is clear of the probe before the move to
    // the load position begins.
    xzc->GetMotionSystem()->mMoveToCommand->Do(true);
    xzc->SetTargetPosition(NMultiAxisMotion::TARGET_POSITION_LOAD, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    xzc->GetMotionSystem()->mMoveToCommand->Do(true);
}

void PROBE_XYZ::FindDisk(unsigned step)
{
    // In simulation there is no disk to find: diskZ keeps the value it had, and no exception is
    // thrown.
    if (step != mStep || machine->InSimulation())
        return;
    NProbe* probe = machine->GetProbe();
    // Taken once, before the first attempt, so both attempts are compared with the same free
    // reading. From 0.2 to -4.1 is a change of 4.3 and counts as found; a change of exactly 3 does
    // not.
    const double start = probe->mProbeReading.GetValue();
    bool found = false;
    for (int attempt = 0; attempt < 2 && !found; ++attempt) {
        OpenProbe(step);
        // The lower tip gets a second X value, 5 after 22, in case the first misses the disk. The
        // upper tip tries the same value twice.
        MoveXAxis(step, mLowerTip ? (attempt == 0 ? 22.0 : 5.0) : -1.0);
        FindDiskMoveZ(step);
        RefreshReading();
        found = std::fabs(probe->mProbeReading.GetValue() - start) > kDiskFoundChange;
    }
    if (!found)
        throw NWException("ERR_FINDING_PROBE_DISK");
    RefreshReading();
    // InitialXCalibration returns to this Z after it has lifted the disk to pass from the outer
    // edge to the inner ring.
    Current().diskZ = machine->GetAxis_Z()->GetActualPosition().GetValue();
    NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2,
              mLowerTip ? "Found disk with lower probe at Z=%f with Reading of %f"
                        : "Found disk with upper probe at Z=%f with Reading of %f",
              Current().diskZ, probe->mProbeReading.GetValue());
}

void PROBE_XYZ::FindDiskMoveZ(unsigned step)
{
    if (step != mStep || machine->InSimulation() || machine->GetProbe()->IsInSimulation())
        return;
    NProbe* probe = machine->GetProbe();
    NAxisPart* z = machine->GetAxis_Z();
    std::cout << "FindDiskMoveZ Initial Probe Reading " << probe->mProbeReading.GetValue() << " at Z "
              << z->GetActualPosition().GetValue() << std::endl;
    machine->GetXzcAxes()->LoadSpeedProfile(NMultiAxisMotion::SPEED_PROFILE_STANDARD_4);
    MoveAxisTo(z, mLowerTip ? kLowerProbingZ : kUpperProbingZ, true);
    // Gives the tip time to come to rest, so that the refreshed reading belongs to the position
    // reached.
    Wait(kFindDiskSettleMs);
    RefreshReading();
    std::cout << "FindDiskMoveZ New Probe Reading " << probe->mProbeReading.GetValue() << " at Z "
              << z->GetActualPosition().GetValue() << std::endl;
}

// Moves X slowly until the tip drops off an edge of the disk and stores the X position the probe
// recorded at that moment. After an outer edge it also opens the probe and gives the tip a first X
// offset; after an inner edge it returns with the probe as it is.
void PROBE_XYZ::FallOffEdge(unsigned step, bool average, bool outer)
{
    if (step != mStep)
        return;
    std::cout << (outer ? "FallOffOuterEdge" : "FallOffInnerEdge") << std::endl;
    NProbe* probe = machine->GetProbe();
    NAxisPart* x = machine->GetAxis_X();
    probe->mThreshold.SetValue(kEdgeThreshold);
    // The search is started before X moves and neither call waits, so an edge right at the start
    // of the travel is not missed. WaitIsDone then holds until the search ends.
    probe->mCommandFindEdge->Do(false);
    MoveX(step, outer ? -15.0 : -10.0, false);
    probe->mCommandFindEdge->WaitIsDone();
    if (!mIndexOnly)
        Wait(GetPauseMs());
    // X may still be on its way to its far target when the edge is found. It is stopped, its move
    // command ended, the stop state cleared and the axis turned on again, so that the next move
    // can run.
    x->GetStopCommand()->Do(true);
    x->GetMoveToCommand()->Stop(nullptr);
    x->ClearStopForAllCommands();
    x->GetTurnOnCommand()->Do(true);

    const double edge = (mLowerTip ? probe->mEdgeLowerProbeX : probe->mEdgeUpperProbeX).GetValue();
    if (outer)
        NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2,
                  mLowerTip ? "LowerTip Outer Edge at %f" : "UpperTip Outer Edge at %f", edge);
    else
        NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2,
                  mLowerTip ? "LowerTip InnerRing Edge at %f" : "UpperTip InnerRing Edge at %f", edge);
    double& member = outer ? Current().outerEdge : Current().innerEdge;
    // On the second pass the member still holds the first pass's edge: -40.2 followed by -39.8
    // leaves -40.0. Averaging without a first pass would mix in an old value.
    member = average ? NCalibSetup::AverageEdge(member, edge) : edge;

    if (!outer)
        return;
    OpenProbe(step);
    if (mIndexOnly) {
        // An index-only run does not measure X, so the saved offset is carried along and the
        // setting is left alone.
        Current().xOffset = Current().savedXOffset;
    } else {
        Current().xOffset = NCalibSetup::FirstTipXOffset(Current().outerEdge);
        // A first value that assumes no Y offset. CalculateXandYOffsets overwrites it once both
        // edges are known.
        WriteSetting(TipSetting("XOffset"), Current().xOffset, "INVALID_PROBE_READING");
    }
}

void PROBE_XYZ::FallOffOuterEdge(unsigned step, bool average) { FallOffEdge(step, average, true); }

void PROBE_XYZ::FallOffInnerEdge(unsigned step, bool average) { FallOffEdge(step, average, false); }

void PROBE_XYZ::InitialXCalibration(unsigned step)
{
    if (step != mStep)
        return;
    FindDisk(step);
    NAxisPart* x = machine->GetAxis_X();
    NAxisPart* z = machine->GetAxis_Z();
    NAxisPart* c = machine->GetAxis_C();
    const double c0 = c->GetActualPosition().GetValue();
    // Read after FindDisk, so x0 is a position at which the tip met the disk; the second pass
    // starts from there.
    const double x0 = x->GetActualPosition().GetValue();
    NXzcAxes* xzc = machine->GetXzcAxes();

    // The second pass runs with C turned by half a turn. A disk clamped off centre shifts the edge
    // one way on the first pass and the other way on the second, so the mean of the two takes the
    // shift out.
    const int passes = mIndexOnly ? 1 : 2;
    for (int pass = 0; pass < passes; ++pass) {
        const bool average = pass == 1;
        if (average) {
            MoveAxisTo(x, x0, true);
            MoveAxisTo(c, c0 + kHalfTurn, true);
        }
        FallOffOuterEdge(step, average);
        MoveDiskToSafeZPosition(step, true);
        // The inner search travels 10 back from here, from 14 to 4 beyond the outer edge. For a
        // tip without Y offset the inner edge lies 29 - 19 = 10 beyond it, inside that travel.
        MoveAxisTo(x, Current().outerEdge + 14.0, true);
        NLog::Log(&mLogSource, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Moving back to probe disk at inner ring");
        xzc->LoadSpeedProfile(NMultiAxisMotion::SPEED_PROFILE_STANDARD);
        MoveAxisTo(z, Current().diskZ, true);
        FallOffInnerEdge(step, average);
        // The inner search returns with MoveX's slow profile still loaded, so the normal speed is
        // set again for the moves that follow.
        xzc->LoadSpeedProfile(NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    }
    // Brings C back to its start before the Z and dead band measurements. With a single pass C was
    // never turned.
    if (!mIndexOnly)
        MoveAxisTo(c, c0, true);
}

void PROBE_XYZ::FindZProbingPosition(unsigned step)
{
    if (step != mStep)
        return;
    NProbe* probe = machine->GetProbe();
    NAxisPart* z = machine->GetAxis_Z();
    MoveAxisTo(z, mLowerTip ? kLowerProbingZ : kUpperProbingZ, true);
    Wait(GetPauseMs());
    RefreshReading();
    RefreshReading();
    if (!machine->InSimulation()) {
        if (mLowerTip) {
            // Makes the present reading count as the reference value. The offset the probe derives
            // from it is read back for the results text.
            probe->SetLowerProbeReading(kLowerReference);
            mLower.readingOffset = probe->mLowerProbeReadingOffset.GetValue();
        } else {
            probe->SetUpperProbeReading(kUpperReference);
            mUpper.readingOffset = probe->mUpperProbeReadingOffset.GetValue();
        }
    }
    // Uses the position Z actually reached, not the constant it was sent to. ZOffset is written in
    // index-only runs as well.
    Current().probingZ = z->GetActualPosition().GetValue();
    WriteSetting(TipSetting("ZOffset"), Current().probingZ, "INVALID_PROBE_READING");
    NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Lower Probe %f Upper Probe %f", mLower.probingZ,
              mUpper.probingZ);
}

void PROBE_XYZ::CalculateXandYOffsets(unsigned step)
{
    if (step != mStep || mIndexOnly)
        return;
    // Outer edge -40 and inner edge -20 are 20 apart, which gives a yOffset of about 18.89 and an
    // xOffset of -40 + 22 = -18.
    const auto offsets = NCalibSetup::DiskTipOffsets(Current().outerEdge, Current().innerEdge);
    // Edges that coincide, or lie farther apart than the disk allows, give
    // no tip position: the tip's offsets must not become NaN.
    if (!offsets)
        throw NWException(this, "ERR_UNABLE_TO_COMPUTE_CENTER");
    Current().yOffset = offsets->yOffset;
    Current().xOffset = offsets->xOffset;
    WriteSetting(TipSetting("XOffset"), Current().xOffset, "ERR_UNABLE_TO_COMPUTE_CENTER");
    WriteSetting(TipSetting("YOffset"), Current().yOffset, "ERR_UNABLE_TO_COMPUTE_CENTER");
}

void PROBE_XYZ::FindDeadband(unsigned step)
{
    if (step != mStep)
        return;
    ShowBusyMessage(step, GetTranslatedText("FIND_DEADBAND").Str());
    NProbe* probe = machine->GetProbe();
    NAxisPart* z = machine->GetAxis_Z();
    // Relative to the reference FindZProbingPosition has just set. Called before it, this method
    // would measure the dead band against the wrong zero.
    const double r0 = probe->mProbeReading.GetValue();
    const double z0 = z->GetActualPosition().GetValue();
    machine->GetXzcAxes()->LoadSpeedProfile(NMultiAxisMotion::SPEED_PROFILE_SLOW_6);
    NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2,
              mLowerTip ? "Finding Lower Deadband, starting with readings %f %f"
                        : "Finding Upper Deadband, starting with readings %f %f",
              z0, r0);
    // Goes past the point where the tip should come free by 1 mm: the lower tip at z0 = 5 with a
    // reading of 3 is sent to 9, the upper one to 1.
    MoveAxisTo(z, NCalibSetup::DeadbandZTarget(mLowerTip, z0, r0), true);
    Wait(GetPauseMs());
    RefreshReading();
    const double r1 = probe->mProbeReading.GetValue();
    const double z1 = z->GetActualPosition().GetValue();
    NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2,
              "Moved Z from %f to %f and probe changed from %f to %f", z0, z1, r0, r1);
    const NCalibSetup::DeadbandResult band = NCalibSetup::Deadband(mLowerTip, z0, r0, z1, r1);
    NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "%s Deadband is calculated to be %f or %f",
              mLowerTip ? "Lower" : "Upper", band.travel - band.change, r1);
    // Tested before anything is stored, so a reading that is not finite reaches neither the tip's
    // data nor its setting.
    if (!band.valid)
        throw NWException(this, "INVALID_PROBE_READING");
    Current().deadband = r1;
    WriteSetting(TipSetting("Deadband"), r1, "INVALID_PROBE_READING");
    // Kept for the results text and the log; the setting receives the reading r1, not this Z
    // position.
    Current().deadbandZ = band.deadbandZ;
    NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2,
              mLowerTip ? "Lower deadband (x-bevel) calc as %f" : "Upper deadband (x-bevel) calc as %f",
              band.deadbandZ);
}

void PROBE_XYZ::ShowCalibrationResults(unsigned step, NCycleMessage* message)
{
    if (step != mStep)
        return;
    NWStringVar vars;
    vars.Set("ZOffsetUpper", mUpper.readingOffset);
    vars.Set("ZDeadUpper", mUpper.deadbandZ);
    vars.Set("ZOffsetLower", mLower.readingOffset);
    vars.Set("ZDeadLower", mLower.deadbandZ);
    std::string key = "INDEX_RESULTS";
    if (!mIndexOnly) {
        // The step is 2 here, so the full run uses text "2", which also shows the X and Y values.
        key = std::to_string(step);
        vars.Set("XOffsetUpper", mUpper.xOffset);
        vars.Set("YOffsetUpper", mUpper.yOffset);
        vars.Set("XOffsetLower", mLower.xOffset);
        vars.Set("YOffsetLower", mLower.yOffset);
    }
    message->text = vars.ReplaceVariables(GetTranslatedText(key).Str());
    NProbe* probe = machine->GetProbe();
    // Set only now, when both tips have been measured. An exception during step 1 never gets this
    // far, so it cannot mark the probe as calibrated.
    probe->SetHasBeenCalibrated(true);
    probe->mHasBeenCalibrated.SetValue(true);
    // An index-only run did not measure the X and Y offsets, so it leaves a pending request for a
    // full calibration standing.
    if (!mIndexOnly)
        probe->mNeedsFullCalibration.SetValue(false);
}

} // namespace NEdgerCycleStates
