#pragma once
// The one profile runner of the program: takes a multi-axis PVT profile to
// the drives. On its own worker thread "TechnosoftMultiAxisMotionProfile" it
// filters the profile against the machine's limits, converts it to machine
// axes, makes one point sender per drive board that takes part, preloads the
// drives' point buffers, starts the drive group, keeps the buffers filled
// until every point is sent and waits until the drives have run out of
// points. A simulated profile is only preloaded and exported.
//
// Requests come from the motion system's commands (Init, Start, Stop); the
// state and the error flag tell how far they got. The state moves
// 0 constructed -> 1 ready -> 2 init requested -> 3 init done -> 4 start
// requested -> 5 start done -> 1, and to 6 when the thread has ended. A
// failure raises the error flag and keeps the error; the clean-up of the same
// thread pass (senders deleted, back to ready) lowers the flag again, and
// every profile keeps its end status (done, stopped, failed), so a profile
// cut short never reports success.
//
// Threads: the requesting thread (Init, Start, Stop and the state tests), the
// parts update thread (IsSendingPoints) and the worker. State, flags and the
// end status are atomic; the senders' list and the error are locked; the
// observers of the state and the error flag are reached through a relay, so
// they may come and go while the worker changes either. Only the worker uses
// the drives, through its own channel.

#include "drive/profile/NMotionProfileFilter.h"
#include "drive/profile/NObserverRelay.h"
#include "drive/profile/NTechnosoftMotionProfileSender.h"
#include "nutils/param/NBoolParam.h"
#include "nutils/param/NIntParam.h"
#include "nutils/text/NWException.h"
#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NThread.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class NCoordinateSystem;
class NMultiAxisPvtProfile;
class NTechnosoftConnectionManager;
class NTechnosoftGroup;
class NTechnosoftParameter_PVTSTS;

class NTechnosoftMultiAxisMotionProfileProcess : public NThread {
public:
    enum STATE {
        STATE_CONSTRUCTED = 0,
        STATE_READY = 1,
        STATE_INIT_REQUESTED = 2,
        STATE_INIT_DONE = 3,
        STATE_START_REQUESTED = 4,
        STATE_START_DONE = 5,
        STATE_ENDED = 6,
    };
    // How the last profile ended.
    enum END_STATUS { END_NONE = 0, END_DONE = 1, END_STOPPED = 2, END_FAILED = 3 };

    // The request polling period, and the longest Stop waits for the worker.
    static constexpr unsigned kPollMs = 100;
    static constexpr unsigned kStopWaitMs = 5000;

    NTechnosoftMultiAxisMotionProfileProcess(NLogSource* log, NUtils::NWLanguage* texts,
                                             NTechnosoftConnectionManager* manager);
    ~NTechnosoftMultiAxisMotionProfileProcess() override;

    void Execute() override;
    virtual void ExecuteInit() = 0;
    virtual void ExecuteStart() = 0;
    virtual void ExecuteStop() = 0;

    // Resumes the worker; a simulated machine opens no drive channel.
    void StartProcess(bool simulation);
    void Init(int profileId);
    // Asks the worker to start the initialised profile; ERROR_NOT_READY_TO_START
    // unless the state is "init done".
    void Start();
    // Asks the worker to stop and clean up, and waits up to 5 s for it. On
    // the worker's own thread (an observer of its state or error flag that
    // stops the machine) it only asks: the worker serves the stop as soon as
    // the observers return, and waiting for it there could only time out.
    void Stop();

    int GetState() const { return mState.load(); }
    bool IsReady() const { return GetState() == STATE_READY; }
    // Whether the calling thread is the worker's.
    bool IsWorkerThread() const { return std::this_thread::get_id() == mWorkerThread.load(); }
    bool IsInitRequested() const { return GetState() == STATE_INIT_REQUESTED; }
    bool IsInitDone() const { return GetState() == STATE_INIT_DONE; }
    bool IsStartRequested() const { return GetState() == STATE_START_REQUESTED; }
    bool IsStartDone() const { return GetState() == STATE_START_DONE; }
    // A request is being served (the thread base's IsRunning tells whether
    // the thread runs).
    bool IsRunning() const { return IsInitRequested() || IsStartRequested(); }
    bool IsStopRequested() const { return mStopRequested.load(); }
    // STOP_REQUESTED when a stop was asked for.
    void CheckForStopRequested() const;

    int GetLastProfileId() const { return mLastProfileId.load(); }
    int GetNextProfileId() { return ++mProfileIdCounter; }

    bool HasErrorFlag() const { return mErrorFlagValue.load(); }
    void SetErrorFlag(bool error);
    NUtils::NWException GetLastError() const;
    END_STATUS GetEndStatus() const { return mEndStatus.load(); }
    uint64_t GetExpectedDuration() const { return mExpectedDuration.load(); }

    // The two observable parameters, for their names and values; observers
    // register through AddStateObserver and are told of both, on the thread
    // that changed them, with the parameter as source.
    const NUtils::NIntParam& GetStateParam() const { return mStateParam; }
    const NUtils::NBoolParam& GetErrorFlagParam() const { return mErrorFlag; }
    void AddStateObserver(NUtils::NObserver* observer) { mObservers.Attach(observer); }
    void RemoveStateObserver(NUtils::NObserver* observer) { mObservers.Detach(observer); }

protected:
    void SetState(int state);
    void SetEndStatus(END_STATUS status) { mEndStatus = status; }
    // Ends the worker: stops what it does and waits for it. Derived classes
    // call it first in their destructor.
    void EndThread();
    bool IsProcessSimulated() const { return mSimulation.load(); }
    // Lets the worker serve a request before its next poll.
    void Wake();

