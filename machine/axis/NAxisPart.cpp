/*
 * Keeps the state of one machine axis and presents it as a part, leaving the commands that drive
 * the hardware to a derived class. The constructor fills the parameters, hands pointers to them to
 * the statuses and settings, creates the two incremental moves and then applies the ranges for the
 * axis id. The parameters are the shared state: the moves observe them, and the position test,
 * time estimate and error texts read them. An incremental move shifts the target and leaves the
 * motion to mMoveToCommand, which is null until a derived class sets it. Commands must be deleted
 * while the parameters still exist.
 */
#include "machine/axis/NAxisPart.h"

#include "machine/axis/NPIDSettings.h"

#include <algorithm>
#include <cmath>

using NUtils::NWException;
using NUtils::NWStringID;
using NUtils::NWStringVar;

// The keys are the strings passed to GetStringID and ThrowException, so renaming one means
// changing its callers too. %AXIS_ID% and %POS_ERROR% are filled from the variables that
// GetErrorStringVar sets, and must be spelled as they are there.
void NAxisPart_Language::DefineText()
{
    // Labels of the part, its statuses and settings.
    SetText("TITLE_AXIS_X", "Y Size Axis");
    SetText("TITLE_AXIS_Z", "X Bevel Axis");
    SetText("TITLE_AXIS_C", "C Axis");
    SetText("TITLE_AXIS_D", "D Axis");
    SetText("TITLE_AXIS_P", "P Axis");
    SetText("TITLE_AXIS_?", "? Axis");
    SetText("HAS_BEEN_HOMED", "Has been homed");
    SetText("AXIS_ON", "Axis On");
    SetText("MOTION_COMPLETE", "Motion complete");
    SetText("CTRL_ENABLED", "Controller enabled");
    SetText("CTRL_POWERED", "Controller powered");
    SetText("CTRL_ERROR", "Controller on error");
    SetText("REVISION", "Rev.");
    SetText("HOME_SWITCH", "Home sensor");
    SetText("HOME_SWITCH_POLARITY", "Home sensor Polarity");
    SetText("HOME_SWITCH_TYPE", "Home sensor type");
    SetText("LIMIT_SWITCH", "Limit sensor");
    SetText("INDEX_POS", "Index position(deg)");
    SetText("HOME_POS_ERR_MM", "Home positiong error (mm)");
    SetText("HOME_POS_ERR_DEG", "Home positiong error (deg)");
    SetText("BACKLASH_COMP", "Backlash compensation (deg)");
    SetText("ACTUAL_POSITION_DEG", "Actual Position (deg)");
    SetText("TARGET_POSITION_DEG", "Target Position (deg)");
    SetText("INC_POSITION_DEG", "Incremental move (deg)");
    SetText("TARGET_SPEED_DEG", "Target speed (deg.s-1)");
    SetText("TARGET_ACCELERATION_DEG", "Target acc. (deg.s-2)");
    SetText("ACTUAL_POSITION_MM", "Actual Position (mm)");
    SetText("TARGET_POSITION_MM", "Target Position (mm)");
    SetText("INC_POSITION_MM", "Incremental move (mm)");
    SetText("TARGET_SPEED_MM", "Target speed (mm.s-1)");
    SetText("TARGET_ACCELERATION_MM", "Target acc. (mm.s-2)");
    SetText("PROBE_ROTATE_SWITCH", "Probe Rotate Switch");

    // Command names.
    SetText("COMMAND_INIT", "Init");
    SetText("COMMAND_HOME", "Home");
    SetText("COMMAND_HOME_REPEAT", "Home Repeatability");
    SetText("COMMAND_TEST_HOME", "Test\nHome");
    SetText("COMMAND_MOVE_TO", "Move to");
    SetText("COMMAND_INC_MOVE_UP", "Inc. Move\n(+)");
    SetText("COMMAND_INC_MOVE_DOWN", "Inc. Move\n(-)");
    SetText("COMMAND_TURN_ON", "ON");
    SetText("COMMAND_TURN_OFF", "OFF");
    SetText("COMMAND_STOP", "STOP");
    SetText("COMMAND_MOVE_TO_LIMIT", "Move to\nLimit");
    SetText("COMMAND_MODULO", "Modulo");
    SetText("COMMAND_ALIGN_PHASES", "Align phases");
    SetText("COMMAND_RESETPOS", "ResetPos");

    // Errors and messages.
    SetText("MOTION_NOT_COMPLETE", "Motion not complete");
    SetText("ERR_DOOR_NOT_CLOSED", "The operator door is not closed.");
    SetText("ERR_AXIS_NOT_ON", "Axis %AXIS_ID% is not on.");
    SetText("ERR_INC_MOVE_NOT_AT_TARGET", "Move axis to target position first.");
    SetText("ERR_UNABLE_INIT", "Axis %AXIS_ID% is unable to initialize.");
    SetText("ERR_INIT_TIMEOUT", "Timeout initializing axis %AXIS_ID%.");
    SetText("ERR_NOT_HOMED", "Axis %AXIS_ID% has not been homed.");
    SetText("ERR_UNABLE_TO_HOME", "Axis %AXIS_ID% is unable to find home.");
    SetText("ERR_TIMEOUT_HOMING", "Timeout homing axis %AXIS_ID%.");
    SetText("ERR_HOMING_MOVE_INTO_SWITCH", "Unable to move into axis homeswitch.");
    SetText("ERR_HOMING_MOVE_OUT_SWITCH", "Unable to move out of axis homeswitch.");
    SetText("ERR_HOMING_INDEX_PULSE", "Unable to find motor index pulse.");
    SetText("ERR_NOT_AT_TARGET", "Axis %AXIS_ID% is not at target position. Position error=%POS_ERROR%.");
    SetText("MOTION_INCOMPLETE_ERR_NOT_AT_TARGET",
            "Motion not complete. Axis %AXIS_ID% is not at target position. Position error=%POS_ERROR%.");
    SetText("ERR_UNABLE_TO_MOVE_TO", "Axis %AXIS_ID% is unable to move to target position.");
    SetText("ERR_TIMEOUT_MOVING_TO", "Timeout moving axis %AXIS_ID% to target position.");
    SetText("ERR_UNABLE_TO_INC_MOVE_TO", "Axis %AXIS_ID% is unable to do a incremental move to target position.");
    SetText("ERR_TIMEOUT_INC_MOVING_TO", "Timeout incrementally moving axis %AXIS_ID% to target position.");
    SetText("ERR_NOT_ON", "Axis is not turned ON.");
    SetText("ERR_UNABLE_TO_TURN_ON", "Unable to turn axis %AXIS_ID% ON.");
    SetText("ERR_TIMEOUT_TURNING_ON", "Timeout turning axis %AXIS_ID% ON.");
    SetText("ERR_NOT_OFF", "Axis %AXIS_ID% is not turned OFF.");
    SetText("ERR_UNABLE_TO_TURN_OFF", "Unable to turn axis %AXIS_ID% OFF.");
    SetText("ERR_TIMEOUT_TURNING_OFF", "Timeout turning axis %AXIS_ID% OFF.");
    SetText("ERR_NOT_STOPPED", "Axis %AXIS_ID% is not stopped.");
    SetText("ERR_UNABLE_TO_STOP", "Unable to stop axis %AXIS_ID%.");
    SetText("ERR_TIMEOUT_STOPPING", "Timeout stopping axis %AXIS_ID%.");
    SetText("COMMAND_MOVE_TO_LIMIT_NOT_ALLOWED", "Command move to limit not allowed for axis %AXIS_ID%");
    SetText("ERR_NOT_AT_LIMIT", "Axis %AXIS_ID% is not at limit switch.");
    SetText("ERR_UNABLE_TO_MOVE_TO_LIMIT", "Unable to move axis %AXIS_ID% to limit switch.");
    SetText("ERR_TIMEOUT_MOVING_TO_LIMIT", "Timeout moving axis %AXIS_ID% to limit switch.");
    SetText("ERR_CLAMP_HITS_CEILING",
            "The lens clamp is open and will hit the Z-Axis ceiling using the current Target Position.");
    // The 65.00 is typed into the text and does not follow kClampOpenPositionLimit, so the two
    // have to be changed together.
    SetText("ERR_POSITION_PREVENTS_OPENING",
            "The lens clamp cannot be open at this location.\n Please set the Z-Axis Target Position below 65.00.");
    SetText("COMMAND_MODULO_NOT_ALLOWED", "Command modulo not allowed for axis %AXIS_ID%");
    SetText("ERR_NO_MODULO_SET", "Axis %AXIS_ID% modulo not set.");
    SetText("ERR_UNABLE_TO_SET_MODULO", "Unable to set modulo on axis %AXIS_ID%.");
    SetText("ERR_TIMEOUT_SETTING_MODULO", "Timeout setting modulo on axis %AXIS_ID%.");
    SetText("ERR_ERROR_ON_AXIS", "Error on axis %AXIS_ID%.");
    SetText("ERR_SIM_CTRL", "Simulated CTRL error.");
    SetText("ERR_BASE_INIT_FAILED", "Axis %AXIS_ID% was not able to complete its minimal initialization because:");
    SetText("ERR_FULL_INIT_FAILED", "Axis %AXIS_ID% was not able to complete its full initialization because: ");
    SetText("ERR_NOT_ALIGN_PHASES", "Phase alignement not done for %AXIS_ID%.");
    SetText("ERR_UNABLE_TO_ALIGN_PHASES", "Unable to align phases on axis %AXIS_ID%.");
    SetText("ERR_TIMEOUT_ALIGN_PHASES", "Timeout aligning phases on axis %AXIS_ID%.");
    SetText("ERR_UNABLE_RESETPOS", "Axis %AXIS_ID% is unable to RESETPOS.");
    SetText("ERR_RESETPOS_TIMEOUT", "Timeout RESETPOS axis %AXIS_ID%.");
}

