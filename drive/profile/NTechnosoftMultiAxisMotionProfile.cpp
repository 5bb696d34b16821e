/*
 * Streams a multi-axis point profile to a group of drive boards from one worker thread. The
 * process base holds that thread, the state and the stop handshake, while the derived class holds
 * the senders and does the work through ExecuteInit, ExecuteStart and ExecuteStop. A caller
 * prepares data, writes a state or flag and wakes the worker, which then serves init, start and
 * stop in that order on each pass. The state also guards the data: Init may fill the sender list
 * only while it is ready, and from then on the worker walks the list without a lock. Success,
 * failure and stop all end in ExecuteStop, which drops the senders before it reports ready again.
 */
#include "drive/profile/NTechnosoftMultiAxisMotionProfile.h"

#include "drive/access/NTechnosoftClock.h"
#include "drive/access/NTechnosoftConnectionManager.h"
#include "drive/board/NTechnosoftBoard.h"
#include "drive/board/NTechnosoftGroup.h"
#include "drive/profile/NCoordinateSystem.h"
#include "toolpath/point/NMultiAxisPvtProfile.h"

#include <algorithm>
#include <chrono>
#include <exception>

using NUtils::NWException;

// These keys are looked up by the exceptions thrown below, so a key renamed here has to be renamed
// at its throw too.
void NTechnosoftMultiAxisMotionProfile_Language::DefineText()
{
    SetText("ERROR_NOT_READY_TO_INIT", "Not ready to initialize a new motion profile.");
    SetText("ERROR_NOT_READY_TO_START", "Not ready to start a new motion profile.");
    SetText("STOP_REQUESTED", "Stop requested during a motion profile.");
    SetText("ERROR_AXIS_PROFILE_MISSING", "One of the axis profile is missing.");
}

namespace {

// AdjustData writes these three snapshots in this order, so comparing two neighbours shows what
// the filter or the conversion changed.
constexpr const char* kPreFilterFile = "temp\\ProfilePreFilter.csv";
constexpr const char* kPostFilterFile = "temp\\ProfilePostFilter.csv";
constexpr const char* kConvertedFile = "temp\\ConvertedProfile.csv";
// FillBuffers tests for a stop and for completion at this interval, and it also caps each of its
// sleeps.
constexpr unsigned kStopCheckMs = 100;

} // namespace

// ===========================================================================
// Process

NTechnosoftMultiAxisMotionProfileProcess::NTechnosoftMultiAxisMotionProfileProcess(NLogSource* log,
                                                                                   NUtils::NWLanguage* texts,
                                                                                   NTechnosoftConnectionManager* manager)
    : NThread(this, HIGHEST, "TechnosoftMultiAxisMotionProfile"),
      mLog(log),
      mTexts(texts),
      mConnectionManager(manager)
{
    // The bounds 0 and 6 are the lowest and highest STATE values; a state added beyond them needs
    // a wider range here.
    mStateParam.Init(STATE_CONSTRUCTED, 0, 6, "State");
    mErrorFlag.Init(false, "(none)");
}

// By now the derived part, with its senders and its ExecuteStop, is already destroyed, which is
// why a derived destructor has to end the worker itself first.
NTechnosoftMultiAxisMotionProfileProcess::~NTechnosoftMultiAxisMotionProfileProcess()
{
    EndThread();
}

// The end flag is set before the stop flag, so a worker that sees this stop also sees the end and
// does not serve it as an ordinary stop. The stop flag is still needed: it breaks off FillBuffers
// and WaitForMotionComplete, which do not look at the end flag.
void NTechnosoftMultiAxisMotionProfileProcess::EndThread()
{
    mEndRequested = true;
    mStopRequested = true;
    Wake();
    WaitForEnd();
}

void NTechnosoftMultiAxisMotionProfileProcess::StartProcess(bool simulation)
{
    mSimulation = simulation;
    // exchange returns the old value, so only the first of several callers resumes the thread. The
    // simulation flag is stored before that because Execute reads it as soon as it runs.
    if (!mStarted.exchange(true))
        Resume();
}

