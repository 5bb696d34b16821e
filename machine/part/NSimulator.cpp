#include "machine/part/NSimulator.h"

#include "nutils/text/NWException.h"

#include <algorithm>
#include <chrono>
#include <exception>

using NUtils::NSemaphoreGuard;

namespace {
constexpr uint64_t kIdleMs = 100;
} // namespace

// ------------------------------------------------------------ the command

NSimulatorCommand::NSimulatorCommand(uint32_t requestedMs, std::string id)
    : mStartTick(NThread::GetTickMs()), mDuration(requestedMs / 10u + 10u), mId(std::move(id))
{
}

NSimulatorCommand::~NSimulatorCommand() = default;

bool NSimulatorCommand::Targets(const NUtils::NParam*) const { return false; }

NSimulatorCommand* NSimulatorCommand::Cancel()
{
    mCancel = true;
    return this;
}

void NSimulatorCommand::DecreaseDurationTime(double divisor)
{
    if (!(divisor > 0.0))
        return;
    mDuration = static_cast<uint64_t>(static_cast<double>(mDuration.load()) / divisor);
}

NSimulatorCommand_SET_VALUE::NSimulatorCommand_SET_VALUE(NUtils::NBoolParam* target, bool value,
                                                         uint32_t requestedMs, std::string id)
    : NSimulatorCommand(requestedMs, std::move(id)), mBoolTarget(target), mBoolValue(value)
{
}

NSimulatorCommand_SET_VALUE::NSimulatorCommand_SET_VALUE(NUtils::NDoubleParam* target, double value,
                                                         uint32_t requestedMs, std::string id)
    : NSimulatorCommand(requestedMs, std::move(id)), mDoubleTarget(target), mDoubleValue(value)
{
}

NSimulatorCommand_SET_VALUE::NSimulatorCommand_SET_VALUE(NUtils::NIntParam* target, int32_t value,
                                                         uint32_t requestedMs, std::string id)
    : NSimulatorCommand(requestedMs, std::move(id)), mIntTarget(target), mIntValue(value)
{
}

NSimulatorCommand_SET_VALUE::NSimulatorCommand_SET_VALUE(NUtils::NStringParam* target, std::string value,
                                                         uint32_t requestedMs, std::string id)
    : NSimulatorCommand(requestedMs, std::move(id)), mStringTarget(target), mStringValue(std::move(value))
{
}

NSimulatorCommand_SET_VALUE::~NSimulatorCommand_SET_VALUE() = default;

void NSimulatorCommand_SET_VALUE::Execute()
{
    if (mBoolTarget)
        mBoolTarget->SetValue(mBoolValue, false, nullptr, true, true);
    if (mDoubleTarget)
        mDoubleTarget->SetValue(mDoubleValue, false, nullptr, true, true);
    if (mIntTarget)
        mIntTarget->SetValue(mIntValue, false, nullptr, true);
    if (mStringTarget)
        mStringTarget->SetValue(mStringValue);
}

bool NSimulatorCommand_SET_VALUE::Targets(const NUtils::NParam* param) const
{
    return param != nullptr && (param == mBoolTarget || param == mDoubleTarget || param == mIntTarget ||
                                param == mStringTarget);
}

// ------------------------------------------------------------- the thread

NSimulator::NSimulator(NSimulatorHost* host) : NThread(this, LOW, "Simulator"), mHost(host) {}

NSimulator::~NSimulator() { Stop(); }

void NSimulator::Stop()
{
    mStop = true;
    {
        std::lock_guard<std::mutex> lock(mWakeLock);
    }
    mWake.notify_all();
    if (mStarted)
        WaitForEnd();
}

void NSimulator::Schedule(NSimulatorCommand* command)
{
    if (!command)
        return;
    std::unique_ptr<NSimulatorCommand> owned(command);
    if (mStop)
        return;
    if (!mStarted.exchange(true))
        Resume();
    {
        NSemaphoreGuard guard(mListLock);
        if (mHost && mHost->InSimulationMode())
            owned->DecreaseDurationTime(100.0);
        mList.push_back(std::move(owned));
    }
    {
        std::lock_guard<std::mutex> lock(mWakeLock);
    }
    mWake.notify_all();
}

void NSimulator::Cancel(const std::string& id)
{
    NSemaphoreGuard guard(mListLock);
    for (auto& command : mList)
        if (command->IsId(id))
            command->Cancel();
}

void NSimulator::CancelTarget(const NUtils::NParam* param)
{
    {
        NSemaphoreGuard guard(mListLock);
        for (auto& command : mList)
            if (command->Targets(param))
                command->Cancel();
    }
    // A command already taken from the list finishes before the owner goes.
    std::lock_guard<std::recursive_mutex> wait(mExecuteLock);
}

size_t NSimulator::GetPendingCount() const
{
    NSemaphoreGuard guard(mListLock);
    return mList.size();
}

NSimulatorCommand* NSimulator::FindNext(uint64_t& waitMs)
{
    waitMs = kIdleMs;
    const uint64_t now = NThread::GetTickMs();
    NSemaphoreGuard guard(mListLock);
    // A cancelled command is dropped, even once due: its part no longer wants it.
    // Of the commands that are due, the earliest runs first, so that changes
    // due in one pass (a late pass, a short scaled time) still happen in the
    // order a real part would show them. All are judged at the pass's one
    // tick: a tick read anew for each command may pass during the pass and
    // find a command due while an earlier one of the same due tick was not,
    // which ran a move's target before its last step (the axis ended short).
    NSimulatorCommand* earliest = nullptr;
    for (auto& command : mList) {
        if (command->NeedToCancel())
            return command.get();
        const uint64_t due = command->GetDueTick();
        if (command->NeedToExecute(now)) {
            if (!earliest || due < earliest->GetDueTick())
                earliest = command.get();
            continue;
        }
        waitMs = std::min<uint64_t>(waitMs, due > now ? due - now : 1);
    }
    return earliest;
}

void NSimulator::Remove(NSimulatorCommand* command)
{
    NSemaphoreGuard guard(mListLock);
    mList.remove_if([command](const std::unique_ptr<NSimulatorCommand>& c) { return c.get() == command; });
}

void NSimulator::Execute()
{
    if (mHost) {
        try {
            mHost->InitCommunication();
        } catch (...) {
            // The simulated parts need no drive; a missing link is no reason to stop.
        }
    }
    while (!mStop) {
        uint64_t waitMs = kIdleMs;
        NSimulatorCommand* next = FindNext(waitMs);
        if (!next) {
            std::unique_lock<std::mutex> lock(mWakeLock);
            mWake.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return mStop.load(); });
            continue;
        }
        {
            std::lock_guard<std::recursive_mutex> executing(mExecuteLock);
            if (!next->NeedToCancel()) {
                try {
                    next->Execute();
                } catch (const NUtils::NWException& e) {
                    NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Simulated command %s failed: %s",
                              next->GetId().c_str(), e.ToString().c_str());
                } catch (const std::exception& e) {
                    NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Simulated command %s failed: %s",
                              next->GetId().c_str(), e.what());
                } catch (...) {
                    NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Simulated command %s failed.",
                              next->GetId().c_str());
                }
            }
        }
        Remove(next);
    }
}
