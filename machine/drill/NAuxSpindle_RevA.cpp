/*
 * Turns each drill command into a request word on one of three links, and decides from the
 * daemon's reports and the slide sensors whether the command has reached its goal. In combined
 * mode mLink carries everything; in separate mode the slide uses mPositionLink and the motor
 * mSpindleLink, so nearly every command branches on IsSeparate(). The constructor ties parameters,
 * data values and links together before a request can go out. After that the observed parameters
 * drive the commands, and CheckIsDone raises an error key for as long as the goal is not reached.
 */
#include "machine/drill/NAuxSpindle_RevA.h"

#include "machine/part/NPartCommand.h"

#include <cstdio>

namespace {
constexpr const char* kParent = "NAuxSpindle_RevA";
}

NAuxSpindle_RevA* NAuxSpindle_RevA::CreateIfRevMatch(bool simulation, const std::string& revision,
                                                     NMotionSystem* motionSystem, NTechnosoftGroup* group,
                                                     bool separate)
{
    std::printf("NAuxSpindle_RevA::CreateIfRevMatch %d %s\n", simulation ? 1 : 0, revision.c_str());
    // Returns null unless the revision is exactly "A" on a machine that does not simulate: (false,
    // "A") builds the drill, while (true, "A") and (false, "B") do not.
    if (simulation || revision != "A")
        return nullptr;
    return new NAuxSpindle_RevA(motionSystem, group, separate);
}

// The links are declared before the data values in the class, so they are built first and take
// only the base's parameters here; the values are handed to them in the body. The same value names
// can repeat because each set goes into a different group.
NAuxSpindle_RevA::NAuxSpindle_RevA(NMotionSystem* motionSystem, NTechnosoftGroup* group, bool separate)
    : NAuxSpindle("A", motionSystem, group, separate),
      mLink(mCurrentState, mRequestedState),
      mPositionLink(mPositionCurrentState, mPositionRequestedState),
      mSpindleLink(mSpindleCurrentState, mSpindleRequestedState),
      mCurrentValue("_currentState", &mCurrentState),
      mRequestedValue("_requestedState", &mRequestedState),
      mLastError("_lastError", ""),
      mPositionCurrentValue("_currentState", &mPositionCurrentState),
      mPositionRequestedValue("_requestedState", &mPositionRequestedState),
      mPositionLastError("_lastError", ""),
      mRetractedSensor("DrillRetractedSensor", &mIsRetracted),
      mExtendedSensor("DrillExtendedSensor", &mIsEngaged),
      mRetractStrongValue("retractStrongCurrentPercent", &mRetractStrong),
      mRetractWeakValue("retractWeakCurrentPercent", &mRetractWeak),
      mExtendStrongValue("extendStrongCurrentPercent", &mExtendStrong),
      mExtendWeakValue("extendWeakCurrentPercent", &mExtendWeak),
      mSpindleCurrentValue("_currentState", &mSpindleCurrentState),
      mSpindleRequestedValue("_requestedState", &mSpindleRequestedState),
      mSpindleLastError("_lastError", "")
{
    std::printf("NAuxSpindle_RevA\n");
    // The commands are built in the body because their checks use the links, which must exist by
    // then.
    mCommandTurnOn = new NCommandTurnOn(this);
    mCommandTurnOff = new NCommandTurnOff(this);
    mCommandEngage = new NCommandEngage(this);
    mCommandPark = new NCommandPark(this);
    mCommandReset = new NCommandReset(this);
    mCommandJogP = new NCommandJogP(this);
    mCommandJogN = new NCommandJogN(this);

    AddValue(mCurrentValue);
    AddValue(mRequestedValue);
    AddValue(mLastError);
    // Only what the daemon reports listens to remote changes. The requested state is written from
    // this side alone, so it is left out here and in the list for the other two groups.
    mCurrentValue.ListenToRemoteChanges(true);
    mLastError.ListenToRemoteChanges(true);

    // The four current percentages belong to the slide's group but are outgoing settings, so they
    // are absent from the listening list below.
    for (DataValue* value : std::initializer_list<DataValue*>{
             &mPositionCurrentValue, &mPositionRequestedValue, &mPositionLastError, &mRetractedSensor,
             &mExtendedSensor, &mRetractStrongValue, &mRetractWeakValue, &mExtendStrongValue, &mExtendWeakValue})
        mPositionGroup.AddValue(*value);
    mSpindleGroup.AddValue(mSpindleCurrentValue);
    mSpindleGroup.AddValue(mSpindleRequestedValue);
    mSpindleGroup.AddValue(mSpindleLastError);
    for (DataValue* value : std::initializer_list<DataValue*>{&mPositionCurrentValue, &mPositionLastError,
                                                              &mExtendedSensor, &mRetractedSensor,
                                                              &mSpindleCurrentValue, &mSpindleLastError})
        value->ListenToRemoteChanges(true);

    // Each link gets the request and state values of its own group. A crossed pair would send a
    // slide request to the motor or take the motor's state as the slide's answer.
    mLink.SetRequestValue(&mRequestedValue);
    mPositionLink.SetRequestValue(&mPositionRequestedValue);
    mSpindleLink.SetRequestValue(&mSpindleRequestedValue);
    mLink.SetStateValue(&mCurrentValue);
    mPositionLink.SetStateValue(&mPositionCurrentValue);
    mSpindleLink.SetStateValue(&mSpindleCurrentValue);

    // In combined mode on and off send the same EXTENDED and RETRACTED requests as Engage and
    // Park, and there they are added with false.
    AddCommand(mCommandTurnOn, separate);
    AddCommand(mCommandTurnOff, separate);
    AddCommand(mCommandEngage, true);
    AddCommand(mCommandPark, true);
    AddCommand(mCommandReset, true);
    AddCommand(mCommandJogN, false);
    AddCommand(mCommandJogP, false);
    LoadSetup();
    // Nothing the part holds now is the daemon's word.
    mLink.StartUnanswered();
    // All three links are marked, whatever the mode, so no command can pick a link that takes a
    // leftover state for an answer.
    mPositionLink.StartUnanswered();
    mSpindleLink.StartUnanswered();
}

