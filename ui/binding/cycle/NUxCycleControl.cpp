/*
 * Builds the HMI record of the cycle controls (four buttons, times, progress and two alarms) and
 * keeps it bound to a cycle status. Initialize creates a widget for each status field used, copies
 * the widgets' records into its own and takes a share in the status's time counter. From then on
 * the counter's changes of the two times come back through UpdateObserver and become the progress
 * percentage. Without a status, the same layout is filled with fixed values and nothing follows.
 * Release undoes Initialize and has to run while mStatus still names the status that was bound.
 */
#include "ui/binding/cycle/NUxCycleControl.h"

#include "cycle/engine/NCycleStatus.h"
#include "ui/binding/cycle/CycleConsole.h"
#include "ui/binding/cycle/NCycleTimeCounter.h"
#include "ui/binding/widgets/NUxBool.h"
#include "ui/binding/widgets/NUxDouble.h"
#include "ui/binding/widgets/NUxInteger.h"
#include "ui/binding/widgets/NUxString.h"
#include "ui/pages/common/PageFields.h"

#include <cstdio>

namespace {

using NPageFields::Flag;
using NPageFields::Text;

// One button's icon files. The brace lists in Initialize fill the fields by position, so their
// order must match. normalLive is used with a status and normalStatic without: the start button
// shows start_act.svg in the first case and start.svg in the second.
struct Icons {
    const char* normalLive;
    const char* normalStatic;
    const char* touched;
    const char* running;
    const char* disabled;
};

// The word is both the label and the value a press writes to the command address.
// HmiCycleInterface::OnCommand compares against the same texts, so a changed word must be changed
// there too.
UxCommand Button(const std::string& word, const std::string& commandAddress, const Icons& icons, bool live)
{
    UxCommand button;
    button.__set_commandType(UxCommandType::SET_VALUE);
    button.__set_value_URI(commandAddress);
    button.__set_label(Text(word));
    button.__set_valueData(Text(word));
    button.__set_iconNormal(Text(live ? icons.normalLive : icons.normalStatic));
    button.__set_iconTouched(Text(icons.touched));
    button.__set_iconRunning(Text(icons.running));
    button.__set_iconDisabled(Text(icons.disabled));
    return button;
}

using NCycleConsole::Say;

} // namespace

NUxCycleControl::NUxCycleControl() = default;

NUxCycleControl::NUxCycleControl(CycleControlParams* params, NCycleStatus* status, const std::string& prefix,
                                 const std::string& commandAddress, bool messageForm)
    : mMessageForm(messageForm), mStatus(status), mPrefix(prefix), mCommandAddress(commandAddress), mParams(params)
{
    Initialize(prefix + "_", commandAddress);
}

// The record and the widgets are not copied but built anew, because the widgets belong to one
// object and the status's observer lists hold the address of each control. The copy uses the same
// status and addresses as the source and shares its counter.
NUxCycleControl::NUxCycleControl(const NUxCycleControl& other)
    : UxCycleControl(), NObserver(), mMessageForm(other.mMessageForm), mStatus(other.mStatus),
      mPrefix(other.mPrefix), mCommandAddress(other.mCommandAddress), mParams(other.mParams)
{
    Initialize(mPrefix + "_", mCommandAddress);
}

NUxCycleControl& NUxCycleControl::operator=(const NUxCycleControl& other)
{
    if (&other == this)
        return *this;
    // Must come before mStatus is overwritten: it takes this object off the observer lists of the
    // old status.
    Release();
    mStatus = other.mStatus;
    mParams = other.mParams;
    mPrefix = other.mPrefix;
    mCommandAddress = other.mCommandAddress;
    mMessageForm = other.mMessageForm;
    // Starts from an empty record, since Initialize sets the two alarms only with a status; those
    // of the earlier status would otherwise remain when the new one is null.
    static_cast<UxCycleControl&>(*this) = UxCycleControl();
    Initialize(mPrefix + "_", mCommandAddress);
    return *this;
}

NUxCycleControl::~NUxCycleControl()
{
    Release();
}

void NUxCycleControl::Release()
{
    // Has to happen before the status is locked. Giving up the last share joins the counter's
    // thread, and that thread takes the same lock in Count, so joining it with the lock held could
    // wait forever.
    mCounter.reset();
    // Declared outside the block so that, with a status, the lock is held until the method ends
    // and covers the widgets' resets too.
    std::unique_lock<std::recursive_mutex> lock;
    if (mStatus != nullptr) {
        // The counter of another widget may be notifying on the status right
        // now: leave the observer lists under the status's lock.
        lock = mStatus->Lock();
        mStatus->ShowPauseBtn.RemoveObserver(this);
        mStatus->EstimatedCycleTime.RemoveObserver(this);
        mStatus->ElapsedTime.RemoveObserver(this);
    }
    mRecutAck.reset();
    mErrorAck.reset();
    mName.reset();
    mStateInfo.reset();
    mElapsed.reset();
    mEstimate.reset();
    mProgressWidget.reset();
    mErrorText.reset();
    mStop.reset();
    mStart.reset();
    mResume.reset();
    mPauseActive.reset();
    mPauseVisibleWidget.reset();
    mResumeVisibleWidget.reset();
}