void NTechnosoftMultiAxisMotionProfileProcess::Wake()
{
    {
        std::lock_guard<std::mutex> lock(mWakeMutex);
        // Setting the flag under the mutex keeps a wake from getting lost between the worker's
        // test and its sleep. It stays set while the worker is busy, so the next WaitForRequest
        // returns at once.
        mWakeRequest = true;
    }
    // Two kinds of waiters share this condition, the idle worker and a thread inside Stop, so all
    // of them are notified.
    mWake.notify_all();
}

void NTechnosoftMultiAxisMotionProfileProcess::WaitForRequest()
{
    std::unique_lock<std::mutex> lock(mWakeMutex);
    // Several wakes may merge into one, which loses nothing because the requests themselves are
    // kept in the state and the stop flag. Without a wake the worker still looks again after
    // kPollMs.
    mWake.wait_for(lock, std::chrono::milliseconds(kPollMs), [this] { return mWakeRequest; });
    mWakeRequest = false;
}

void NTechnosoftMultiAxisMotionProfileProcess::SetState(int state)
{
    {
        std::lock_guard<std::mutex> lock(mParamMutex);
        mState = state;
        mStateParam.SetValue(state, false, nullptr, false);
    }
    // Observers are called after the lock is released: one that calls Stop gets into SetErrorFlag,
    // which takes the same non-recursive mutex and would deadlock.
    mObservers.Forward(&mStateParam, nullptr);
}

void NTechnosoftMultiAxisMotionProfileProcess::SetErrorFlag(bool error)
{
    {
        std::lock_guard<std::mutex> lock(mParamMutex);
        // An unchanged value returns here without telling the observers, so repeated lowering of
        // the flag during clean-up causes no extra notifications.
        if (mErrorFlagValue.exchange(error) == error)
            return;
        mErrorFlag.SetValue(error, false, nullptr, false);
    }
    mObservers.Forward(&mErrorFlag, nullptr);
}

// Returns a copy taken under the lock. Lowering the error flag or starting a new profile does not
// clear the stored error, so read it together with the end status.
NWException NTechnosoftMultiAxisMotionProfileProcess::GetLastError() const
{
    std::lock_guard<std::mutex> lock(mErrorMutex);
    return mLastError;
}

void NTechnosoftMultiAxisMotionProfileProcess::Init(int profileId)
{
    // The end status of the last profile never passes for the new one's.
    mEndStatus = END_NONE;
    mLastProfileId = profileId;
    // A stop flag left from an earlier profile would otherwise end the new one at its first stop
    // check.
    mStopRequested = false;
}

void NTechnosoftMultiAxisMotionProfileProcess::Start()
{
    NLog::Log(mLog, NLog::LOG_MACHINE, NLog::LEVEL_USR2, "Start requested.");
    // Only a fully preloaded profile may start; in any other state the call throws and changes
    // nothing.
    if (GetState() != STATE_INIT_DONE)
        throw NWException(mTexts, "ERROR_NOT_READY_TO_START");
    SetState(STATE_START_REQUESTED);
    Wake();
}

