/*
 * Runs an axis on a Technosoft drive board. The constructor chooses the commands by drive letter;
 * after that SlowUpdate carries the board's registers and variables into the parameters that the
 * base class and its commands read. Homing state lives in the drive variable vHomed, with
 * mLastHomed as the local copy, and the methods that write one also write the other. A value of 1
 * means homed, and AddHomingErrorStatus turns negative codes into error texts.
 */
#include "machine/axis/NAxisPart_RevA.h"

#include "drive/board/NTechnosoftBoard.h"
#include "machine/axis/NPIDSettings.h"

#include <cmath>
#include <cstdio>

// Returns null when simulating, for another revision or without a board, so the caller can try
// something else. The board is tested here because the constructor stores it untested and
// SlowUpdate dereferences it.
NAxisPart_RevA* NAxisPart_RevA::CreateIfRevMatch(bool simulating, const std::string& revision,
                                                 NTechnosoftBoard* board, unsigned char axisId)
{
    if (simulating || revision != "A" || !board)
        return nullptr;
    return new NAxisPart_RevA(board, axisId);
}

NAxisPart_RevA::NAxisPart_RevA(NTechnosoftBoard* board, unsigned char axisId)
    : NAxisPart("A", axisId),
      mInitializer(board, &mAxisLogSource, this),
      mSupplyScale(0.0),
      mBoard(board)
{
    auto* init = AddAxisCommand(new NCommandInit(this));
    SetInitCommand(init);
    mStopCommand = AddAxisCommand(new NCommandStop(this));
    if (mDriveLetter != 'P') {
        mHomeCommand = AddAxisCommand(new NCommandHome(this, NCommandHome::HOME));
        mHomeCommand->AllowRedo(true);
        mTestHomeCommand = AddAxisCommand(new NCommandHome(this, NCommandHome::TEST_HOME));
        mMoveToCommand = AddAxisCommand(new NCommandMoveTo(this));
        if (mDriveLetter == 'C')
            mMoveToCommand->AllowRedo(true);
        mTurnOnCommand = AddAxisCommand(new NCommandTurnOn(this));
        mTurnOffCommand = AddAxisCommand(new NCommandTurnOff(this));
        mHomeRepeatCommand = AddAxisCommand(new NCommandHome(this, NCommandHome::HOME_REPEAT));
    }
    if (mDriveLetter == 'C' || mDriveLetter == 'D')
        mModuloCommand = AddAxisCommand(new NCommandModulo(this));
    // Adding the moves passes their ownership to the command list. For 'P' they stay out of it,
    // and DeleteAllCommands deletes them directly.
    if (mDriveLetter != 'P') {
        AddCommand(mIncMoveUp, true);
        AddCommand(mIncMoveDown, true);
    }
    mResetProbePosCommand = AddAxisCommand(new NCommandResetProbePos(this), false);
    mStopCommand->ExecuteWhenStopping();

    mInitializer.HoldPositionAfterInit();
    mInitializer.TurnOnAfterInit();
    mLastHomed = 0;
    // Starts at a value other than 0, so that a first reading of 0 is logged as a change too.
    mLastAppInit = -1;
    mSupplyScale = mDriveLetter == 'C' ? 102.3 : 52.8;
    mPIDSettings = std::make_unique<NPIDSettings>(board);
}

NAxisPart_RevA::~NAxisPart_RevA()
{
    DeleteAllCommands();
}