namespace {

// Maps the program's axis id to the letter of its drive board: 'X' gives 'Y', 'Z' gives 'X', and
// other ids pass through. The mapping cannot be reversed, since 'X' and 'Y' both give 'Y'.
unsigned char DriveLetterOf(unsigned char axisId)
{
    if (axisId == 'X')
        return 'Y';
    if (axisId == 'Z')
        return 'X';
    return axisId;
}

// With enabled left true, the parameter keeps whatever enabled state Init gave it; only false is
// ever applied.
void InitDouble(NUtils::NUIDoubleParam& param, double value, double minimum, double maximum, const char* name,
                bool enabled = true)
{
    param.Init(value, minimum, maximum, name);
    if (!enabled)
        param.SetEnabled(false);
}

// The start value also becomes the default value, which InitDouble does not do.
void InitBool(NUtils::NUIBoolParam& param, bool value, const char* name, bool enabled = true)
{
    param.Init(value, name);
    param.SetDefaultValue(value);
    if (!enabled)
        param.SetEnabled(false);
}

} // namespace

// Takes the program's axis id, not the drive letter. NWLanguage is the first base class, so
// GetTitle can already look up texts while the NPart base is being built. The parameters are
// initialised first because the statuses, settings and incremental moves made further down all
// refer to them.
NAxisPart::NAxisPart(const std::string& revision, unsigned char axisId)
    : NWLanguage(NAxisPart_Language().GetClassID()),
      NPart(GetAxisUID(axisId), GetTitle(axisId), revision, true),
      mDriveLetter(DriveLetterOf(axisId))
{
    InitDouble(mActualPosition, 0.0, -1000.0, 1000.0, "ActualPosition", false);
    mActualPosition.SetUILabel("ActualPosition");
    InitDouble(mTargetPosition, 0.0, -1000.0, 1000.0, "TargetPosition");
    mTargetPosition.SetUILabel("TargetPosition");
    InitDouble(mIncPosition, 10.0, 0.0, 360.0, "IncPosition");
    InitDouble(mDistanceToIndexSwitch, 180.0, 0.0, 360.0, "DistanceToIndexSwitch", false);
    InitDouble(mHomingError, 0.0, -1000.0, 1000.0, "HomingError", false);
    // Only the C axis starts with a nonzero compensation, and only there is the value offered as a
    // setting below.
    InitDouble(mBacklashCompensation, axisId == 'C' ? 0.1 : 0.0, -5.0, 5.0, "Backlash_Compensation");
    InitDouble(mTargetSpeed, 10.0, 0.001, 100000.0, "TargetSpeed");
    InitDouble(mTargetAccel, 100.0, 0.001, 10000.0, "TargetAccel");
    InitBool(mHasBeenHomed, false, "HasBeenHomed", false);
    InitBool(mMotionComplete, false, "MotionComplete", false);
    InitBool(mAxisOn, true, "IsOn", false);
    InitBool(mControllerEnabled, true, "MCE", false);
    InitBool(mControllerPowered, true, "MCP", false);
    InitBool(mControllerOnError, false, "MCOE", false);
    InitBool(mProbeRotateSwitch, false, "ProbeRotateSwitch", false);
    InitBool(mPhasesAligned, false, "MCPA");
    mHomeSwitch.SetEnabled(false);
    mHomeSwitchPolarity.SetEnabled(false);
    mRevision.SetEnabled(false);

    AddStatus(new NPartStatus(GetStringID("REVISION"), &mRevision));
    AddStatus(new NPartStatus(GetStringID("HOME_SWITCH"), &mHomeSwitch));
    AddStatus(new NPartStatus(GetStringID("HOME_SWITCH_POLARITY"), &mHomeSwitchPolarity));
    AddStatus(new NPartStatus(GetStringID("HAS_BEEN_HOMED"), &mHasBeenHomed));
    AddStatus(new NPartStatus(GetStringID("MOTION_COMPLETE"), &mMotionComplete));
    AddStatus(new NPartStatus(GetStringID("AXIS_ON"), &mAxisOn));
    AddStatus(new NPartStatus(GetStringID("CTRL_ENABLED"), &mControllerEnabled));
    AddStatus(new NPartStatus(GetStringID("CTRL_POWERED"), &mControllerPowered));
    AddStatus(new NPartStatus(GetStringID("CTRL_ERROR"), &mControllerOnError));
    // The program's id decides the unit: C and D show degrees, the others millimetres. The
    // parameters are the same objects either way; only the labels differ.
    const bool rotary = axisId == 'C' || axisId == 'D';
    if (axisId != 'P') {
        AddStatus(new NPartStatus(GetStringID("INDEX_POS"), &mDistanceToIndexSwitch));
        AddStatus(new NPartStatus(GetStringID(rotary ? "HOME_POS_ERR_DEG" : "HOME_POS_ERR_MM"), &mHomingError));
    }
    if (rotary) {
        AddStatus(new NPartStatus(GetStringID("ACTUAL_POSITION_DEG"), &mActualPosition));
        AddSetting(new NPartSetting(GetStringID("TARGET_POSITION_DEG"), &mTargetPosition));
        AddSetting(new NPartSetting(GetStringID("INC_POSITION_DEG"), &mIncPosition));
        AddSetting(new NPartSetting(GetStringID("TARGET_SPEED_DEG"), &mTargetSpeed));
        AddSetting(new NPartSetting(GetStringID("TARGET_ACCELERATION_DEG"), &mTargetAccel));
    } else {
        AddStatus(new NPartStatus(GetStringID("ACTUAL_POSITION_MM"), &mActualPosition));
        // Of the ids, only 'Z' meets this, because its drive letter is 'X'. The program's own 'X'
        // axis has drive letter 'Y' and does not get the status.
        if (mDriveLetter == 'X' || axisId == 'Z')
            AddStatus(new NPartStatus(GetStringID("PROBE_ROTATE_SWITCH"), &mProbeRotateSwitch));
        AddSetting(new NPartSetting(GetStringID("TARGET_POSITION_MM"), &mTargetPosition));
        AddSetting(new NPartSetting(GetStringID("INC_POSITION_MM"), &mIncPosition));
        AddSetting(new NPartSetting(GetStringID("TARGET_SPEED_MM"), &mTargetSpeed));
        AddSetting(new NPartSetting(GetStringID("TARGET_ACCELERATION_MM"), &mTargetAccel));
    }
    if (axisId == 'C')
        AddSetting(new NPartSetting(GetStringID("BACKLASH_COMP"), &mBacklashCompensation));

    // Created here but not yet in the command list. A derived class adds them with AddCommand if
    // its axis can move; DeleteAllCommands covers both cases.
    mIncMoveUp = new NCommandIncMove(this, 1.0);
    mIncMoveDown = new NCommandIncMove(this, -1.0);

    // Replaces the general ranges set above. Ids without a case, such as 'D' and 'P', keep those:
    // positions of -1000 to 1000, speed 10, acceleration 100 and the tolerance of 0.1 from the
    // class definition.
    switch (axisId) {
    case 'X':
        SetDataForX_axis();
        break;
    case 'Z':
        SetDataForZ_axis();
        break;
    case 'C':
        SetDataForC_axis();
        break;
    case 'Y':
        SetDataForY_axis();
        break;
    default:
        break;
    }
}

