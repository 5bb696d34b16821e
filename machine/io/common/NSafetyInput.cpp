#include "machine/io/common/NSafetyInput.h"

#include "machine/io/common/NIoDaemonWatch.h"

NSafetyInput::NSafetyInput(const std::string& name, NUtils::NBoolParam* param, bool unsafe)
    : NIoDataBoolean(name, param), mUnsafe(unsafe)
{
    SetFailSafe(unsafe);
}

NSafetyInput::~NSafetyInput()
{
    if (NIoDaemonWatch* watch = mWatch.exchange(nullptr))
        watch->Detach(this);
}

void NSafetyInput::SetDaemonWatch(NIoDaemonWatch* watch)
{
    if (NIoDaemonWatch* previous = mWatch.exchange(nullptr))
        previous->Detach(this);
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        // What arrived before has no time on this watch's clock.
        mLastReadingMs.reset();
        mStale = false;
    }
    mWatch = watch;
    if (watch) {
        watch->Attach(this);
        CheckReading(watch->NowMs());
    } else {
        Apply();
    }
}

void NSafetyInput::DropDaemonWatch()
{
    mWatch = nullptr;
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        mStale = true;
    }
    Apply();
}

void NSafetyInput::SetDaemonGone(bool gone)
{
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        mGone = gone;
    }
    Apply();
}

void NSafetyInput::CheckReading(uint64_t nowMs)
{
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        const bool stale = !mLastReadingMs || (nowMs > *mLastReadingMs &&
                                               nowMs - *mLastReadingMs >= NIoDaemonWatch::STALE_AFTER_MS);
        changed = stale != mStale;
        mStale = stale;
    }
    if (changed)
        Apply();
}

bool NSafetyInput::DeserializeFromRemote(const std::string& text)
{
    if (NIoDaemonWatch* watch = mWatch.load()) {
        const uint64_t now = watch->NowMs();
        std::lock_guard<std::mutex> lock(mStateLock);
        mLastReadingMs = now;
        mStale = false;
    }
    const bool taken = NIoDataBoolean::DeserializeFromRemote(text);
    // The parameter was written outside any lock: it ends as the input stands.
    Apply();
    return taken;
}

bool NSafetyInput::IsStale() const
{
    std::lock_guard<std::mutex> lock(mStateLock);
    return mStale;
}

std::optional<uint64_t> NSafetyInput::LastReadingMs() const
{
    std::lock_guard<std::mutex> lock(mStateLock);
    return mLastReadingMs;
}

bool NSafetyInput::Unsafe() const
{
    std::lock_guard<std::mutex> lock(mStateLock);
    return mGone || mStale;
}

void NSafetyInput::Apply()
{
    NUtils::NBoolParam* param = GetParam();
    for (;;) {
        const bool unsafe = Unsafe();
        if (unsafe) {
            Hold(mUnsafe);
        } else {
            Release();
            // A write of an older reading may have landed after the latest.
            if (param && param->GetValue() != Peek())
                NIoDataDetail::Write(*param, Peek());
        }
        if (Unsafe() == unsafe && (!param || param->GetValue() == (unsafe ? mUnsafe : Peek())))
            return;
    }
}