void NTechnosoftMultiAxisMotionProfileProcess::Stop()
{
    NLog::Log(mLog, NLog::LOG_MACHINE, NLog::LEVEL_USR2, "Stop requested.");
    SetErrorFlag(false);
    mStopRequested = true;
    Wake();
    if (std::this_thread::get_id() == mWorkerThread.load()) {
        // Asked from inside the worker (its observers stop the machine on
        // its thread, a failed profile among them): the worker serves the
        // stop once they return.
        NLog::Log(mLog, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Stop requested on the profile's own thread.");
        return;
    }
    // Nobody would answer before the worker runs, or once it has ended.
    const int state = GetState();
    if (state != STATE_CONSTRUCTED && state != STATE_ENDED) {
        std::unique_lock<std::mutex> lock(mWakeMutex);
        // The wait ends when TryToStopIfRequested has cleared the flag, which it does after the
        // clean-up, or when the worker has ended.
        mWake.wait_for(lock, std::chrono::milliseconds(kStopWaitMs),
                       [this] { return !mStopRequested.load() || GetState() == STATE_ENDED; });
    }
    // A timeout is only logged, not thrown. The request stays set, so a worker that is merely late
    // still serves it.
    if (mStopRequested)
        NLog::Log(mLog, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Unable to stop the motion profile.");
}

// The exception unwinds the running init or start into its catch block, where EndProfile finds the
// stop flag set and records a stop rather than a failure.
void NTechnosoftMultiAxisMotionProfileProcess::CheckForStopRequested() const
{
    if (mStopRequested)
        throw NWException(mTexts, "STOP_REQUESTED");
}

void NTechnosoftMultiAxisMotionProfileProcess::Execute()
{
    // Published before any observer can be called, so that Stop recognises a call from this
    // thread. It is reset at the end because a later thread may get the same id.
    mWorkerThread = std::this_thread::get_id();
    try {
        // An exception from opening the connection is caught outside the loop, so it ends the
        // worker for good instead of failing a single profile.
        if (!mSimulation) {
            NLog::Log(mLog, NLog::LOG_MACHINE, NLog::LEVEL_USR2, "Init motion system connection.");
            if (mConnectionManager)
                mConnectionManager->InitCommunication();
        } else {
            NLog::Log(mLog, NLog::LOG_MACHINE, NLog::LEVEL_WRN, "Motion system not init because simulation mode active.");
        }
        NLog::Log(mLog, NLog::LOG_MACHINE, NLog::LEVEL_USR2, "Waiting to start a new motion profile.");
        SetState(STATE_READY);
        // Stop comes last so that one pass can finish off a failure. A failed init, for example,
        // goes to ready, raises the error flag and sets the stop flag; the start step then finds
        // nothing to do, and the stop step lowers both flags again.
        while (!mEndRequested) {
            TryToInitIfRequested();
            TryToStartIfRequested();
            TryToStopIfRequested();
            // Tested again so that an end request does not have to sit through one more poll
            // period.
            if (!mEndRequested)
                WaitForRequest();
        }
        NLog::Log(mLog, NLog::LOG_MACHINE, NLog::LEVEL_USR2, "Thread termination requested");
        SetState(STATE_ENDED);
    } catch (const NWException& error) {
        StoreThreadError(error, error.ToString());
    } catch (const std::exception& error) {
        StoreThreadError(NWException(error), error.what());
    } catch (...) {
        StoreThreadError(NWException("System error"), "System error.");
    }
    // Whoever waits for a stop learns that no one will answer.
    mWorkerThread = std::thread::id();
    Wake();
}

void NTechnosoftMultiAxisMotionProfileProcess::StoreThreadError(const NWException& error, const std::string& text)
{
    NLog::Log(mLog, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Thread error: %s", text.c_str());
    {
        std::lock_guard<std::mutex> lock(mErrorMutex);
        mLastError = error;
    }
    // End status and error are stored before the flag and the state change, so observers of either
    // can read them. The senders are not deleted here; the destructor does that.
    mEndStatus = END_FAILED;
    SetErrorFlag(true);
    SetState(STATE_ENDED);
}

void NTechnosoftMultiAxisMotionProfileProcess::TryToInitIfRequested()
{
    // A raised error flag blocks the request, which is why Init lowers the flag before it sets
    // this state.
    if (GetState() != STATE_INIT_REQUESTED || HasErrorFlag())
        return;
    mEndStatus = END_NONE;
    try {
        NLog::Log(mLog, NLog::LOG_MACHINE, NLog::LEVEL_USR2, "Start initialization.");
        ExecuteInit();
        NLog::Log(mLog, NLog::LOG_MACHINE, NLog::LEVEL_USR2, "Initialization executed.");
        SetState(STATE_INIT_DONE);
        return;
    } catch (const NWException& error) {
        NLog::Log(mLog, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Error while initializating motion profile.");
        EndProfile(error);
    } catch (const std::exception& error) {
        // Any failure of one profile ends that profile, never the worker.
        NLog::Log(mLog, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Error while initializating motion profile.");
        EndProfile(NWException(error));
    }
}

void NTechnosoftMultiAxisMotionProfileProcess::TryToStartIfRequested()
{
    if (GetState() != STATE_START_REQUESTED || HasErrorFlag())
        return;
    try {
        NLog::Log(mLog, NLog::LOG_MACHINE, NLog::LEVEL_USR2, "Start motion profile.");
        ExecuteStart();
        NLog::Log(mLog, NLog::LOG_MACHINE, NLog::LEVEL_USR2, "Motion profile executed.");
        // A stop that ended the wait for the drives leaves the profile unfinished.
        mEndStatus = IsStopRequested() ? END_STOPPED : END_DONE;
        // Observers told of this state still find the senders in place. ExecuteStop follows at
        // once and moves on to ready, so a thread that polls the state may miss it.
        SetState(STATE_START_DONE);
        ExecuteStop();
        NLog::Log(mLog, NLog::LOG_MACHINE, NLog::LEVEL_USR2, "Data cleaned-up.");
        return;
    } catch (const NWException& error) {
        NLog::Log(mLog, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Error while running motion profile.");
        EndProfile(error);
    } catch (const std::exception& error) {
        NLog::Log(mLog, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Error while running motion profile.");
        EndProfile(NWException(error));
    }
}

void NTechnosoftMultiAxisMotionProfileProcess::EndProfile(const NWException& error)
{
    // The end status and the error are in place before the clean-up tells
    // the observers that the worker is ready again.
    const bool stopped = IsStopRequested();
    // The stop flag is read once above, so error and end status agree even if a stop arrives in
    // between. The exception that a stop causes is not kept as an error.
    if (!stopped && !HasErrorFlag()) {
        std::lock_guard<std::mutex> lock(mErrorMutex);
        mLastError = error;
    }
    mEndStatus = stopped ? END_STOPPED : END_FAILED;
    // ExecuteStop lowers the error flag, so TriggerAnError, which raises it, has to come after.
    ExecuteStop();
    TriggerAnError(error);
}

void NTechnosoftMultiAxisMotionProfileProcess::TriggerAnError(const NWException& error)
{
    // An error already reported stays the one on record, and a requested stop is not reported as
    // an error.
    if (HasErrorFlag() || IsStopRequested())
        return;
    NLog::Log(mLog, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Error occurred: \n%s", error.ToString().c_str());
    {
        std::lock_guard<std::mutex> lock(mErrorMutex);
        mLastError = error;
    }
    SetErrorFlag(true);
    // Makes TryToStopIfRequested run later in the same pass, which lowers the error flag again.
    mStopRequested = true;
}

void NTechnosoftMultiAxisMotionProfileProcess::TryToStopIfRequested()
{
    // During shutdown the clean-up is left to the destructor, after the thread has ended.
    if (!mStopRequested || mEndRequested)
        return;
    SetErrorFlag(false);
    const int state = GetState();
    // Only a profile still waiting in one of these states is marked as stopped. One that has
    // finished or failed is already back at ready here, so its END_DONE or END_FAILED survives.
    if (state == STATE_INIT_REQUESTED || state == STATE_INIT_DONE || state == STATE_START_REQUESTED)
        mEndStatus = END_STOPPED;
    // The clean-up runs before the flag is cleared, so a Stop that returns because of the cleared
    // flag finds the senders gone.
    ExecuteStop();
    {
        // Cleared under the waiters' mutex: otherwise Stop could test the flag, miss the
        // notification and sleep on until its timeout.
        std::lock_guard<std::mutex> lock(mWakeMutex);
        mStopRequested = false;
    }
    mWake.notify_all();
}

// ===========================================================================
// Profile

NTechnosoftMultiAxisMotionProfile::NTechnosoftMultiAxisMotionProfile(NTechnosoftConnectionManager* manager)
    : NWLanguage(NTechnosoftMultiAxisMotionProfile_Language().GetClassID()),
      NTechnosoftMultiAxisMotionProfileProcess(&mLogSource, this, manager)
{
}

NTechnosoftMultiAxisMotionProfile::~NTechnosoftMultiAxisMotionProfile()
{
    // The worker uses the senders without a lock, so it must have ended before they are deleted on
    // this thread.
    EndThread();
    ExecuteStop();
    std::lock_guard<std::mutex> lock(mSendersMutex);
    // The relays go last because each sender was given a plain pointer to one.
    mRelays.clear();
}

// AdjustData copies the limits when it filters, so a change affects profiles filtered after it and
// not one already in work.
void NTechnosoftMultiAxisMotionProfile::SetLimits(const MotionProfileLimits& limits)
{
    std::lock_guard<std::mutex> lock(mLimitsMutex);
    mLimits = limits;
}

MotionProfileLimits NTechnosoftMultiAxisMotionProfile::GetLimits() const
{
    std::lock_guard<std::mutex> lock(mLimitsMutex);
    return mLimits;
}

// One relay is kept per status parameter and reused by later profiles, so the pointer stays valid
// until the destructor. The caller must hold mSendersMutex, which guards the map here.
NObserverRelay* NTechnosoftMultiAxisMotionProfile::RelayOf(NTechnosoftParameter_PVTSTS* status)
{
    auto& relay = mRelays[status];
    if (!relay)
        relay = std::make_unique<NObserverRelay>(status);
    return relay.get();
}

void NTechnosoftMultiAxisMotionProfile::Init(NMultiAxisPvtProfile* profile, NTechnosoftGroup* group,
                                            NCoordinateSystem* system, int profileId, PROFILE_MODE mode,
                                            const std::string& boardNames)
{
    NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LEVEL_USR2, "Init requested.");
    // In the ready state the worker has no profile in hand, so this thread may replace the senders
    // and pointers.
    if (GetState() != STATE_READY)
        throw NWException(static_cast<const NUtils::NWLanguage*>(this), "ERROR_NOT_READY_TO_INIT");

    // Senders a refused init left behind belong to no profile any more.
    DeleteSenders();
    mProfile = profile;
    mGroup = group;
    mCoordinateSystem = system;
    NTechnosoftMultiAxisMotionProfileProcess::Init(profileId);
    mMode = mode;

    // Without a group no sender is made. The init still goes through, since the tests for full
    // buffers and for sent data hold for an empty list.
    const unsigned boards = group ? group->GetSize() : 0;
    for (unsigned i = 0; i < boards; ++i) {
        NTechnosoftBoard* board = group->GetBoard(i);
        NTechnosoftBoardSettings* settings = board->GetSettings();
        const std::string& name = settings->GetName();
        // This is a substring test: with boardNames "XZ", boards named "X" and "Z" take part and
        // "Y" is skipped. An empty board name is found in any string and so takes part.
        if (boardNames.find(name) == std::string::npos) {
            NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Not adding pvt sender profile sender for board %s",
                      name.c_str());
            continue;
        }
        NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Adding profile sender for board %s", name.c_str());
        // The index counts skipped boards too, which keeps the pairing fixed: for boards X, Y, Z
        // and boardNames "XZ", board Z still gets axis 2, not axis 1.
        NPvtProfile* axisProfile = profile && i < profile->GetNbrOfAxes() ? profile->GetAxisProfile(i) : nullptr;
        if (!axisProfile) {
            NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LEVEL_USR2, "Data missing for axis %c",
                      name.empty() ? '?' : name.front());
            throw NWException(static_cast<const NUtils::NWLanguage*>(this), "ERROR_AXIS_PROFILE_MISSING");
        }
        NTechnosoftMemory* memory = &board->GetMemory();
        std::lock_guard<std::mutex> lock(mSendersMutex);
        NObserverRelay* relay = RelayOf(&memory->GetParameter_PVTSTS());
        switch (mode) {
        case PROFILE_MODE_PT:
            mSenders.push_back(std::make_unique<NTechnosoftMotionProfileSender_PT>(settings, memory, axisProfile, relay));
            break;
        case PROFILE_MODE_SIMULATED:
            mSenders.push_back(
                std::make_unique<NTechnosoftMotionProfileSender_Simulated>(settings, memory, axisProfile, relay));
            break;
        case PROFILE_MODE_PVT:
        default:
            mSenders.push_back(std::make_unique<NTechnosoftMotionProfileSender_PVT>(settings, memory, axisProfile, relay));
            break;
        }
    }
    // The order matters: the worker ignores an init request while the error flag is up, and it may
    // begin as soon as the state is set, so everything it reads must be in place by then.
    SetErrorFlag(false);
    SetState(STATE_INIT_REQUESTED);
    Wake();
}

void NTechnosoftMultiAxisMotionProfile::AdjustData()
{
    std::lock_guard<std::mutex> lock(mAdjustMutex);
    NMultiAxisPvtProfile* profile = mProfile.load();
    if (!profile)
        return;
    // The mark is kept in the profile itself, so handing the same profile to a second Init does
    // not filter or convert it twice.
    if (profile->IsDataAdjusted()) {
        NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LEVEL_WRN, "Data already adjusted.");
        return;
    }
    profile->SetDataAdjusted();
    NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LEVEL_USR2, "Filtering motion profile.");
    profile->ExportProfile(kPreFilterFile);

    NMotionProfileFilter filter(profile);
    filter.SetLimits(GetLimits());
    filter.FilterAll();
    profile->ExportProfile(kPostFilterFile);
    const NPvtProfile* xAxis = profile->GetProfile('X');
    // Taken from the X axis after filtering and before conversion. Without an X axis, or with a
    // sum that is not positive, the duration is 0; a negative sum cast to unsigned would become a
    // huge value.
    const int64_t duration = xAxis ? xAxis->GetSumOfTime() : 0;
    mExpectedDuration = duration > 0 ? static_cast<uint64_t>(duration) : 0;

    // Without a coordinate system the filtered profile goes to the senders unconverted, with only
    // a warning.
    if (NCoordinateSystem* system = mCoordinateSystem.load()) {
        NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LEVEL_USR2, "Converting motion profile.");
        system->Convert(profile);
        profile->ExportProfile(kConvertedFile);
    } else {
        NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LEVEL_WRN, "No coordinate system available !");
    }
}

void NTechnosoftMultiAxisMotionProfile::ExecuteInit()
{
    // Must come first, because the senders were made from the axis profiles that this step
    // changes.
    AdjustData();
    const bool simulated = IsInSimulation();
    for (auto& sender : mSenders) {
        sender->InitProfile();
        sender->UpdateProfileCounterLimit();
        sender->SendFirstPoint(simulated);
    }
    // Preloads until the first sender reaches kPreloadPoints, all buffers are full or all data is
    // sent, whichever is noticed first.
    FillBuffers(false, kPreloadPoints);
    if (!simulated)
        for (auto& sender : mSenders)
            sender->ForceUpdateOfPVTSTS();
}

void NTechnosoftMultiAxisMotionProfile::ExecuteStart()
{
    if (!IsInSimulation()) {
        if (NTechnosoftGroup* group = mGroup.load()) {
            group->Init();
            group->CallUpdate();
        }
        // Reset before streaming so that no margin of an earlier start is shown for this one.
        mSmallestBufferMargin = NTechnosoftMotionProfileSender::kNoMargin;
        try {
            // The -1 means no stopping point: streaming goes on until every sender has sent all
            // its data.
            FillBuffers(true, -1);
        } catch (...) {
            KeepSmallestBufferMargin();
            throw;
        }
        KeepSmallestBufferMargin();
        // All points sent does not mean all points played; the drives still have buffered ones to
        // run through.
        WaitForMotionComplete();
        if (NTechnosoftGroup* group = mGroup.load())
            group->ChangeToTrapezoidalMode();
    }
    ExportProfileIU();
}

void NTechnosoftMultiAxisMotionProfile::KeepSmallestBufferMargin()
{
    // kNoMargin is the starting value of a minimum, so it has to be larger than any real margin.
    // Margins of 12 and 7 give 7, and a sender that returns kNoMargin leaves the result as it is.
    int smallest = NTechnosoftMotionProfileSender::kNoMargin;
    for (auto& sender : mSenders)
        smallest = std::min(smallest, sender->GetSmallestBufferMargin());
    mSmallestBufferMargin = smallest;
    if (smallest != NTechnosoftMotionProfileSender::kNoMargin)
        NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Smallest buffer margin: %d points.", smallest);
}

void NTechnosoftMultiAxisMotionProfile::DeleteSenders()
{
    std::lock_guard<std::mutex> lock(mSendersMutex);
    // All senders stop listening before any of them is destroyed, so a status change cannot reach
    // one that is half gone.
    for (const auto& sender : mSenders)
        sender->StopListening();
    mSenders.clear();
}

// May run twice for one profile, at its end and again for a pending stop; the second run finds an
// empty list and null pointers.
void NTechnosoftMultiAxisMotionProfile::ExecuteStop()
{
    NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LEVEL_USR2, "Stopping.");
    DeleteSenders();
    mProfile = nullptr;
    mGroup = nullptr;
    mCoordinateSystem = nullptr;
    SetErrorFlag(false);
    // Ready is set last because it lets another thread's Init store new senders and pointers,
    // which the lines above would wipe out. An ended state is kept, since no worker is left to
    // serve requests.
    if (GetState() != STATE_ENDED)
        SetState(STATE_READY);
}