// A derived destructor may already have made this call. The incremental move pointers are null by
// then, so a second call does not delete them again.
NAxisPart::~NAxisPart()
{
    DeleteAllCommands();
}

// Deletes the commands while the parameters they observe still exist, because a command's
// destructor unregisters itself from those parameters.
void NAxisPart::DeleteAllCommands()
{
    // The incremental moves are owned by the command list once a variant
    // adds them; one never added goes here.
    for (NCommandIncMove* move : {mIncMoveUp, mIncMoveDown}) {
        // Being in the command list is what marks a move as owned by it. A listed move is left to
        // the loop below; deleting it here as well would free it twice.
        const auto& all = GetAllCommands();
        if (move && std::find(all.begin(), all.end(), move) == all.end())
            delete move;
    }
    mIncMoveUp = mIncMoveDown = nullptr;
    // The loop runs over a copy, so that a change DeleteCommand makes to the part's own list
    // cannot invalidate the iteration.
    const std::vector<NPartCommand*> commands = GetAllCommands();
    for (NPartCommand* command : commands)
        DeleteCommand(command);
    // Cleared so that the getters do not hand out deleted commands. The incremental move tests
    // mMoveToCommand for null before using it.
    mHomeCommand = mTestHomeCommand = mMoveToCommand = nullptr;
    mTurnOnCommand = mTurnOffCommand = mStopCommand = nullptr;
    mModuloCommand = mResetProbePosCommand = mHomeRepeatCommand = nullptr;
}

