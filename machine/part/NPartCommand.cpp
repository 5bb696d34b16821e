#include "machine/part/NPartCommand.h"

#include "machine/part/NCycleExceptions.h"
#include "nutils/text/NWTranslator.h"
#include "nutils/thread/NThread.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

using NUtils::NBoolParam;
using NUtils::NObservable;
using NUtils::NWException;
using NUtils::NWStringID;
using NUtils::NWStringIdVar;
using NUtils::NWStringVar;
using NUtils::NWTranslator;

namespace {
constexpr unsigned kPollMs = 100;
} // namespace

void NPartCommand_Language::DefineText()
{
    SetText("ERR_NO_INIT", "The module requires a reset before operating.");
    SetText("ERR_STOP_REQUESTED", "STOP has been requested.");
    SetText("ERR_MACHINE_EXCEPTION", "The machine had to stop because of a hardware error.");
    SetText("ERR_RUNNING", "Function already running. Function call aborted.");
    SetText("ERR_PART_NOT_POWERED", "Part not electricaly powered.");
}

// ------------------------------------------------------------ diagnostics

NPartCommandDiagHelper* NPartCommandDiagHelper::GetInstance()
{
    static NPartCommandDiagHelper instance;
    return &instance;
}

void NPartCommandDiagHelper::SetLastActive(const std::string& partUid)
{
    std::lock_guard<std::recursive_mutex> notifyLock(mNotifyLock);
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mLastActive == partUid)
            return;
        mLastActive = partUid;
    }
    SetChanged(true, nullptr);
    NotifyObservers(this, nullptr);
}

std::string NPartCommandDiagHelper::GetLastActivePart() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mLastActive;
}

// ---------------------------------------------------------------- command

std::string NPartCommand::LogSourceNameOf(const std::string& partUid, bool forCommand)
{
    if (partUid == "X AXIS")
        return forCommand ? "Y-Size" : "Y-Size AXIS";
    if (partUid == "Z AXIS")
        return forCommand ? "X-Bevel" : "X-Bevel AXIS";
    return partUid;
}

NPartCommand::NPartCommand(const NWStringID& name, const std::string& logSource)
    : mClassId(NPartCommand_Language().GetClassID()),
      mLogSrc(LogSourceNameOf(logSource, true)),
      mNameId(name),
      mPartUid(logSource)
{
    mDisabled.Init(false, name.ToString() + logSource + "IsDisabled");
    mRunning.AddObserver(this);
}

NPartCommand::~NPartCommand()
{
    mRunning.RemoveObserver(this);
    // An update that woke the caller which now destroys the command may not
    // have let go of it yet.
    NPartCommand::StopObserving();
}

void NPartCommand::StopObserving()
{
    if (NBoolParam* line = mPowerLine.load())
        line->RemoveObserver(this);
    // A change told on another thread may already be inside the command:
    // the caller goes on (and deletes the command) once it has left, and a
    // notification that comes later finds the command closed.
    mClosed = true;
    WaitUntilLeft();
}

void NPartCommand::WaitUntilLeft() const
{
    while (mBusy.load() != 0)
        std::this_thread::yield();
}

void NPartCommand::UpdateObserver(NObservable*, void*)
{
    BusyScope busy(*this);
    if (mClosed)
        return;
    Update();
}

// ------------------------------------------------------------------ flags

NPartCommand::UpdateScope::UpdateScope(NPartCommand& command) : mBusy(command), mCommand(command)
{
    mCommand.mUpdateLock.lock();
    ++mCommand.mUpdateDepth;
}

NPartCommand::UpdateScope::~UpdateScope()
{
    const bool outermost = --mCommand.mUpdateDepth == 0;
    mCommand.mUpdateLock.unlock();
    if (outermost && mCommand.mRunningToAnnounce.exchange(false))
        mCommand.AnnounceRunning();
}

void NPartCommand::SetRunning(bool running)
{
    // The flag changes under the update lock; its parameter is told only
    // once the lock is let go (by the outermost update on this thread): the
    // running flag's observers (the door handling among them) may stop or
    // clear the whole machine, which takes the machine's stop lock and then
    // every command's update lock, while a thread clearing the machine holds
    // the stop lock and waits for this command's.
    UpdateScope scope(*this);
    mRunningFlag = running;
    mRunningToAnnounce = true;
}

void NPartCommand::AnnounceRunning()
{
    // Told as the flag stands: whoever tells last leaves the parameter at
    // the flag's value however two threads overlap.
    bool announced = false;
    do {
        announced = mRunningFlag.load();
        mRunning.SetValue(announced, false, nullptr, true, true);
    } while (mRunningFlag.load() != announced);
}

void NPartCommand::SetDone(bool done)
{
    BusyScope busy(*this);
    {
        UpdateScope scope(*this);
        mDoneFlag = done;
        mDone.SetValue(done, false, nullptr, true, true);
    }
    if (done)
        Signal();
}

void NPartCommand::SetCanDo(bool canDo)
{
    UpdateScope scope(*this);
    mCanDoFlag = canDo;
    mCanDo.SetValue(canDo, false, nullptr, true, true);
}