void NUxCycleControl::Initialize(const std::string& base, const std::string& commandAddress)
{
    // The two switches start out opposite, resume shown and pause hidden, and UpdatePauseSwitch
    // sets them as a pair.
    mPauseVisible.Init(false, "PauseBtnVisible");
    mResumeVisible.Init(true, "ResumeBtnVisible");
    mPauseVisibleWidget = std::make_unique<NUxBool>(&mPauseVisible, base + "CYCLE_PAUSE_BTN_VIS");
    mResumeVisibleWidget = std::make_unique<NUxBool>(&mResumeVisible, base + "CYCLE_PAUSE_BTN_VIS");

    UxBool stopDisable, startDisable, resumeDisable, pauseVisible, resumeVisible, pauseRunning;
    UxString name, info;
    UxInteger elapsed, estimate;
    UxDouble progress;
    const bool live = mStatus != nullptr;

    // Without a status nothing is bound: the switches carry constants, and the name, the info, the
    // times and the progress get an address but no value.
    if (!live) {
        stopDisable = Flag(false, base + "CYCLE_STOP");
        startDisable = Flag(false, base + "CYCLE_START");
        resumeDisable = Flag(false, base + "CYCLE_RESUME");
        pauseVisible = Flag(false, base + "CYCLE_PAUSE_VIS");
        resumeVisible = Flag(true, base + "CYCLE_RESUME_VIS");
        name.__set_value_URI(base + "CYCLE_NAME");
        info.__set_value_URI(base + "CYCLE_STATUS");
        elapsed.__set_value_URI(base + "CYCLE_ELAPSED_TIME");
        estimate.__set_value_URI(base + "CYCLE_ESTIMATED_TIME");
        progress.__set_value_URI(base + "CYCLE_PROGRESS");
    } else {
        // Held until the end of this block, so that another widget's counter cannot change the
        // times between the binding of the fields and the reading of their records.
        auto lock = mStatus->Lock();
        mStop = std::make_unique<NUxBool>(&mStatus->CanBeStopped, base + "CYCLE_STOP");
        mStart = std::make_unique<NUxBool>(&mStatus->CanBeStarted, base + "CYCLE_START");
        mResume = std::make_unique<NUxBool>(&mStatus->CanBeResumed, base + "CYCLE_RESUME");
        mStatus->ShowPauseBtn.AddObserver(this);
        mPauseActive = std::make_unique<NUxBool>(&mStatus->PauseModeActive, base + "PAUSE_ACTIVE");
        // The message form leaves out the name, the info and both times; their records stay empty,
        // without even an address.
        if (!mMessageForm) {
            mName = std::make_unique<NUxString>(&mStatus->CycleState, base + "CYCLE_NAME");
            mStateInfo = std::make_unique<NUxString>(&mStatus->StateInfo, base + "CYCLE_STATUS");
            mElapsed = std::make_unique<NUxInteger>(&mStatus->ElapsedTime, base + "CYCLE_ELAPSED_TIME");
            mEstimate = std::make_unique<NUxInteger>(&mStatus->EstimatedCycleTime, base + "CYCLE_ESTIMATED_TIME");
            mProgress.Init(0.0, 0.0, 100.0, "ProgressPercent");
        }
        mProgressWidget = std::make_unique<NUxDouble>(&mProgress, base + "CYCLE_PROGRESS");
        mErrorText = std::make_unique<NUxString>(&mStatus->CycleControlErrorText, base + "CYCLE_ERROR");
        // The progress follows the estimate and every count of the elapsed time.
        mStatus->EstimatedCycleTime.AddObserver(this);
        mStatus->ElapsedTime.AddObserver(this);

        stopDisable = mStop->GetRecord().currentValue;
        startDisable = mStart->GetRecord().currentValue;
        // Greyed out until the status says otherwise: the next change of
        // CanBeStarted is published on the same address.
        startDisable.__set_value(true);
        resumeDisable = mResume->GetRecord().currentValue;
        pauseVisible = mPauseVisibleWidget->GetRecord().currentValue;
        resumeVisible = mResumeVisibleWidget->GetRecord().currentValue;
        pauseRunning = mPauseActive->GetRecord().currentValue;
        // The four optional widgets are made together, so testing one is enough.
        if (mName) {
            name = mName->GetRecord().currentValue;
            info = mStateInfo->GetRecord().currentValue;
            elapsed = mElapsed->GetRecord().currentValue;
            estimate = mEstimate->GetRecord().currentValue;
        }
        progress = mProgressWidget->GetRecord().currentValue;

        UxCycleAlarm recut;
        recut.__set_type(ALARM_TYPE::ALARM_WARNING);
        // Both alarms start as acknowledged. The flag is a parameter of this control, not of the
        // status.
        mHideRecut.Init(true, "HideRecut");
        mRecutAck = std::make_unique<NUxBool>(&mHideRecut, base + "CYCLE_RECUT_ALARM");
        recut.__set_acknowledged(mRecutAck->GetRecord().currentValue);
        recut.__set_message(Text("Recut"));

        UxCycleAlarm error;
        error.__set_type(ALARM_TYPE::ALARM_ERROR);
        mHideError.Init(true, "HideError");
        mErrorAck = std::make_unique<NUxBool>(&mHideError, base + "CYCLE_ERROR_ALARM");
        error.__set_acknowledged(mErrorAck->GetRecord().currentValue);
        UxString message = mErrorText->GetRecord().currentValue;
        // Changes only the local copy of the record. It keeps the address bound to
        // CycleControlErrorText, so a later change of that text is published to the same field.
        message.__set_value("Error");
        error.__set_message(message);

        __set_warningAlarm(recut);
        __set_errorAlarm(error);
    }

    __set_processName(name);
    __set_processStatus(info);
    __set_elapsedTimeSec(elapsed);
    __set_estimatedTotalTimeSec(estimate);
    __set_progressPercent(progress);
    // Thrift leaves an unflagged optional field out when writing. The commands are assigned
    // directly below, without the setter that would flag them, and the alarms are flagged here
    // even when no status has filled them.
    __isset.commands = true;
    __isset.warningAlarm = true;
    __isset.errorAlarm = true;

    UxCommand start = Button("CYCLE_START", commandAddress,
                             {"file://icons/start_act.svg", "file://icons/start.svg", "file://icons/start.svg",
                              "file://icons/start.svg", "file://icons/start_dis.svg"},
                             live);
    start.__set_visible(Flag(true));
    start.__set_disable(startDisable);
    UxCommand pause = Button("CYCLE_PAUSE", commandAddress,
                             {"file://icons/pause_dis.svg", "file://icons/pause_dis.svg", "file://icons/pause.svg",
                              "file://icons/pause.svg", "file://icons/pause_dis.svg"},
                             live);
    // Pause and resume are switched by visibility, whereas start and stop are always visible and
    // are only greyed out.
    pause.__set_visible(pauseVisible);
    pause.__set_running(pauseRunning);
    UxCommand resume = Button("CYCLE_RESUME", commandAddress,
                              {"file://icons/resume_act.svg", "file://icons/pause.svg", "file://icons/pause.svg",
                               "file://icons/pause.svg", "file://icons/pause_dis.svg"},
                              live);
    resume.__set_visible(resumeVisible);
    resume.__set_disable(resumeDisable);
    UxCommand stop = Button("CYCLE_STOP", commandAddress,
                            {"file://icons/stop_act.svg", "file://icons/stop.svg", "file://icons/stop.svg",
                             "file://icons/stop.svg", "file://icons/stop_dis.svg"},
                            live);
    stop.__set_visible(Flag(true));
    stop.__set_disable(stopDisable);
    commands = {start, pause, resume, stop};

    if (live)
        mCounter = NCycleTimeCounter::Acquire(mStatus);
}