// Positions restart at 0 with a range symmetric about it. The lower limit of 0.001 for speed and
// acceleration lies above zero because GetEstimatedMotionTime divides by both.
void NAxisPart::SetAxisData(double tolerance, double positionRange, double speed, double speedMax, double accel,
                            double accelMax)
{
    mPositionTolerance = tolerance;
    mActualPosition.Init(0.0, -positionRange, positionRange, "ActualPosition");
    mTargetPosition.Init(0.0, -positionRange, positionRange, "TargetPosition");
    mTargetSpeed.Init(speed, 0.001, speedMax, "TargetSpeed");
    mTargetAccel.Init(accel, 0.001, accelMax, "TargetAccel");
}

// For X, Z and Y the starting speed and acceleration are also the maximum, so these can be lowered
// from here but not raised.
void NAxisPart::SetDataForX_axis() { SetAxisData(0.05, 100.0, 15.0, 15.0, 200.0, 200.0); }
void NAxisPart::SetDataForZ_axis() { SetAxisData(0.05, 100.0, 15.0, 15.0, 200.0, 200.0); }
void NAxisPart::SetDataForY_axis() { SetAxisData(0.05, 100.0, 15.0, 15.0, 200.0, 200.0); }
// The wide range lets the axis keep counting in one direction without wrapping: 10000000 degrees
// is about 27777 turns.
void NAxisPart::SetDataForC_axis() { SetAxisData(0.1, 10000000.0, 90.0, 100.0, 360.0, 600.0); }