void NPartCommand::SetErrorSuppressed(bool suppressed)
{
    BusyScope busy(*this);
    {
        UpdateScope scope(*this);
        mErrorSuppressedFlag = suppressed;
        mErrorSuppressed.SetValue(suppressed, false, nullptr, true, true);
    }
    if (suppressed)
        Signal();
}

void NPartCommand::Signal()
{
    { std::lock_guard<std::mutex> lock(mWakeLock); }
    mWake.notify_all();
}

void NPartCommand::SuppressError(const NWException& error)
{
    {
        std::lock_guard<std::mutex> lock(mErrorLock);
        mStoredError = error;
    }
    SetErrorSuppressed(true);
}

NWException NPartCommand::GetStoredError() const
{
    std::lock_guard<std::mutex> lock(mErrorLock);
    return mStoredError;
}

void NPartCommand::Update()
{
    UpdateScope scope(*this);
    UpdateIsDone();
    UpdateCanDo();
}

void NPartCommand::UpdateIsDone()
{
    UpdateScope scope(*this);
    bool done = false;
    try {
        CheckIsDone();
        done = true;
    } catch (...) {
        done = false;
    }
    if (done) {
        SetDone(true);
        SetRunning(false);
    } else {
        SetDone(false);
    }
}

void NPartCommand::UpdateCanDo()
{
    UpdateScope scope(*this);
    bool canDo = false;
    try {
        CheckMachineStop();
        CheckIsNotRunning();
        CheckPrecondition();
        if (mPowerLineCheck)
            CheckMainPowerLine();
        canDo = !IsDone() || mOverride || mAllowRedo;
    } catch (...) {
        canDo = false;
    }
    SetCanDo(canDo);
}

bool NPartCommand::IsDone() const { return mDoneFlag.load(); }

void NPartCommand::SetOverride(bool override)
{
    mOverride = override;
    UpdateCanDo();
}

NPartCommand* NPartCommand::ExecuteWhenStopping()
{
    mExecuteWhenStopping = true;
    return this;
}

// ------------------------------------------------------------- power line

void NPartCommand::ConnectPowerLine(NBoolParam* line)
{
    NBoolParam* previous = mPowerLine.exchange(line);
    if (previous && previous != line)
        previous->RemoveObserver(this);
    if (line)
        line->AddObserver(this);
    Update();
}

bool NPartCommand::IsMainPowerLineOn() const
{
    const NBoolParam* line = mPowerLine.load();
    return line == nullptr || line->GetValue();
}

void NPartCommand::CheckMainPowerLine() const
{
    if (!IsMainPowerLineOn())
        throw NWException(NWStringID(mClassId, "ERR_PART_NOT_POWERED"));
}

// ------------------------------------------------------------------ stops

void NPartCommand::CheckIsNotRunning()
{
    if (IsRunning())
        throw NWException(NWStringID(mClassId, "ERR_RUNNING"));
}

void NPartCommand::CheckMachineStop()
{
    if (!mStopRequested)
        return;
    std::optional<NWException> cause;
    {
        std::lock_guard<std::mutex> lock(mErrorLock);
        cause = mStopCause;
    }
    if (cause) {
        NWException error(NWStringID(mClassId, "ERR_MACHINE_EXCEPTION"));
        error.AddChildException(*cause);
        throw error;
    }
    throw NCycleStopException();
}

void NPartCommand::Stop(const NWException* cause)
{
    BusyScope busy(*this);
    // Taken first: the waiting thread ends its run as soon as it sees the stop.
    const bool wasRunning = IsRunning();
    {
        std::lock_guard<std::mutex> lock(mErrorLock);
        if (cause)
            mStopCause = *cause;
        else
            mStopCause.reset();
    }
    mStopRequested = true;
    Update();
    if (wasRunning) {
        NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_DBG, "Stopping running command: %s.",
                  GetLogName().c_str());
        try {
            ExecuteStop();
        } catch (const NWException& e) {
            NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_DBG, "Error stopping running command: %s\n%s",
                      GetLogName().c_str(), e.ToString().c_str());
        } catch (...) {
            NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_DBG,
                      "System error while stopping running command: %s.", GetLogName().c_str());
        }
    }
    SetRunning(false);
    Signal();
}

void NPartCommand::ClearStopRequest()
{
    {
        std::lock_guard<std::mutex> lock(mErrorLock);
        mStopCause.reset();
    }
    mStopRequested = false;
    SetRunning(false);
    SetErrorSuppressed(false);
    Update();
}

void NPartCommand::Wait(unsigned ms)
{
    for (unsigned step = 0; step < ms / kPollMs; ++step) {
        std::unique_lock<std::mutex> lock(mWakeLock);
        mWake.wait_for(lock, std::chrono::milliseconds(kPollMs), [this] { return mStopRequested.load(); });
        lock.unlock();
        CheckMachineStop();
    }
}

// ----------------------------------------------------------------- the run

