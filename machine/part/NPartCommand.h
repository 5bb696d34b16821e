#pragma once
// The base of every command of every machine part, and the one template that
// runs them: check that the machine is not stopping and the command is not
// running, bring the part into shape, check the precondition, execute, then
// wait until the done test passes, a stop arrives, an asynchronous error is
// reported or the time-out runs out. Every failure leaves as an
// NUtils::NWException keyed by the command's own texts, with the cause below
// it; the cycle's stop and machine-init exceptions pass unwrapped.
//
// Threads: Do and the wait run on the caller's thread (cycle or scheduler);
// Stop comes from whichever thread stops the machine; Update runs on the
// thread that changed an observed parameter (the MQTT link, the simulator,
// the parts update thread). Update is serialised per command, the flags are
// atomics, and the wait wakes as soon as the done flag, a stop or a
// suppressed error is set.

#include "nutils/param/NBoolParam.h"
#include "nutils/param/NObservable.h"
#include "nutils/text/NWException.h"
#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

class NPartCommand_Language : public NUtils::NWLanguageDefinition {
public:
    NPartCommand_Language() : NWLanguageDefinition("Kv4", "NPartCommand") { LoadText(); }
    void DefineText() override;
};

// The part whose command failed last, for the diagnostics page.
class NPartCommandDiagHelper : public NUtils::NObservable {
public:
    static NPartCommandDiagHelper* GetInstance();

    // Stores the UID; the observers are told when it differs from the last one.
    void SetLastActive(const std::string& partUid);
    std::string GetLastActivePart() const;

private:
    NPartCommandDiagHelper() = default;

    mutable std::mutex mLock;            // mLastActive
    std::recursive_mutex mNotifyLock;    // one notification at a time
    std::string mLastActive;
};

class NPartCommand : public NUtils::NObserver {
public:
    // logSource is the part's UID: it names the log source (the two linear
    // axes log under their machine-side names) and is reported to the
    // diagnostics helper when the command fails.
    NPartCommand(const NUtils::NWStringID& name, const std::string& logSource);
    NPartCommand(const NPartCommand&) = delete;
    NPartCommand& operator=(const NPartCommand&) = delete;
    ~NPartCommand() override;

    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

    virtual void Do(bool wait);
    virtual void WaitIsDone();
    virtual void CheckIsNotRunning();
    virtual void CheckMachineStop();
    // Starts the action; nothing is checked and nothing waited for.
    virtual void ExecuteCommand() = 0;
    virtual bool IsDone() const;
    virtual void InitIfNeeded() = 0;
    virtual void PostExecution() = 0;
    // Returns when the action is complete; throws an NWException otherwise.
    virtual void CheckIsDone() = 0;
    virtual void CheckPrecondition() = 0;
    virtual uint32_t GetTimeoutValueMS() = 0;
    virtual void ExecuteStop() = 0;
    virtual std::string GetParentPartName() const;
    virtual NUtils::NWStringVar GetErrorStringVar() const;
    virtual NUtils::NWStringID GetDoError() = 0;
    virtual NUtils::NWStringID GetTimeoutError() = 0;

    void Update();
    void UpdateIsDone();
    void UpdateCanDo();

    bool CanDo() const { return mCanDoFlag.load(); }
    bool IsRunning() const { return mRunningFlag.load(); }
    bool IsOverride() const { return mOverride.load(); }
    bool IsStopRequested() const { return mStopRequested.load(); }
    bool ShouldBeExecutedWhenStopping() const { return mExecuteWhenStopping.load(); }
    bool IsErrorSuppressed() const { return mErrorSuppressedFlag.load(); }

    void SetOverride(bool override);
    void AllowRedo(bool allow) { mAllowRedo = allow; }
    void DisablePowerLineCheck() { mPowerLineCheck = false; }
    NPartCommand* ExecuteWhenStopping();

    void ConnectPowerLine(NUtils::NBoolParam* line);
    // Lets go of every value the command observes outside itself (overrides
    // add their own and call this one, last) and returns once no other
    // thread is inside the command's update code; notifications that come
    // later are ignored. The part calls it before deleting the command: an
    // update still running while the command's own destructor runs, or
    // after, would use what that destructor took away and reach only the
    // base's pure functions.
    virtual void StopObserving();
    bool IsMainPowerLineOn() const;
    void CheckMainPowerLine() const;

    // The cause is copied; null asks for a plain stop.
    void Stop(const NUtils::NWException* cause);
    void ClearStopRequest();