// Called from the constructor's initialiser list, before any member of this class exists, so it
// may use only its argument and the language base. An id without a case, 'Y' included, gets the
// "?" title.
NWStringID NAxisPart::GetTitle(unsigned char id) const
{
    switch (id) {
    case 'C':
        return GetStringID("TITLE_AXIS_C");
    case 'D':
        return GetStringID("TITLE_AXIS_D");
    case 'P':
        return GetStringID("TITLE_AXIS_P");
    case 'X':
        return GetStringID("TITLE_AXIS_X");
    case 'Z':
        return GetStringID("TITLE_AXIS_Z");
    default:
        return GetStringID("TITLE_AXIS_?");
    }
}

// Built from the program's id, so the axis with id 'X' has the UID "X AXIS" although its error
// texts name it 'Y'. Being static, it can be called before the part is constructed.
std::string NAxisPart::GetAxisUID(unsigned char id)
{
    return std::string(1, static_cast<char>(id)) + " AXIS";
}

// These are two separate changes: observers told of the new speed still see the old acceleration.
void NAxisPart::SetSpeedAndAcceleration(double speed, double acceleration)
{
    mTargetSpeed = speed;
    mTargetAccel = acceleration;
}

// There is room for one pair, so a second call before RestoreSpeedAndAcc replaces the values of
// the first.
void NAxisPart::StoreCurrentSpeedAndAcc()
{
    mStoredSpeed = mTargetSpeed.GetValue();
    mStoredAcceleration = mTargetAccel.GetValue();
}

