#include "machine/core/NMachineEventManager.h"

#include "machine/axis/NAxisPart.h"
#include "machine/core/NMachineParts.h"
#include "machine/core/NScheduler.h"
#include "machine/io/common/NIoDaemonWatch.h"
#include "machine/io/door/NOperatorDoor.h"
#include "machine/io/safety/NSafety.h"
#include "machine/part/NPartCommand.h"
#include "machine/probe/NProbe.h"
#include "machine/spindle/NSpindle.h"

#include <exception>
#include <optional>

using NUtils::NObservable;
using NUtils::NWException;

void NMachineEventManager_Language::DefineText()
{
    SetText("ERR_XXX", "XXX");
    SetText("ERR_SAFETY_SYSTEM", "Safety System is Open");
    SetText("ERR_SAFETY_VIEW", "The machine stopped: the I/O daemon's safety readings cannot be trusted.");
    SetText("ERR_ESTOP_PRESSED", "The machine stopped: the e-stop was pressed. Release it and reset the machine.");
    // An e-stop cuts the 24 V too, and the daemon's two readings of one pass
    // may arrive in either order: the text names both causes.
    SetText("ERR_24V_LOST", "The machine stopped: the 24 V supply of the power stage went off (24vOk false), as "
                            "it does when the e-stop is pressed or the supply fails. Release the e-stop if it is "
                            "pressed, then reset the machine.");
}

void NMachineState::AddObserver(NUtils::NObserver* observer)
{
    mInitRequired.AddObserver(observer);
    mOverride.AddObserver(observer);
    mStopRequested.AddObserver(observer);
}

void NMachineState::RemoveObserver(NUtils::NObserver* observer)
{
    mInitRequired.RemoveObserver(observer);
    mOverride.RemoveObserver(observer);
    mStopRequested.RemoveObserver(observer);
}

namespace {
NObservable* ObservableOf(NUtils::NParam& param) { return &param; }
} // namespace

NMachineEventManager::NMachineEventManager(NMachineHardwareInterface* hardware, NMachineParts* parts,
                                           NScheduler* scheduler)
    : NWLanguage(NMachineEventManager_Language().GetClassID()), mHardware(hardware), mParts(parts),
      mScheduler(scheduler), mDoor(parts->GetOperatorDoor()), mSafety(parts->GetSafety()),
      mSpindle(dynamic_cast<NSpindle*>(parts->FindPart("SPINDLE"))),
      mSafetyError(this, "ERR_SAFETY_SYSTEM")
{
    mWatched.push_back(ObservableOf(mDoor->mSensorSafetySwitch));
    if (mDoor->mCommandOpen)
        mWatched.push_back(ObservableOf(mDoor->mCommandOpen->GetRunningParam()));
    if (mDoor->mCommandClose)
        mWatched.push_back(ObservableOf(mDoor->mCommandClose->GetRunningParam()));
    mWatched.push_back(ObservableOf(mDoor->mDoorOpening));
    mWatched.push_back(ObservableOf(mSafety->m24vOk));
    mWatched.push_back(ObservableOf(mSafety->mEStop));
    mEStopSeen = mSafety->mEStop.GetValue();
    m24vSeen = mSafety->m24vOk.GetValue();
    if (mSpindle)
        mWatched.push_back(ObservableOf(mSpindle->GetActualSpeed()));
    for (NObservable* watched : mWatched)
        watched->AddObserver(this);
    if (mDoor->UseSafetyRelay())
        StartListenningForPowerChange();
    mParts->StartWatchingErrors(this);
}

NMachineEventManager::~NMachineEventManager()
{
    for (NObservable* watched : mWatched)
        watched->RemoveObserver(this);
    StopListenningForPowerChange();
    mParts->StopWatchingErrors(this);
}

void NMachineEventManager::StartListenningForPowerChange()
{
    for (const char* uid : {"C AXIS", "X AXIS", "Z AXIS"})
        if (auto* axis = dynamic_cast<NAxisPart*>(mParts->FindPart(uid)))
            axis->GetControllerPowered().AddObserver(this);
}

void NMachineEventManager::StopListenningForPowerChange()
{
    for (const char* uid : {"C AXIS", "X AXIS", "Z AXIS"})
        if (auto* axis = dynamic_cast<NAxisPart*>(mParts->FindPart(uid)))
            axis->GetControllerPowered().RemoveObserver(this);
}