    NLogSource* mLog;
    NUtils::NWLanguage* mTexts;
    std::atomic<uint64_t> mExpectedDuration{0};

private:
    void TryToInitIfRequested();
    void TryToStartIfRequested();
    void TryToStopIfRequested();
    // A failed init or start: end status, error, clean-up, error flag.
    void EndProfile(const NUtils::NWException& error);
    void TriggerAnError(const NUtils::NWException& error);
    void StoreThreadError(const NUtils::NWException& error, const std::string& text);
    void WaitForRequest();

    NUtils::NIntParam mStateParam{0, true};
    NUtils::NBoolParam mErrorFlag{false};
    std::atomic<int> mState{STATE_CONSTRUCTED};
    std::atomic<bool> mErrorFlagValue{false};
    std::mutex mParamMutex; // the two parameters' values
    NObserverRelay mObservers;

    mutable std::mutex mErrorMutex; // mLastError
    NUtils::NWException mLastError;
    std::atomic<END_STATUS> mEndStatus{END_NONE};

    std::atomic<bool> mEndRequested{false};
    std::atomic<bool> mStopRequested{false};
    std::atomic<bool> mSimulation{false};
    std::atomic<bool> mStarted{false};
    // The worker's thread once it runs.
    std::atomic<std::thread::id> mWorkerThread{};
    NTechnosoftConnectionManager* mConnectionManager;
    std::atomic<int> mLastProfileId{9999};
    std::atomic<int> mProfileIdCounter{0};

    std::mutex mWakeMutex;
    std::condition_variable mWake;
    bool mWakeRequest = false;
};

class NTechnosoftMultiAxisMotionProfile_Language : public NUtils::NWLanguageDefinition {
public:
    NTechnosoftMultiAxisMotionProfile_Language()
        : NWLanguageDefinition("NTechnosoft", "NTechnosoftMultiAxisMotionProfile")
    {
        LoadText();
    }
    void DefineText() override;
};

class NTechnosoftMultiAxisMotionProfile : public NUtils::NWLanguage, public NTechnosoftMultiAxisMotionProfileProcess {
public:
    enum PROFILE_MODE { PROFILE_MODE_PT = 1, PROFILE_MODE_PVT = 2, PROFILE_MODE_SIMULATED = 3 };

    // Streaming stops at this point of the first sender while preloading.
    static constexpr int kPreloadPoints = 100;
    // Motion completion is polled at this period.
    static constexpr unsigned kMotionPollMs = 500;

    explicit NTechnosoftMultiAxisMotionProfile(NTechnosoftConnectionManager* manager);
    ~NTechnosoftMultiAxisMotionProfile() override;

    // The init request, on the caller's thread: stores the profile (which
    // must live until the state is back at ready), the group and the
    // coordinate system (both may be none) and makes one sender of the mode
    // per board of the group whose name occurs in boardNames, pairing the
    // group's board i with the profile's axis i (in the order the axes were
    // added). ERROR_NOT_READY_TO_INIT outside the ready state,
    // ERROR_AXIS_PROFILE_MISSING when a taking part board has no axis.
    void Init(NMultiAxisPvtProfile* profile, NTechnosoftGroup* group, NCoordinateSystem* system, int profileId,
              PROFILE_MODE mode, const std::string& boardNames);
    // Filters, converts and exports the stored profile, once per profile.
    void AdjustData();

    void SetLimits(const MotionProfileLimits& limits);
    MotionProfileLimits GetLimits() const;
    PROFILE_MODE GetMode() const { return mMode.load(); }
    bool IsInSimulation() const { return GetMode() == PROFILE_MODE_SIMULATED; }

    // (Init or start requested) and not every sender has sent all its points.
    bool IsSendingPoints() const;
    bool IsMotionComplete() const;
    bool AreBufferFull() const;
    bool HasBufferLow() const;
    bool IsAllDataSent() const;
    void CheckForError() const;
    void ExportProfileIU() const;
    void WaitForMotionComplete();
    void FillBuffers(bool running, int stopAtPoint);

    // The smallest buffer margin (points sent the drives had not yet played)
    // any sender saw while the last start streamed, whether it ran to its end
    // or failed; NTechnosoftMotionProfileSender::kNoMargin before any start.
    int GetSmallestBufferMargin() const { return mSmallestBufferMargin.load(); }

    // The boards of the senders of the profile now held, in order.
    std::vector<std::string> GetSenderBoardNames() const;
    size_t GetNumberOfSenders() const;

    void ExecuteInit() override;
    void ExecuteStart() override;
    void ExecuteStop() override;

private:
    NObserverRelay* RelayOf(NTechnosoftParameter_PVTSTS* status);
    void DeleteSenders();
    void KeepSmallestBufferMargin();

    MotionProfileLimits mLimits;
    mutable std::mutex mLimitsMutex;
    NLogSource mLogSource{"Motion profile"};
    std::atomic<PROFILE_MODE> mMode{PROFILE_MODE_PVT};
    std::atomic<NMultiAxisPvtProfile*> mProfile{nullptr};
    std::atomic<NCoordinateSystem*> mCoordinateSystem{nullptr};
    std::atomic<NTechnosoftGroup*> mGroup{nullptr};
    std::mutex mAdjustMutex;

    mutable std::mutex mSendersMutex; // the list (not the senders' work)
    std::vector<std::unique_ptr<NTechnosoftMotionProfileSender>> mSenders;
    std::map<NTechnosoftParameter_PVTSTS*, std::unique_ptr<NObserverRelay>> mRelays;
    std::atomic<int> mSmallestBufferMargin{NTechnosoftMotionProfileSender::kNoMargin};
};