    // Sleeps in 100 ms steps (ms / 100 of them), checking for a stop after each.
    void Wait(unsigned ms);
    // ExecuteCommand alone; a keyed failure is printed and added to the collector.
    void ExecuteCommandAndCatchException(NUtils::NWException* collector);

    const NUtils::NWStringID& GetName() const { return mNameId; }
    std::string GetTranslatedName() const;
    std::string GetLogSrc() const { return mLogSrc.GetName(); }
    // "<" English name, line breaks as blanks, ">".
    std::string GetLogName() const;
    const std::string& GetPartUID() const { return mPartUid; }
    NUtils::NWException GetStoredError() const;

    NUtils::NBoolParam& GetCanDoParam() { return mCanDo; }
    NUtils::NBoolParam& GetDoneParam() { return mDone; }
    NUtils::NBoolParam& GetRunningParam() { return mRunning; }
    NUtils::NBoolParam& GetDisabledParam() { return mDisabled; }

    // The log name of a part UID (the two linear axes log under the names of
    // the machine's own axis letters).
    static std::string LogSourceNameOf(const std::string& partUid, bool forCommand);

protected:
    // For a done test that met an asynchronous failure: stores it, marks the
    // error suppressed (the wait ends and rethrows it unwrapped).
    void SuppressError(const NUtils::NWException& error);

    NUtils::NWClassID mClassId;
    NLogSource mLogSrc;

private:
    void SetRunning(bool running);
    void SetDone(bool done);
    void SetCanDo(bool canDo);
    void SetErrorSuppressed(bool suppressed);
    // Wakes a waiting Do.
    void Signal();
    // Marks a thread inside the command's update code for its whole length:
    // a Do woken by an update returns, and its caller may destroy the command,
    // before the updating thread has let go of it; the destructor waits until
    // no thread is left inside.
    class BusyScope {
    public:
        // Sequentially consistent with the closing flag (StopObserving).
        explicit BusyScope(NPartCommand& command) : mCommand(command) { mCommand.mBusy.fetch_add(1); }
        // The last touch of the command.
        ~BusyScope() { mCommand.mBusy.fetch_sub(1, std::memory_order_release); }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        NPartCommand& mCommand;
    };
    // Holds the update lock; once the outermost scope has let go of it, the
    // running flag's parameter is told of a change (see SetRunning).
    class UpdateScope {
    public:
        explicit UpdateScope(NPartCommand& command);
        ~UpdateScope();
        UpdateScope(const UpdateScope&) = delete;
        UpdateScope& operator=(const UpdateScope&) = delete;

    private:
        BusyScope mBusy;
        NPartCommand& mCommand;
    };
    void AnnounceRunning();
    // Returns once no thread is inside the command's update code.
    void WaitUntilLeft() const;
    [[noreturn]] void ThrowWrapped(const NUtils::NWException& error, const NUtils::NWStringID& key,
                                   const char* logFormat);

    std::atomic<bool> mAllowRedo{false};
    std::atomic<bool> mOverride{false};
    std::atomic<bool> mStopRequested{false};
    std::atomic<bool> mPowerLineCheck{true};
    std::atomic<bool> mExecuteWhenStopping{false};
    std::atomic<uint64_t> mStartTick{0};
    NUtils::NWStringID mNameId;
    std::string mPartUid;

    NUtils::NBoolParam mCanDo{false};
    NUtils::NBoolParam mDone{false};
    NUtils::NBoolParam mErrorSuppressed{false};
    NUtils::NBoolParam mRunning{false};
    NUtils::NBoolParam mDisabled{false};
    // Mirrors of the flags above for readers on other threads.
    std::atomic<bool> mCanDoFlag{false};
    std::atomic<bool> mDoneFlag{false};
    std::atomic<bool> mErrorSuppressedFlag{false};
    std::atomic<bool> mRunningFlag{false};

    std::atomic<NUtils::NBoolParam*> mPowerLine{nullptr};

    mutable std::mutex mErrorLock;       // mStopCause, mStoredError
    std::optional<NUtils::NWException> mStopCause;
    NUtils::NWException mStoredError;

    // Serialises the recomputation of the flags (and the notifications of
    // all but the running flag, which come once it is let go).
    std::recursive_mutex mUpdateLock;
    int mUpdateDepth = 0;  // scopes the lock's holder has open
    std::atomic<bool> mRunningToAnnounce{false};

    std::mutex mWakeLock;
    std::condition_variable mWake;
    std::atomic<int> mBusy{0};  // threads inside the update code (BusyScope)
    std::atomic<bool> mClosed{false}; // StopObserving has run: notifications are ignored
};
