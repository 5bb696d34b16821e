#pragma once
// The simulator thread. Simulated parts have no hardware to wait for: their
// commands schedule simulated commands here, each due after a duration and
// then setting one part parameter (a position reached, a switch closed), as
// the hardware's feedback would. The waiting part command sees that change
// through its observers. A simulated stop cancels its part's pending
// completions by id.
//
// Durations: a requested time t waits t / 10 + 10 ms; when the whole machine
// simulates, that is divided by a further 100, so a simulated machine answers
// at the next pass.

#include "nutils/param/NBoolParam.h"
#include "nutils/param/NDoubleParam.h"
#include "nutils/param/NIntParam.h"
#include "nutils/param/NStringParam.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NSemaphore.h"
#include "nutils/thread/NThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

// What the simulator needs of the machine's hardware interface.
class NSimulatorHost {
public:
    virtual ~NSimulatorHost() = default;
    // Whether the whole machine runs in simulation.
    virtual bool InSimulationMode() const = 0;
    // Lets the calling thread use the drives (opens its channel); may throw.
    virtual void InitCommunication() {}
};

class NSimulatorCommand {
public:
    NSimulatorCommand(uint32_t requestedMs, std::string id);
    NSimulatorCommand(const NSimulatorCommand&) = delete;
    NSimulatorCommand& operator=(const NSimulatorCommand&) = delete;
    virtual ~NSimulatorCommand();
    virtual void Execute() = 0;
    // Whether executing the command writes this parameter.
    virtual bool Targets(const NUtils::NParam* param) const;

    std::string GetId() const { return mId; }
    bool IsId(const std::string& id) const { return mId == id; }
    // Due at the given tick: start tick + duration is strictly less than it.
    bool NeedToExecute(uint64_t tick) const { return GetDueTick() <= tick; }
    // The first tick at which the command is due.
    uint64_t GetDueTick() const { return mStartTick + mDuration.load() + 1; }
    NSimulatorCommand* Cancel();
    bool NeedToCancel() const { return mCancel.load(); }
    // duration := duration / divisor, truncated.
    void DecreaseDurationTime(double divisor);
    uint64_t GetDuration() const { return mDuration.load(); }

private:
    uint64_t mStartTick;
    std::atomic<uint64_t> mDuration;
    std::string mId;
    std::atomic<bool> mCancel{false};
};

// Sets one parameter to one value when it runs.
class NSimulatorCommand_SET_VALUE : public NSimulatorCommand {
public:
    NSimulatorCommand_SET_VALUE(NUtils::NBoolParam* target, bool value, uint32_t requestedMs, std::string id);
    NSimulatorCommand_SET_VALUE(NUtils::NDoubleParam* target, double value, uint32_t requestedMs, std::string id);
    NSimulatorCommand_SET_VALUE(NUtils::NIntParam* target, int32_t value, uint32_t requestedMs, std::string id);
    NSimulatorCommand_SET_VALUE(NUtils::NStringParam* target, std::string value, uint32_t requestedMs,
                                std::string id);
    ~NSimulatorCommand_SET_VALUE() override;
    void Execute() override;
    bool Targets(const NUtils::NParam* param) const override;

private:
    NUtils::NDoubleParam* mDoubleTarget = nullptr;
    NUtils::NBoolParam* mBoolTarget = nullptr;
    NUtils::NIntParam* mIntTarget = nullptr;
    NUtils::NStringParam* mStringTarget = nullptr;
    bool mBoolValue = false;
    double mDoubleValue = 0.0;
    int32_t mIntValue = 0;
    std::string mStringValue;
};

class NSimulator : public NThread {
public:
    // The host may be null (never in simulation mode, no drive access).
    explicit NSimulator(NSimulatorHost* host);
    ~NSimulator() override;

    // Takes ownership; the first call starts the thread.
    void Schedule(NSimulatorCommand* command);
    // Marks every pending command with this id cancelled; the thread drops them.
    void Cancel(const std::string& id);
    // Drops every pending command that writes the parameter and waits for one
    // that is running now: for owners of parameters that go away.
    void CancelTarget(const NUtils::NParam* param);
    size_t GetPendingCount() const;
    bool IsStarted() const { return mStarted.load(); }
    // Ends the thread once the command running now (if any) has run; the
    // pending ones and those scheduled later never run. For a machine that
    // shuts down: no simulated change may reach a watcher that is going.
    void Stop();

    void Execute() override;

private:
    // The first pending command that is cancelled or due, or none; with the
    // time to wait until the earliest one is due.
    NSimulatorCommand* FindNext(uint64_t& waitMs);
    void Remove(NSimulatorCommand* command);

    std::list<std::unique_ptr<NSimulatorCommand>> mList;
    NUtils::NSemaphore mListLock{"SimulatorListLock", 1, 1};
    std::atomic<bool> mStop{false};
    std::atomic<bool> mStarted{false};
    NSimulatorHost* mHost;
    // Held while a command executes (CancelTarget waits for it).
    std::recursive_mutex mExecuteLock;
    std::mutex mWakeLock;
    std::condition_variable mWake;
    NLogSource mLogSrc{"Simulator"};
};