// Registers are read first, and the flags below are decoded from that reading. Until the drive
// reports the end of its initialisation only the actual position is updated; the other parameters
// keep their last values.
bool NAxisPart_RevA::SlowUpdate(bool)
{
    NTechnosoftMemory& memory = mBoard->GetMemory();
    NTechnosoftRegister_SRH& srh = memory.GetRegister_SRH();
    NTechnosoftRegister_SRL& srl = memory.GetRegister_SRL();
    NTechnosoftRegister_INSTATUS& inputs = memory.GetRegister_INSTATUS();
    srh.Read(true, false);
    srl.Read(true, false);
    memory.GetRegister_MER().Read(true, false);
    memory.GetRegister_CER().Read(true, false);
    inputs.Read(true, false);

    NTechnosoftIntVariable& supplyVariable = memory.GetIntVariable("DC_SUPPLY_MOTOR");
    supplyVariable.Read(true, false);
    // Scales the raw reading to the full range of this axis's board: 30000 gives about 24.2 with
    // scale 52.8 and about 46.8 with the C axis's 102.3. Both exceed the limit of 20 used for
    // mControllerPowered.
    const double supply = mSupplyScale * supplyVariable.GetValue() / 65535.0;

    const double target = mTargetPosition.GetValue();
    const double previous = mActualPosition.GetValue();
    const double actual = mBoard->GetAxis().GetActualPosition();
    mActualPosition = actual;
    // Logs the arrival at the target, not every pass spent there. With target 50, going from 49.5
    // to 49.95 is logged; staying at 49.95 is not.
    if (std::fabs(target - actual) < 0.1 && std::fabs(previous - actual) > 0.1)
        NLog::Log(&mAxisLogSource, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Axis %c Actual Position changed to %f",
                  mDriveLetter, actual);

    if (!srh.IsEndInitPerformed()) {
        std::printf("Axis %c not init\n", mDriveLetter);
        return true;
    }

    if (CanCheckForMotionBoardError()) {
        // CheckForError reports by throwing, so ClearError runs only when there is no error.
        // Catching it here lets the rest of the update go on.
        try {
            mBoard->CheckForError(false);
            ClearError();
        } catch (const NUtils::NWException& error) {
            FireError(error);
        }
    }

    const bool complete = srl.IsMotionComplete();
    if (complete != mMotionComplete.GetValue())
        NLog::Log(&mAxisLogSource, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Axis %c motion complete = %d.", mDriveLetter,
                  complete ? 1 : 0);
    mMotionComplete = complete;
    mAxisOn = srl.IsAxisOn();
    // The input reads inverted: a set enable bit shows the controller as not enabled.
    mControllerEnabled = !inputs.GetEnable();
    mControllerPowered = supply > 20.0;
    mControllerOnError = srh.IsDriveMotorInFault();
    if (mDriveLetter == 'C') {
        mHomeSwitchPolarity = inputs.GetInput(7);
        mHomeSwitch = inputs.GetInput(7);
    } else {
        mHomeSwitchPolarity = inputs.GetLSP();
        // The input counts as the home switch only within 1.0 of position zero. If it is active at
        // 40, the polarity flag is true and the switch flag false.
        mHomeSwitch = inputs.GetLSP() && std::fabs(mActualPosition.GetValue()) < 1.0;
    }
    if (mDriveLetter == 'X')
        mProbeRotateSwitch = inputs.GetIn1();

    const int homed = memory.GetIntVariable("vHomed").Get();
    const int homeType = memory.GetIntVariable("vHomeType").Get();
    const int appInit = memory.GetIntVariable("vAppInit").Get();
    // The exchange stores the new value and returns the old one in one step, so each change is
    // logged once.
    if (appInit != mLastAppInit.exchange(appInit))
        NLog::Log(&mAxisLogSource, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Axis %c - vAppInit = %d", mDriveLetter, appInit);
    if (homed != mLastHomed.exchange(homed))
        NLog::Log(&mAxisLogSource, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Axis %c - vHomed = %d vHomeType = %d",
                  mDriveLetter, homed, homeType);

    // PID values are exchanged with the board only while the axis is homed; a request made earlier
    // stays pending until then. A pending read goes before a pending write.
    if (mLastHomed == 1 && mPIDSettings) {
        if (mPIDSettings->IsReadPending()) {
            mPIDSettings->ReadValuesFromBoard();
            mPIDSettings->SetReadPending(false);
        }
        if (mPIDSettings->IsWritePending())
            mPIDSettings->WriteValuesToBoard();
    }

    if (mLastHomed == 1 && !IsHomingDataSet() && mDriveLetter != 'P') {
        const long raw = memory.GetLongVariable("vHomeIndexPos").Get();
        mDistanceToIndexSwitch = 0.0;
        double error = mBoard->GetSettings()->GetAxisSettings().IUtoPOS(static_cast<int32_t>(raw & 0xFFFFFFFF));
        if (mDriveLetter == 'C' || mDriveLetter == 'D') {
            // Brings the angle to the nearest turn: 350 becomes -10 and -270 becomes 90, while 180
            // and -180 stay as they are.
            while (error > 180.0)
                error -= 360.0;
            while (error < -180.0)
                error += 360.0;
        }
        mHomingError = error;
    }
    mHasBeenHomed = mLastHomed == 1;
    return true;
}

// The result tells whether the initializer reset its flags. Passing force clears the homed state
// as well but does not change the result.
bool NAxisPart_RevA::ResetInitFlagsIfNeeded(bool force)
{
    if (mDriveLetter == 'P')
        return false;
    const bool reset = mInitializer.ResetInitFlagsIfNeeded();
    if (reset || force) {
        NLog::Log(&mAxisLogSource, NLog::LOG_MACHINE, NLog::LEVEL_SWD2,
                  "Maunally setting vHomed and mTechnosoftHoemdVariable to 0 for axis %c", mDriveLetter);
        mBoard->GetMemory().GetIntVariable("vHomed").Set(0);
        mLastHomed = 0;
    }
    return reset;
}

// With alsoDrive false, vHomed keeps its value. If it is 1, the next full SlowUpdate marks the
// axis as homed again.
void NAxisPart_RevA::ClearHomingData(bool alsoDrive)
{
    NAxisPart::ClearHomingData(alsoDrive);
    if (alsoDrive) {
        mBoard->GetMemory().GetIntVariable("vHomed").Set(0);
        mLastHomed = 0;
    }
}

// Marks the axis as homed without a move; the argument is not used.
void NAxisPart_RevA::SetHomingData(int)
{
    mBoard->GetMemory().GetIntVariable("vHomed").Set(1);
    mLastHomed = 1;
    mHasBeenHomed = true;
}

void NAxisPart_RevA::SetHomingToResetPosition(bool home)
{
    const int16_t type = home ? (mDriveLetter == 'C' ? -1 : 1) : 0;
    mBoard->GetMemory().GetIntVariable("vHomeType").Set(type);
}

// Also refreshes mLastHomed, so SlowUpdate does not log a change that was first seen here.
int NAxisPart_RevA::ReadHomed()
{
    const int homed = mBoard->GetMemory().GetIntVariable("vHomed").Get();
    mLastHomed = homed;
    return homed;
}

// Works from the last code read and does not ask the drive, so call ReadHomed first if the code
// may have changed. Codes other than -1, -2 and -3 add nothing.
void NAxisPart_RevA::AddHomingErrorStatus(NUtils::NWException& error) const
{
    switch (mLastHomed.load()) {
    case -1:
        error.AddChildException(NUtils::NWException(GetStringID("ERR_HOMING_MOVE_INTO_SWITCH")));
        break;
    case -2:
        error.AddChildException(NUtils::NWException(GetStringID("ERR_HOMING_MOVE_OUT_SWITCH")));
        break;
    case -3:
        error.AddChildException(NUtils::NWException(GetStringID("ERR_HOMING_INDEX_PULSE")));
        break;
    default:
        break;
    }
}