void NAxisPart::RestoreSpeedAndAcc()
{
    const double speed = mStoredSpeed.load();
    const double acceleration = mStoredAcceleration.load();
    // Zero means that nothing is stored. Since the stored pair is set back to zero after use, a
    // second restore, or one without a store before it, leaves the current speed and acceleration
    // alone.
    if (acceleration == 0.0 || speed == 0.0)
        return;
    mTargetSpeed = speed;
    mTargetAccel = acceleration;
    mStoredSpeed = 0.0;
    mStoredAcceleration = 0.0;
}

// Both ends are excluded. With a tolerance of 0.05, a factor of 2 and a target of 10, positions
// between 9.9 and 10.1 pass, but those two limits are not meant to count as arrived.
bool NAxisPart::IsAtPosition(double target, double actual, double factor) const
{
    const double window = mPositionTolerance * factor;
    return target - window < actual && actual < target + window;
}

bool NAxisPart::IsAtPosition() const
{
    return IsAtPosition(mTargetPosition.GetValue(), mActualPosition.GetValue(), 1.0);
}

// Assumes a start from rest and equal acceleration and braking. At speed 90 and acceleration 360,
// reaching full speed takes 0.25 s and 11.25 degrees. A move of 90 degrees then needs 2 x 0.25 s
// plus 67.5 / 90 = 0.75 s, together 1.25 s.
double NAxisPart::GetEstimatedMotionTime() const
{
    const double distance = std::fabs(mTargetPosition.GetValue() - mActualPosition.GetValue());
    if (distance < 0.01)
        return 0.0;
    const double speed = mTargetSpeed.GetValue();
    const double acceleration = mTargetAccel.GetValue();
    const double accelerationTime = speed / acceleration;
    const double accelerationDistance = acceleration * accelerationTime * accelerationTime / 2.0;
    if (distance - 2.0 * accelerationDistance > 0.0)
        return 2.0 * accelerationTime + (distance - 2.0 * accelerationDistance) / speed;
    // The move is too short to reach full speed: it accelerates over one half and brakes over the
    // other. With acceleration 360, a distance of 10 takes 2 x sqrt(10 / 360), about 0.33 s.
    return 2.0 * std::sqrt(distance / acceleration);
}

// Supplies the values for the placeholders in the error texts, read at the moment of the call.
// POS_ERROR is target minus actual: target 50 and actual 48 give 2, and a negative value means the
// axis lies beyond its target.
NWStringVar NAxisPart::GetErrorStringVar() const
{
    NWStringVar vars;
    vars.Set("AXIS_ID", std::string(1, static_cast<char>(mDriveLetter)));
    const double actual = mActualPosition.GetValue();
    const double target = mTargetPosition.GetValue();
    vars.Set("ACTUAL_POS", actual);
    vars.Set("TARGET_POS", target);
    vars.Set("POS_ERROR", target - actual);
    return vars;
}

// Does not return. The key must be one that DefineText sets, and the positions in the message are
// those at the time of the throw.
void NAxisPart::ThrowException(const std::string& key) const
{
    throw NWException(GetStringID(key), GetErrorStringVar());
}

// The base resets only the parameters and ignores its argument; an override uses it to decide
// whether the drive's own homed flag is cleared too.
void NAxisPart::ClearHomingData(bool)
{
    mHasBeenHomed = false;
    mDistanceToIndexSwitch = 0.0;
    mHomingError = 0.0;
}

bool NAxisPart::IsHomingDataSet() const
{
    return mDistanceToIndexSwitch.GetValue() != 0.0 && mHomingError.GetValue() != 0.0;
}

// Drive letter 'X' is the program's Z axis; for any other letter, or with the clamp closed, this
// returns at once.
void NAxisPart::CheckLensClampCeiling() const
{
    if (mDriveLetter != 'X' || !mLensClampOpen.GetValue())
        return;
    const double actual = mActualPosition.GetValue();
    const double target = mTargetPosition.GetValue();
    // Tested first, so that the check below only meets positions up to the limit. Actual 70 with
    // target 80 ends here; actual 62 with target 70 goes on and throws the ceiling error instead.
    if (actual > kClampOpenPositionLimit && target > kClampOpenPositionLimit)
        throw NWException(GetStringID("ERR_POSITION_PREVENTS_OPENING"));
    if (target > kClampOpenPositionLimit && actual >= kClampOpenPositionLimit - 5.0)
        throw NWException(GetStringID("ERR_CLAMP_HITS_CEILING"));
}