NWException NMachineEventManager::GetCollectedErrors() const
{
    std::lock_guard<std::mutex> lock(mErrorsLock);
    return mErrors;
}

void NMachineEventManager::UpdateObserver(NObservable* source, void*)
{
    // Runs on whichever thread changed the value (the MQTT link, the
    // simulator, a command): nothing may leave it.
    try {
        HandleChange(source);
    } catch (const NWException& e) {
        NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Machine event failed:\n%s", e.ToString().c_str());
    } catch (const std::exception& e) {
        NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Machine event failed: %s", e.what());
    }
}

void NMachineEventManager::HandleChange(NObservable* source)
{
    UpdateSafetySystemStatus();

    const bool safetySwitch = Is(source, ObservableOf(mDoor->mSensorSafetySwitch));
    const bool doorChange =
        safetySwitch || Is(source, ObservableOf(mDoor->mDoorOpening)) ||
        (mDoor->mCommandOpen && Is(source, ObservableOf(mDoor->mCommandOpen->GetRunningParam()))) ||
        (mDoor->mCommandClose && Is(source, ObservableOf(mDoor->mCommandClose->GetRunningParam())));
    if (doorChange)
        FireOperatorDoorChange();
    if (safetySwitch && mDoor->mSensorSafetySwitch.GetValue())
        ScheduleInitCommands();

    // The door stays locked while the spindle turns fast. Set before the
    // error check: a stop that check asks for may keep this thread waiting
    // for seconds, and the door must not stay unlocked over a spinning tool
    // meanwhile.
    if (mSpindle && Is(source, ObservableOf(mSpindle->GetActualSpeed())))
        mDoor->mDoorOpenLock.SetValue(mSpindle->GetActualSpeed().GetValue() > DOOR_LOCK_RPM);

    FireErrorCheck();
}

void NMachineEventManager::UpdateSafetySystemStatus()
{
    const bool pressed = mSafety->mEStop.GetValue();
    const bool powered = mSafety->m24vOk.GetValue();
    const bool wasPressed = mEStopSeen.exchange(pressed);
    const bool wasPowered = m24vSeen.exchange(powered);
    const bool pressedNow = pressed && !wasPressed;
    const bool lostNow = !powered && wasPowered;
    if (mSafety->IsInSimulation() || mParts->InSimulation())
        return;
    // A 24 V the application switched off itself (a reset, logic only) stops nothing.
    const bool asked = mSafety->mRequestedState.GetValue() == NSafety::ALL_ON;
    if (!pressedNow && !(lostNow && asked))
        return;
    NWException reason(this, "ERR_24V_LOST");
    const std::vector<NWException> faults =
        mParts->GetDaemonWatch().DescribeSafetyFaults({"eStopPressed", "24vOk"});
    if (!faults.empty()) {
        reason = NWException(this, "ERR_SAFETY_VIEW");
        for (const NWException& fault : faults)
            reason.AddChildException(fault);
    } else if (pressed) {
        reason = NWException(this, "ERR_ESTOP_PRESSED");
    } else if (std::optional<NWException> off = mParts->GetDaemonWatch().OutputsSwitchedOff()) {
        reason = *off;
    }
    NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Safety circuit (e-stop %d, 24 V %d): stopping parts: %s",
              pressed, powered, reason.ToString().c_str());
    mPowerLine.SetValue(false);
    mParts->RequestStop(&reason, true);
}

void NMachineEventManager::ScheduleInitCommands()
{
    // The axes, the probe and the spindle are initialised again once the
    // guard is closed; those that this machine has not got are left out.
    std::vector<NPartCommand*> commands;
    for (const char* uid : {"X AXIS", "Z AXIS", "C AXIS", NProbe::UID, "SPINDLE"})
        if (NPart* part = mParts->FindPart(uid))
            commands.push_back(part->GetInitCommand());
    if (!mScheduler)
        return;
    for (NPartCommand* command : commands)
        if (command)
            mScheduler->Schedule(new NSchedulerTask_PART_COMMAND_EXECUTE(command));
}

void NMachineEventManager::FireOperatorDoorChange()
{
    // The door's signals change on several threads (the daemon link, the
    // door's commands). One run at a time decides, and it reads the signals
    // again for every change told meanwhile, so the last decision is always
    // made on the latest signals: a run that saw the guard closed can never
    // have the last word after one that saw it open. A caller that finds a
    // run under way leaves its change to that run and does not wait for it
    // (a stop that tells the door's flags holds the stop lock the run may
    // need).
    if (mDoorChanges.fetch_add(1) != 0)
        return;
    std::exception_ptr failed; // the first; the changes told meanwhile are decided on all the same
    for (;;) {
        const unsigned told = mDoorChanges.load();
        try {
            DecideOnDoor();
        } catch (...) {
            if (!failed)
                failed = std::current_exception();
        }
        if (mDoorChanges.fetch_sub(told) == told)
            break;
    }
    if (failed)
        std::rethrow_exception(failed);
}