[[noreturn]] void NPartCommand::ThrowWrapped(const NWException& error, const NWStringID& key, const char* logFormat)
{
    SetRunning(false);
    NPartCommandDiagHelper::GetInstance()->SetLastActive(mPartUid);
    NWException wrapped(error, NWStringIdVar(key, GetErrorStringVar()));
    NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_ERR, logFormat, GetLogName().c_str(),
              wrapped.ToString().c_str());
    throw wrapped;
}

void NPartCommand::Do(bool wait)
{
    try {
        NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_USR2, "Start executing: %s", GetLogName().c_str());
        mStartTick = NThread::GetTickMs();
        CheckMachineStop();
        // A run whose end is already reached is over, even when the change
        // that ended it has not yet been told to this command.
        if (IsRunning())
            UpdateIsDone();
        CheckIsNotRunning();
        try {
            InitIfNeeded();
            if (!mOverride)
                CheckPrecondition();
        } catch (const NWException&) {
            // A stop that came meanwhile (the part was stopped under the
            // command) is what failed the start: the caller sees the stop.
            CheckMachineStop();
            throw;
        }
        // Judged on the part as it is now: the flag may lag behind a change
        // whose observers are still being told on another thread.
        UpdateIsDone();
        if (mAllowRedo || !IsDone() || mOverride) {
            SetRunning(true);
            // A stop that came while the command was being readied (its
            // initialisation and precondition can take a while) ends the run
            // here: the action must not start after the machine was stopped.
            CheckMachineStop();
            try {
                ExecuteCommand();
            } catch (const NWException&) {
                // A stop that came while the command was being started is
                // what made the start fail: the caller sees the stop.
                CheckMachineStop();
                throw;
            }
            if (wait)
                WaitIsDone();
        } else if (IsDone()) {
            NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_WRN, "Nothing to do for: %s", GetLogName().c_str());
        }
    } catch (const NCycleStopException& e) {
        SetRunning(false);
        NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_USR, "Stop requested during execution of: %s",
                  GetLogName().c_str());
        throw NCycleStopException(e);
    } catch (const NMachineInitException& e) {
        SetRunning(false);
        NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_USR, "Machine Init Exception during execution of: %s",
                  GetLogName().c_str());
        throw NMachineInitException(e);
    } catch (const NWException& e) {
        ThrowWrapped(e, GetDoError(), "Error while executing: %s with error\n%s");
    }
}

void NPartCommand::WaitIsDone()
{
    const uint64_t waitStart = NThread::GetTickMs();
    const uint32_t timeout = GetTimeoutValueMS();
    try {
        // The action has just changed the part: a done flag from before it is stale.
        UpdateIsDone();
        {
            std::unique_lock<std::mutex> lock(mWakeLock);
            for (;;) {
                const uint64_t elapsed = NThread::GetTickMs() - waitStart;
                if (elapsed >= timeout || mDoneFlag || mStopRequested || mErrorSuppressedFlag)
                    break;
                const uint64_t left = timeout - elapsed;
                mWake.wait_for(lock, std::chrono::milliseconds(left < kPollMs ? left : kPollMs));
            }
        }
        CheckMachineStop();
        try {
            // One check once the wait is over: a part found not done fails
            // the command now, whatever time it had left.
            CheckIsDone();
            PostExecution();
        } catch (const NWException&) {
            // A stop that came once the wait was over is what the caller sees.
            CheckMachineStop();
            throw;
        }
    } catch (const NCycleStopException& e) {
        SetRunning(false);
        NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_USR, "Stop requested while waiting for execution of: %s",
                  GetLogName().c_str());
        throw NCycleStopException(e);
    } catch (const NWException& e) {
        ThrowWrapped(e, GetTimeoutError(), "Error while waiting for executing of: %s with error\n%s");
    }
    SetRunning(false);
    const uint64_t now = NThread::GetTickMs();
    NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_USR2,
              "Finished waiting for execution of: %s after: %d  or %d mSec", GetLogName().c_str(),
              static_cast<int>(now - waitStart), static_cast<int>(now - mStartTick.load()));
    if (mErrorSuppressedFlag) {
        NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_USR2,
                  "Finished waiting for execution of: %s because it suprpressed an error!", GetLogName().c_str());
        throw GetStoredError();
    }
}

void NPartCommand::ExecuteCommandAndCatchException(NWException* collector)
{
    try {
        ExecuteCommand();
    } catch (const NWException& e) {
        std::printf("ExecuteCommandAndCatchException Caught \n");
        e.DebugPrint();
        if (collector)
            collector->AddChildException(e);
    }
}

// ------------------------------------------------------------------ names

std::string NPartCommand::GetParentPartName() const { return "NPart"; }

NWStringVar NPartCommand::GetErrorStringVar() const { return NWStringVar(); }

std::string NPartCommand::GetTranslatedName() const { return NWTranslator::GetTranslatedText(mNameId).Str(); }

std::string NPartCommand::GetLogName() const
{
    std::string name = NWTranslator::GetText(mNameId, NWTranslator::ENGLISH).Str();
    for (char& c : name)
        if (c == '\n' || c == '\r')
            c = ' ';
    return "<" + name + ">";
}