// ---------------------------------------------------------------------------
// Incremental move

NAxisPart::NCommandIncMove::NCommandIncMove(NAxisPart* axis, double direction)
    : NPartCommand(axis->GetStringID(direction == 1.0 ? "COMMAND_INC_MOVE_UP" : "COMMAND_INC_MOVE_DOWN"),
                   axis->GetUID()),
      mAxis(axis),
      mDirection(direction)
{
    // The parameters hold this command's address from here on, so each registration needs its
    // counterpart in the destructor.
    mAxis->mActualPosition.AddObserver(this);
    mAxis->mTargetPosition.AddObserver(this);
    mAxis->mMotionComplete.AddObserver(this);
    mAxis->mAxisOn.AddObserver(this);
    // Each run moves the target a further step, so running the command again is a new move and not
    // a repeat of a finished one.
    AllowRedo(true);
    Update();
}

NAxisPart::NCommandIncMove::~NCommandIncMove()
{
    // Reaches the parameters through mAxis, so the axis must outlive the command.
    mAxis->mActualPosition.RemoveObserver(this);
    mAxis->mTargetPosition.RemoveObserver(this);
    mAxis->mMotionComplete.RemoveObserver(this);
    mAxis->mAxisOn.RemoveObserver(this);
}

// The step is counted from the target, not from the actual position. Requiring the axis to be at
// its target makes the distance travelled match the step; otherwise the remainder of an earlier
// move would be added to it.
void NAxisPart::NCommandIncMove::CheckPrecondition()
{
    mAxis->CheckMainPowerLine();
    if (!mAxis->mAxisOn.GetValue())
        mAxis->ThrowException("ERR_AXIS_NOT_ON");
    if (!mAxis->IsAtPosition(mAxis->mTargetPosition.GetValue(), mAxis->mActualPosition.GetValue(), 1.0))
        mAxis->ThrowException("ERR_INC_MOVE_NOT_AT_TARGET");
}

// From target 20 with a step of 10, the downward move sets target 10. The target is written before
// the move command starts. That command is executed directly, so its own CheckPrecondition is not
// called from here.
void NAxisPart::NCommandIncMove::ExecuteCommand()
{
    mAxis->mTargetPosition = mAxis->mTargetPosition.GetValue() + mDirection * mAxis->mIncPosition.GetValue();
    if (mAxis->mMoveToCommand)
        mAxis->mMoveToCommand->ExecuteCommand();
}

// The position is tested before the motion flag, so an axis that is both away from its target and
// still moving is reported with its position error.
void NAxisPart::NCommandIncMove::CheckIsDone()
{
    if (!mAxis->IsAtPosition(mAxis->mTargetPosition.GetValue(), mAxis->mActualPosition.GetValue(), 1.0))
        mAxis->ThrowException("ERR_NOT_AT_TARGET");
    if (!mAxis->mMotionComplete.GetValue())
        mAxis->ThrowException("MOTION_NOT_COMPLETE");
}

void NAxisPart::NCommandIncMove::InitIfNeeded()
{
    if (mAxis->mMoveToCommand)
        mAxis->mMoveToCommand->InitIfNeeded();
}

// Five seconds of margin on top of the estimate: a move estimated at 1.25 s gets 6250 ms. The
// estimate uses the actual position at the time of the call, so the result shrinks as the axis
// nears its target.
uint32_t NAxisPart::NCommandIncMove::GetTimeoutValueMS()
{
    return static_cast<uint32_t>(5000.0 + 1000.0 * mAxis->GetEstimatedMotionTime());
}

// Uses the axis's variables, so that %AXIS_ID% in the two error texts below can be filled in.
NWStringVar NAxisPart::NCommandIncMove::GetErrorStringVar() const
{
    return mAxis->GetErrorStringVar();
}

NWStringID NAxisPart::NCommandIncMove::GetDoError()
{
    return mAxis->GetStringID("ERR_UNABLE_TO_INC_MOVE_TO");
}

NWStringID NAxisPart::NCommandIncMove::GetTimeoutError()
{
    return mAxis->GetStringID("ERR_TIMEOUT_INC_MOVING_TO");
}
