#pragma once
// The HMI's control bar of the machine cycle (UxCycleControl): the current
// state's name and information, the elapsed and estimated time with the
// progress, the four cycle buttons and the recut and error alarms.
//
// It binds no single parameter: inner value widgets bind the cycle status's
// parameters and five of its own, and publish their changes on the addresses
// the record carries. The widget itself computes the progress and switches
// between the pause and the resume button. The buttons make the HMI write
// their command word to the command address given at construction (the
// cycle interface's command text); the widget never commands the cycle.
//
// The message form (the cycle-message page's) shows no state texts or times
// and does not switch the pause and resume buttons. Without a status the
// record is fixed and nothing is bound but the two button visibilities.
//
// The elapsed time is counted by the status's shared counter
// (NCycleTimeCounter), held by every live widget: two widgets on one status
// do not count twice.

#include "nutils/param/NBoolParam.h"
#include "nutils/param/NObserver.h"
#include "nutils/param/NUIParam.h"

#include "Cycle_types.h"

#include <memory>
#include <string>

class NCycleStatus;
class NCycleTimeCounter;
class NUxBool;
class NUxDouble;
class NUxInteger;
class NUxString;
struct CycleControlParams;

class NUxCycleControl : public UxCycleControl, public NUtils::NObserver {
public:
    NUxCycleControl();
    NUxCycleControl(CycleControlParams* params, NCycleStatus* status, const std::string& prefix,
                    const std::string& commandAddress, bool messageForm);
    NUxCycleControl(const NUxCycleControl& other);
    NUxCycleControl& operator=(const NUxCycleControl& other);
    ~NUxCycleControl() override;

    void UpdateObserver(NUtils::NObservable* observable, void* data) override;

    // The record as built (a plain copy).
    UxCycleControl GetRecord() const { return static_cast<const UxCycleControl&>(*this); }

    NCycleStatus* GetStatus() const { return mStatus; }
    CycleControlParams* GetParams() const { return mParams; }
    bool IsMessageForm() const { return mMessageForm; }
    bool IsCounting() const { return mCounter != nullptr; }

    // The widget's own parameters: the owning page raises the recut alarm by
    // setting HideRecut to false and learns of the acknowledgement from it.
    NUtils::NUIDoubleParam& GetProgress() { return mProgress; }
    NUtils::NBoolParam& GetHideRecut() { return mHideRecut; }
    NUtils::NBoolParam& GetHideError() { return mHideError; }
    NUtils::NBoolParam& GetPauseVisible() { return mPauseVisible; }
    NUtils::NBoolParam& GetResumeVisible() { return mResumeVisible; }

private:
    void Initialize(const std::string& controlBase, const std::string& commandAddress);
    // Stops the counter, leaves the status and unbinds every inner widget.
    void Release();
    void UpdateProgress();
    void UpdatePauseSwitch();

    std::shared_ptr<NCycleTimeCounter> mCounter;
    bool mMessageForm = false;
    NCycleStatus* mStatus = nullptr;
    NUtils::NUIDoubleParam mProgress;
    std::string mPrefix;
    std::string mCommandAddress;
    NUtils::NBoolParam mHideRecut{false};
    NUtils::NBoolParam mHideError{false};
    NUtils::NBoolParam mPauseVisible{false};
    NUtils::NBoolParam mResumeVisible{false};
    CycleControlParams* mParams = nullptr;

    std::unique_ptr<NUxBool> mRecutAck;
    std::unique_ptr<NUxBool> mErrorAck;
    std::unique_ptr<NUxString> mName;
    std::unique_ptr<NUxString> mStateInfo;
    std::unique_ptr<NUxInteger> mElapsed;
    std::unique_ptr<NUxInteger> mEstimate;
    std::unique_ptr<NUxDouble> mProgressWidget;
    std::unique_ptr<NUxString> mErrorText;
    std::unique_ptr<NUxBool> mStop;
    std::unique_ptr<NUxBool> mStart;
    std::unique_ptr<NUxBool> mResume;
    std::unique_ptr<NUxBool> mPauseActive;
    std::unique_ptr<NUxBool> mPauseVisibleWidget;
    std::unique_ptr<NUxBool> mResumeVisibleWidget;
};