NAuxSpindle_RevA::~NAuxSpindle_RevA() = default;

// Sends the percentages for both directions each time, so Engage passes on the retract values too
// and Park the extend values.
void NAuxSpindle_RevA::PublishCurrents()
{
    mPositionLink.PublishSettings({&mRetractStrongValue, &mRetractWeakValue, &mExtendStrongValue, &mExtendWeakValue});
}

// ---------------------------------------------------------------- commands

NAuxSpindle_RevA::NCommand::NCommand(NAuxSpindle_RevA* part, const char* nameKey, const char* doError,
                                     const char* timeoutError)
    : NAuxSpindleCommand(*part, nameKey, kParent, doError, timeoutError), mPart(part)
{
}

NAuxSpindle_RevA::NCommandEngage::NCommandEngage(NAuxSpindle_RevA* part)
    : NCommand(part, "COMMAND_ENGAGE_AUX_SPINDLE", "ERR_UNABLE_TO_ENGAGE_AUX_SPINDLE", "TIMEOUT_TO_ENGAGE_AUX_SPINDLE")
{
    // This state carries the answer in combined mode, the position state below carries it in
    // separate mode, and the sensor flag is read in both.
    Observe(part->mCurrentState);
    Observe(part->mIsEngaged);
    // The daemon's answer may come after the sensor.
    Observe(part->mPositionCurrentState);
    Update();
}

void NAuxSpindle_RevA::NCommandEngage::ExecuteCommand()
{
    if (mPart->IsSeparate()) {
        // The currents must go before the request, or the slide could start moving on the values
        // the daemon held until then.
        mPart->PublishCurrents();
        mPart->mPositionLink.Request("EXTENDED");
    } else {
        mPart->mLink.Request("EXTENDED");
    }
}

// Needs both a fresh answer and the engaged flag. If the slide is already out when Engage is
// requested, the flag is true at once, yet the command waits for the daemon's report; if the
// report comes first, it waits for the flag.
void NAuxSpindle_RevA::NCommandEngage::CheckIsDone()
{
    CheckAnswered(mPart->IsSeparate() ? mPart->mPositionLink : mPart->mLink, "ERR_NOT_ON");
    if (!mPart->mIsEngaged.GetValue())
        Raise("ERR_NOT_ON");
}