void NMachineEventManager::DecideOnDoor()
{
    const bool safetyClosed = mDoor->mSensorSafetySwitch.GetValue();
    bool opening = mDoor->mCommandOpen && mDoor->mCommandOpen->IsRunning();
    const bool closing = mDoor->mCommandClose && mDoor->mCommandClose->IsRunning();
    const bool doorOpening = mDoor->mDoorOpening.GetValue();
    const bool finished = mDoor->mDoorOpenFinished.GetValue();
    NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_DBG,
              "SafetyClosed %d , Door Opening %d , Door Closing %d , DoorOpen %d, DoorOpenFinished %d",
              safetyClosed, opening, closing, doorOpening, finished);
    opening = opening || doorOpening;

    if (safetyClosed) {
        NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Safetyswitch is Closed");
        mSafetyClosedOnce = true;
        if (!opening) {
            NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Door is Not Opening, logical power line on");
            mPowerLine.SetValue(true);
        } else {
            NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2,
                      "Door is Closing, turning logic power line off, disable error");
            mPowerLine.SetValue(false);
            mParts->DisableErrorCheck();
        }
        if (!closing) {
            if (mParts->IsMachineOnError()) {
                // The errors the parts reported wait for the operator's reset.
                NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2,
                          "Parts in error: stop kept until the operator resets");
            } else {
                mClearingStop = true;
                try {
                    mParts->ClearStopRequest();
                } catch (...) {
                    mClearingStop = false;
                    throw;
                }
                mClearingStop = false;
            }
        }
        return;
    }

    NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Safetyswitch is Open.");
    const bool doorSimulated = mDoor->IsInSimulation();
    if (!(opening || closing || mParts->InSimulation() || doorSimulated || !mSafetyClosedOnce || finished)) {
        // A guard that reads open only because the daemon's readings cannot
        // be trusted (stale, or the daemon unheard) is told as that, not as
        // an open door.
        const NWException reason = SafetyStopReason();
        NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Not opening, stopping parts: %s",
                  reason.ToString().c_str());
        mPowerLine.SetValue(false);
        mParts->RequestStop(&reason, true);
    } else {
        NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Turning logic power line off, disable error");
        mPowerLine.SetValue(false);
        mParts->DisableErrorCheck();
    }
}

NWException NMachineEventManager::SafetyStopReason() const
{
    // The guard's inputs: the door's closed sensor and the door switch.
    const std::vector<NWException> faults =
        mParts->GetDaemonWatch().DescribeSafetyFaults({"doorClosedSensor", "operatorDoorOpen"});
    if (faults.empty())
        return mSafetyError;
    NWException view(this, "ERR_SAFETY_VIEW");
    for (const NWException& fault : faults)
        view.AddChildException(fault);
    return view;
}

void NMachineEventManager::FireErrorCheck()
{
    const NWException errors = mParts->GetErrors();
    {
        std::lock_guard<std::mutex> lock(mErrorsLock);
        mErrors = errors;
    }
    const std::string text = errors.ToString();
    if (errors.GetNumberOfErrorStacked() == 0) {
        // The errors are gone (cleared by a reset): the next one asks again.
        std::lock_guard<std::mutex> lock(mErrorsLock);
        mStopRequestedFor.clear();
        return;
    }
    if (mParts->GetMachineState() == NMachineParts::STOPPING)
        return;
    {
        // Every watched change runs this check: the errors held asked for
        // their stop once, only a new error asks again (errors going away,
        // as a reset clears them part by part, ask nothing).
        std::lock_guard<std::mutex> lock(mErrorsLock);
        bool news = false;
        for (const NWException& error : errors.GetChildren())
            news = mStopRequestedFor.insert(error.ToString()).second || news;
        if (!news)
            return;
    }
    const bool reboot = text.find("MER_ERR_0_CANBER") != std::string::npos;
    NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Requesting machine STOP because:%s", text.c_str());
    mParts->RequestStop(&errors, false);
    if (reboot)
        mParts->SetMachineNeedToReboot();
}