void NTechnosoftMultiAxisMotionProfile::FillBuffers(bool running, int stopAtPoint)
{
    NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Start filling pvt buffers");
    auto isDone = [&] { return running ? IsAllDataSent() : (IsAllDataSent() || AreBufferFull()); };
    // Evaluated before the loop, so an empty sender list or a profile already sent returns without
    // any sending.
    bool done = isDone();
    uint64_t lastCheck = NTechnosoftClock::GetTickMs();
    const bool preload = stopAtPoint != -1;
    while (!done) {
        bool sent = false;
        for (auto& sender : mSenders) {
            // The call stands on the left of the || so that it is made even when an earlier sender
            // has already sent; the other way round, later senders would be skipped in that round.
            sent = sender->ExecuteLoadingProcess(preload) || sent;
            if (running)
                sender->UpdateForSimulation();
        }
        const uint64_t now = NTechnosoftClock::GetTickMs();
        // Completion is tested only here, so the loop may run on for about kStopCheckMs after the
        // last point has gone out.
        if (now - lastCheck >= kStopCheckMs) {
            CheckForStopRequested();
            lastCheck = now;
            done = isDone();
        }
        // Only the first sender is compared, and for equality. With a limit of 100 the preload
        // ends once its last sent point is 100, wherever the other senders are.
        if (preload && !mSenders.empty() &&
            mSenders.front()->GetLastSentPointNumber() == static_cast<uint64_t>(stopAtPoint))
            done = true;
        // The senders pace themselves by the clock: wait for the earliest
        // next gap (or the next look at a full buffer) instead of spinning a
        // core, but never past the next stop check.
        if (!done && !sent) {
            // Time left until the next check: 30 ms after the last one it is 70, and a sender due
            // in 12 ms cuts it to 12. The inner min keeps a late round, say after 130 ms, at 0
            // instead of wrapping around.
            uint64_t wait = kStopCheckMs - std::min<uint64_t>(kStopCheckMs, NTechnosoftClock::GetTickMs() - lastCheck);
            for (auto& sender : mSenders)
                wait = std::min(wait, sender->GetTimeToNextSend(preload));
            if (running)
                wait = std::min<uint64_t>(wait, NTechnosoftMotionProfileSender_Simulated::kDrainIntervalMs);
            // A wait of 0 is raised to 1 ms so that the thread gives up the processor.
            NTechnosoftClock::Sleep(static_cast<unsigned long>(std::max<uint64_t>(wait, 1)));
        }
    }
}