NAuxSpindle_RevA::NCommandPark::NCommandPark(NAuxSpindle_RevA* part)
    : NCommand(part, "COMMAND_PARK_AUX_SPINDLE", "ERR_UNABLE_TO_PARK_AUX_SPINDLE", "TIMEOUT_TO_PARK_AUX_SPINDLE")
{
    Observe(part->mCurrentState);
    Observe(part->mIsEngaged);
    Observe(part->mIsRetracted);
    Observe(part->mPositionCurrentState);
    Update();
}

void NAuxSpindle_RevA::NCommandPark::ExecuteCommand()
{
    if (mPart->IsSeparate()) {
        // As for Engage, the currents precede the request that moves the slide.
        mPart->PublishCurrents();
        mPart->mPositionLink.Request("RETRACTED");
    } else {
        mPart->mLink.Request("RETRACTED");
    }
}

void NAuxSpindle_RevA::NCommandPark::CheckIsDone()
{
    if (mPart->IsSeparate()) {
        CheckAnswered(mPart->mPositionLink, "ERR_NOT_OFF");
        if (!mPart->mIsRetracted.GetValue())
            Raise("ERR_NOT_OFF");
        // The check below reads mLink, which Park does not use in separate mode, so it must not
        // run here.
        return;
    }
    // The combined object has no sensor values: its state tells.
    CheckAnswered(mPart->mLink, "ERR_NOT_OFF");
    // Only RETRACTED counts as parked: an answer of "OFF" is fresh but still raises ERR_NOT_OFF.
    if (!mPart->mLink.IsState("RETRACTED"))
        Raise("ERR_NOT_OFF");
}

NAuxSpindle_RevA::NCommandTurnOff::NCommandTurnOff(NAuxSpindle_RevA* part)
    : NCommand(part, "COMMAND_TURN_AUX_SPINDLE_OFF", "ERR_UNABLE_TO_TURN_AUX_SPINDLE_OFF",
               "TIMEOUT_TO_TURN_AUX_SPINDLE_OFF")
{
    Observe(part->mCurrentState);
    Observe(part->mIsOn);
    Observe(part->mSpindleCurrentState);
    Update();
}

// In combined mode there is no request for the motor alone, so turning off also pulls the slide
// back.
void NAuxSpindle_RevA::NCommandTurnOff::ExecuteCommand()
{
    if (mPart->IsSeparate())
        mPart->mSpindleLink.Request("OFF");
    else
        mPart->mLink.Request("RETRACTED");
}

// Judged by mIsOn in both modes. The answer is checked first, so a motor that was already off does
// not complete the command before the daemon has reported.
void NAuxSpindle_RevA::NCommandTurnOff::CheckIsDone()
{
    CheckAnswered(mPart->IsSeparate() ? mPart->mSpindleLink : mPart->mLink, "ERR_NOT_OFF");
    if (mPart->mIsOn.GetValue())
        Raise("ERR_NOT_OFF");
}

NAuxSpindle_RevA::NCommandTurnOn::NCommandTurnOn(NAuxSpindle_RevA* part)
    : NCommand(part, "COMMAND_TURN_AUX_SPINDLE_ON", "ERR_UNABLE_TO_TURN_AUX_SPINDLE_ON",
               "TIMEOUT_TO_TURN_AUX_SPINDLE_ON")
{
    Observe(part->mCurrentState);
    Observe(part->mIsOn);
    Observe(part->mSpindleCurrentState);
    Update();
}

// In combined mode turning on also sends the slide out, with the same request as Engage; only
// separate mode can start the motor with the slide where it is.
void NAuxSpindle_RevA::NCommandTurnOn::ExecuteCommand()
{
    if (mPart->IsSeparate())
        mPart->mSpindleLink.Request("ON");
    else
        mPart->mLink.Request("EXTENDED");
}