// May run on the counter's thread while Count holds the status's lock. That lock is recursive, so
// the methods called here can take it again.
void NUxCycleControl::UpdateObserver(NUtils::NObservable* observable, void*)
{
    if (mStatus == nullptr || observable == nullptr)
        return;
    if (observable == static_cast<NUtils::NObservable*>(&mStatus->EstimatedCycleTime) ||
        observable == static_cast<NUtils::NObservable*>(&mStatus->ElapsedTime))
        UpdateProgress();
    else if (observable == static_cast<NUtils::NObservable*>(&mStatus->ShowPauseBtn) && !mMessageForm)
        UpdatePauseSwitch();
}

void NUxCycleControl::UpdateProgress()
{
    int estimate = 0;
    int elapsed = 0;
    {
        // Both times are read under one lock, so the percentage never mixes an old estimate with a
        // new elapsed time.
        auto lock = mStatus->Lock();
        estimate = mStatus->EstimatedCycleTime.GetValue();
        elapsed = mStatus->ElapsedTime.GetValue();
    }
    double percent = 0.0;
    // A zero estimate means there is none; the test also prevents a division by zero. Example: 50
    // of 200 gives 25.0. At 201 of 200 the result 100.5 is cut to 100, then Count sets the
    // estimate to 0 and the progress falls back to 0.
    if (estimate != 0 && elapsed != 0) {
        percent = elapsed * 100.0 / estimate;
        if (percent < 0.0)
            percent = 0.0;
        if (percent > 100.0)
            percent = 100.0;
    }
    mProgress.SetValue(percent);
}

void NUxCycleControl::UpdatePauseSwitch()
{
    bool show = false;
    {
        auto lock = mStatus->Lock();
        // The current value is read afresh instead of being taken from the notification, so a late
        // notification still leads to the present state.
        show = mStatus->ShowPauseBtn.GetValue();
    }
    if (show) {
        Say("Show pause btn and hide resume");
        mPauseVisible.SetValue(true);
        mResumeVisible.SetValue(false);
    } else {
        Say("Show resume btn and hide pause");
        mPauseVisible.SetValue(false);
        mResumeVisible.SetValue(true);
    }
}