void NTechnosoftMultiAxisMotionProfile::WaitForMotionComplete()
{
    NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LEVEL_USR2, "Waiting for motion complete.");
    bool complete = false;
    do {
        // A stop seen here leaves by exception. One that arrives during the sleep ends the loop
        // normally instead, and TryToStartIfRequested then records it as a stop.
        CheckForStopRequested();
        CheckForError();
        NTechnosoftClock::Sleep(kMotionPollMs);
        complete = IsMotionComplete();
    } while (!complete && !IsStopRequested());
    NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LEVEL_USR2, "Waiting for motion complete eneded because %s",
              complete ? "Point Buffers are empty" : IsStopRequested() ? "Stop Is Requested" : "unknown");
}

// Goes through the whole list instead of returning at the first unfinished sender, because it also
// refreshes the status of those that lag behind. A refresh does not change the current result; it
// counts at the next poll. An empty list is complete.
bool NTechnosoftMultiAxisMotionProfile::IsMotionComplete() const
{
    bool result = true;
    bool someFinished = false;
    for (const auto& sender : mSenders) {
        if (sender->IsMotionComplete()) {
            someFinished = true;
            continue;
        }
        result = false;
        if (someFinished) {
            NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LEVEL_USR2,
                      "Force Reading pvtsts for %s beacuse another axes has finished",
                      sender->GetSenderAxisName().c_str());
            sender->ForceUpdateOfPVTSTS();
        }
    }
    // The loop looks at the first sender before it can know of a finished one, so that sender is
    // caught up here. With A unfinished, B finished and C unfinished, the loop refreshes C and
    // this step refreshes A.
    if (someFinished && !mSenders.empty() && !mSenders.front()->IsMotionComplete()) {
        NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LEVEL_USR2,
                  "Force Reading pvtsts for %s beacuse another axes has finished",
                  mSenders.front()->GetSenderAxisName().c_str());
        mSenders.front()->ForceUpdateOfPVTSTS();
    }
    return result;
}

