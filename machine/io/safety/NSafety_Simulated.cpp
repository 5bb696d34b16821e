/*
 * Runs the safety circuit without hardware. One shared command class does the work, and the four
 * concrete commands only hand it their texts. A command sends its request through mLink; when it
 * has an answer text and there is a simulator, it also schedules a write of that text to
 * mCurrentState. Its done test then waits for the link to show the same text.
 */
#include "machine/io/safety/NSafety_Simulated.h"

#include "machine/part/NSimulator.h"

NSafety_Simulated* NSafety_Simulated::CreateIfRevMatch(bool simulation, const std::string& revision,
                                                       NSimulator* simulator)
{
    if (NPart::IsSimulationRev(simulation, revision))
        return new NSafety_Simulated(simulator);
    return nullptr;
}

NSafety_Simulated::NSafety_Simulated(NSimulator* simulator) : NSafety("Simulated"), mSimulator(simulator)
{
    mCommandTurnLogicOn = new NCommandTurnLogicOn(this);
    AddCommand(mCommandTurnLogicOn, true);
    mCommandTurnAllOn = new NCommandTurnAllOn(this);
    AddCommand(mCommandTurnAllOn, true);
    mCommandReset = new NCommandReset(this);
    AddCommand(mCommandReset, true);
    mCommandRequestAllOn = new NCommandRequestAllOn(this);
    AddCommand(mCommandRequestAllOn, false);
}

// Scheduled writes hold the address of mCurrentState, a member of the base class. This body runs
// before that member is destroyed, so pending writes must be cancelled here.
NSafety_Simulated::~NSafety_Simulated()
{
    if (mSimulator)
        mSimulator->CancelTarget(&mCurrentState);
}

NSafety_Simulated::NSimulatedCommand::NSimulatedCommand(NSafety_Simulated* safety, const char* nameKey,
                                                        const char* doError, const char* timeoutError,
                                                        const char* request, const char* answer, const char* notDone)
    : NIoCommand(*safety, nameKey, UID, "NSafety_Simulated", doError, timeoutError),
      mSafety(safety),
      mRequest(request),
      mAnswer(answer),
      mNotDone(notDone)
{
    DisablePowerLineCheck();
    // Without an answer CheckIsDone never raises, so the command reads as done from the start;
    // redo is allowed for this case alone.
    if (!mAnswer)
        AllowRedo(true);
    Observe(mSafety->mCurrentState);
    Update();
}

void NSafety_Simulated::NSimulatedCommand::ExecuteCommand()
{
    mSafety->mLink.Request(mRequest);
    // For turn all on, "ALL_ON" is requested and 200 ms later becomes the current state, well
    // inside the time-out of 1000 ms. Without a simulator no answer is ever written.
    if (mAnswer && mSafety->mSimulator)
        mSafety->mSimulator->Schedule(
            new NSimulatorCommand_SET_VALUE(&mSafety->mCurrentState, std::string(mAnswer), 200, ""));
}

void NSafety_Simulated::NSimulatedCommand::CheckIsDone()
{
    if (mAnswer && !mSafety->mLink.IsState(mAnswer))
        Raise(mNotDone);
}

NSafety_Simulated::NCommandTurnLogicOn::NCommandTurnLogicOn(NSafety_Simulated* safety)
    : NSimulatedCommand(safety, "COMMAND_TURN_LOGIC_ON", "UNABLE_TO_LOGIC_ON", "TIMEOUT_TURNING_LOGIC_ON",
                        LOGIC_ONLY, LOGIC_ONLY, "LOGIC_NOT_ON")
{
}

NSafety_Simulated::NCommandTurnAllOn::NCommandTurnAllOn(NSafety_Simulated* safety)
    : NSimulatedCommand(safety, "COMMAND_TURN_ALL_ON", "UNABLE_TO_SAFETY_ON", "TIMEOUT_TURNING_SAFETY_ON", ALL_ON,
                        ALL_ON, "SAFETY_NOT_ON")
{
}

// The null answer also keeps the null error key from being used, since CheckIsDone tests the
// answer first.
NSafety_Simulated::NCommandRequestAllOn::NCommandRequestAllOn(NSafety_Simulated* safety)
    : NSimulatedCommand(safety, "COMMAND_REQUEST_ALL_ON", "UNABLE_TO_SAFETY_ON", "TIMEOUT_TURNING_SAFETY_ON", ALL_ON,
                        nullptr, nullptr)
{
}

// The simulated reset ends where the daemon's does: in logic only.
NSafety_Simulated::NCommandReset::NCommandReset(NSafety_Simulated* safety)
    : NSimulatedCommand(safety, "COMMAND_RESET", "UNABLE_TO_RESET", "TIMEOUT_RESETTING", "READY", LOGIC_ONLY,
                        "ERR_NOT_RESET")
{
}