// The mirror of the off check: a fresh answer on the link that took the request, then mIsOn true.
void NAuxSpindle_RevA::NCommandTurnOn::CheckIsDone()
{
    CheckAnswered(mPart->IsSeparate() ? mPart->mSpindleLink : mPart->mLink, "ERR_NOT_ON");
    if (!mPart->mIsOn.GetValue())
        Raise("ERR_NOT_ON");
}

NAuxSpindle_RevA::NCommandReset::NCommandReset(NAuxSpindle_RevA* part)
    : NCommand(part, "COMMAND_RESET", "ERR_UNABLE_TO_RESET", "TIMEOUT_TO_RESET")
{
    Observe(part->mCurrentState);
    // The requested states are observed as well, because the check in separate mode reads them.
    Observe(part->mPositionRequestedState);
    Observe(part->mSpindleRequestedState);
    Observe(part->mPositionCurrentState);
    Observe(part->mSpindleCurrentState);
    Update();
}

void NAuxSpindle_RevA::NCommandReset::ExecuteCommand()
{
    if (mPart->IsSeparate()) {
        mPart->mPositionLink.Request("OFF");
        mPart->mSpindleLink.Request("OFF");
    } else {
        mPart->mLink.Request("READY");
    }
}

void NAuxSpindle_RevA::NCommandReset::CheckIsDone()
{
    NAuxSpindle_RevA& p = *mPart;
    if (p.IsSeparate()) {
        // Both last requests must still be "OFF". A TurnOn after the reset makes the spindle
        // request "ON", and the drill no longer counts as reset even though both links may have
        // answered.
        if (p.mPositionRequestedState.GetValue() != "OFF" || p.mSpindleRequestedState.GetValue() != "OFF")
            Raise("ERR_NOT_RESET");
        // Slide and motor answer independently, so one reply is not enough.
        CheckAnswered(p.mPositionLink, "ERR_NOT_RESET");
        CheckAnswered(p.mSpindleLink, "ERR_NOT_RESET");
        return;
    }
    // The combined object leaves its error for "READY" and then stands off.
    CheckAnswered(p.mLink, "ERR_NOT_RESET");
    // Either state is accepted, so the command can finish on "READY" and stays finished when the
    // state moves on to "OFF".
    if (!p.mLink.IsState("READY") && !p.mLink.IsState("OFF"))
        Raise("ERR_NOT_RESET");
}

NAuxSpindle_RevA::NCommandJogP::NCommandJogP(NAuxSpindle_RevA* part)
    : NCommand(part, "COMMAND_TURN_AUX_SPINDLE_JOGP", "ERR_UNABLE_TO_TURN_AUX_SPINDLE_ON",
               "TIMEOUT_TO_TURN_AUX_SPINDLE_ON")
{
    Observe(part->mCurrentState);
    Update();
}

// A jog waits for no answer: it goes out at once.
void NAuxSpindle_RevA::NCommandJogP::ExecuteCommand() { mPart->mLink.Request("JOG_P", true); }

// The jogs observe the combined state only; their CheckIsDone is empty and reads nothing.
NAuxSpindle_RevA::NCommandJogN::NCommandJogN(NAuxSpindle_RevA* part)
    : NCommand(part, "COMMAND_TURN_AUX_SPINDLE_JOGN", "ERR_UNABLE_TO_TURN_AUX_SPINDLE_ON",
               "TIMEOUT_TO_TURN_AUX_SPINDLE_ON")
{
    Observe(part->mCurrentState);
    Update();
}

void NAuxSpindle_RevA::NCommandJogN::ExecuteCommand() { mPart->mLink.Request("JOG_N", true); }

void NAuxSpindle_RevA::SetDaemonWatch(NIoDaemonWatch* watch)
{
    // The callback refreshes every command by hand, because a daemon falling silent changes none
    // of the parameters the commands observe. It captures this, so it must not be called once the
    // part is gone.
    const auto updateAll = [this] {
        for (NPartCommand* command : GetAllCommands())
            command->Update();
    };
    // All three links get the watch, so the commands follow the daemon's liveness in either mode.
    for (NIoPartLink* link : {&mLink, &mPositionLink, &mSpindleLink})
        link->SetDaemonWatch(watch, updateAll);
}