// One sender with room left is enough for false, so the preload goes on until the slowest buffer
// is full.
bool NTechnosoftMultiAxisMotionProfile::AreBufferFull() const
{
    for (const auto& sender : mSenders)
        if (!sender->IsBufferFull())
            return false;
    return true;
}

bool NTechnosoftMultiAxisMotionProfile::HasBufferLow() const
{
    for (const auto& sender : mSenders)
        if (sender->IsBufferLow())
            return true;
    return false;
}

// True for an empty list, which is what lets FillBuffers return at once without senders.
bool NTechnosoftMultiAxisMotionProfile::IsAllDataSent() const
{
    for (const auto& sender : mSenders)
        if (!sender->IsAllDataSent())
            return false;
    return true;
}

bool NTechnosoftMultiAxisMotionProfile::IsSendingPoints() const
{
    // Between init done and the start request the answer is false although points remain, because
    // nothing is being streamed then.
    if (!IsInitRequested() && !IsStartRequested())
        return false;
    // Called from other threads, so the lock keeps the worker from deleting the senders during the
    // walk.
    std::lock_guard<std::mutex> lock(mSendersMutex);
    for (const auto& sender : mSenders)
        if (!sender->IsAllDataSent())
            return true;
    return false;
}

// Nothing is returned, so a sender can report trouble only by throwing, which ends the walk at
// that sender and fails the profile through WaitForMotionComplete.
void NTechnosoftMultiAxisMotionProfile::CheckForError() const
{
    for (const auto& sender : mSenders)
        sender->CheckForError();
}

// Needs the senders, so ExecuteStart calls it before the clean-up; a start that throws does not
// get this far.
void NTechnosoftMultiAxisMotionProfile::ExportProfileIU() const
{
    for (const auto& sender : mSenders)
        sender->ExportProfileIU();
}

// The names are copied under the lock, so the result stays usable after the worker has deleted the
// senders.
std::vector<std::string> NTechnosoftMultiAxisMotionProfile::GetSenderBoardNames() const
{
    std::lock_guard<std::mutex> lock(mSendersMutex);
    std::vector<std::string> names;
    for (const auto& sender : mSenders)
        names.push_back(sender->GetSenderAxisName());
    return names;
}

size_t NTechnosoftMultiAxisMotionProfile::GetNumberOfSenders() const
{
    std::lock_guard<std::mutex> lock(mSendersMutex);
    return mSenders.size();
}
