/*
 * Keeps a copy of the daemon's reported state under a lock and decides whether the last request
 * has been answered. Two counters carry that decision: a request is open while mAnsweredSeq
 * differs from mRequestSeq. Request raises the second, and a state coming in through
 * UpdateObserver, or through StateArrived after a lost daemon, sets the first equal to it and
 * wakes a waiting Request. The daemon watch adds the verdict on whether the daemon can be heard at
 * all, which overrides the counters in IsAnswered and CheckAnswered.
 */
#include "machine/io/common/NIoPartLink.h"

#include "data/DataValue.h"
#include "nutils/thread/NThread.h"

#include <algorithm>
#include <chrono>

using NUtils::NWException;
using NUtils::NWStringID;

void NIoPart_Language::DefineText()
{
    SetText("IO_DAEMON_GONE", "The I/O daemon is not running.");
    SetText("IO_DAEMON_NO_ANSWER", "The I/O daemon has not answered the request yet.");
}

NIoPartLink::NIoPartLink(NUtils::NStringParam& currentState, NUtils::NStringParam& requestedState)
    : mCurrent(currentState),
      mRequested(requestedState),
      mState(currentState.GetValue()),
      mTexts(NIoPart_Language().GetClassID())
{
    mCurrent.AddObserver(this);
}

void NIoPartLink::StartUnanswered()
{
    std::lock_guard<std::mutex> lock(mLock);
    mState = mCurrent.GetValue();
    mLastRequest.clear();
    // One behind is enough to differ: with mRequestSeq at 1 this gives 0, so IsAnswered stays
    // false until a state comes in. Any state then copies the request counter and closes the gap.
    mAnsweredSeq = mRequestSeq.load() - 1;
}

NIoPartLink::~NIoPartLink()
{
    if (NIoDaemonWatch* watch = mWatch.exchange(nullptr))
        watch->Detach(this);
    mWatchObserver.reset();
    mCurrent.RemoveObserver(this);
}

void NIoPartLink::DropDaemonWatch()
{
    // The observer hangs on a flag obtained from the watch, so it is released before the pointer
    // is forgotten.
    mWatchObserver.reset();
    mWatch = nullptr;
}

void NIoPartLink::UpdateObserver(NUtils::NObservable* source, void*)
{
    if (source != static_cast<NUtils::NObservable*>(&mCurrent))
        return;
    // Runs on the thread that wrote the state, so reading it here is safe.
    std::string overruled;
    {
        std::lock_guard<std::mutex> lock(mLock);
        const std::string now = mCurrent.GetValue();
        // Compared before mState is overwritten, because the test needs the state the part stood
        // at. Example: "ON" was requested and answered, mState is "ON", and the off state "OFF"
        // arrives: overruled becomes "ON". If "OFF" itself was the last request, or a request is
        // still open, nothing is reported.
        if (!mDaemonOffState.empty() && now == mDaemonOffState && !mLastRequest.empty() &&
            mLastRequest != mDaemonOffState && mState == mLastRequest && mAnsweredSeq.load() == mRequestSeq.load())
            overruled = mLastRequest;
        mState = now;
        mStateOfLostDaemon = false;
        mAnsweredSeq = mRequestSeq.load();
    }
    mAnswered.notify_all();
    // Called with mLock released, so that the watch may read this link's state from within the
    // call without blocking on a mutex that is not recursive.
    if (!overruled.empty())
        if (NIoDaemonWatch* watch = mWatch.load())
            watch->SwitchedOffUnasked(mPartName, overruled, mDaemonOffState);
}

void NIoPartLink::SetStateValue(NIoDataString* value)
{
    if (value)
        value->SetOnArrival([this](const DataReceipt& receipt) { StateArrived(receipt); });
}

void NIoPartLink::StateArrived(const DataReceipt& receipt)
{
    // What the broker kept may be a daemon's that went: neither a sign of
    // life nor an answer.
    if (receipt.mRetained)
        return;
    if (NIoDaemonWatch* watch = mWatch.load())
        watch->Heard(true);
    {
        std::lock_guard<std::mutex> lock(mLock);
        // With no lost daemon the counters stay as they are here, and only UpdateObserver answers
        // a request.
        if (!mStateOfLostDaemon)
            return;
        mState = mCurrent.GetValue();
        mStateOfLostDaemon = false;
        mAnsweredSeq = mRequestSeq.load();
    }
    mAnswered.notify_all();
}

void NIoPartLink::DaemonLost()
{
    std::lock_guard<std::mutex> lock(mLock);
    mStateOfLostDaemon = true;
}

void NIoPartLink::SetDaemonWatch(NIoDaemonWatch* watch, std::function<void()> onChange)
{
    if (NIoDaemonWatch* previous = mWatch.exchange(nullptr))
        previous->Detach(this);
    mWatchObserver.reset();
    mWatch = watch;
    if (watch)
        watch->Attach(this);
    if (watch && onChange) {
        mWatchObserver = std::make_unique<NIoWatcher>(std::move(onChange));
        mWatchObserver->Watch(watch->GetGoneFlag());
    }
}

std::string NIoPartLink::GetState() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mState;
}

bool NIoPartLink::IsState(const std::string& state) const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mState == state;
}

void NIoPartLink::PublishSettings(const std::vector<DataValue*>& settings) const
{
    // The wait polls every 5 ms until no setting has a local change left. After SETTINGS_WAIT_MS
    // it returns just the same, without telling the caller; an empty list returns at once.
    for (DataValue* value : settings)
        value->ForceUpdate();
    const uint64_t start = NThread::GetTickMs();
    while (NThread::GetTickMs() - start < SETTINGS_WAIT_MS) {
        if (std::none_of(settings.begin(), settings.end(), [](DataValue* v) { return v->HasChangedLocally(); }))
            return;
        NThread::Sleep(5);
    }
}

void NIoPartLink::Request(const std::string& state, bool stopping)
{
    {
        std::unique_lock<std::mutex> lock(mLock);
        // wait_for gives up mLock while it sleeps, which lets UpdateObserver record the answer.
        // After ANSWER_WAIT_MS the request goes on unanswered.
        if (!stopping && !IsDaemonGone())
            mAnswered.wait_for(lock, std::chrono::milliseconds(ANSWER_WAIT_MS),
                               [this] { return mAnsweredSeq.load() == mRequestSeq.load(); });
        // Already answered, and asking again for the same or for where the
        // daemon stands: it will not speak again, and needs not.
        const bool pending = mAnsweredSeq.load() != mRequestSeq.load();
        // Example: both counters are 4 and state and last request are "OFF". Requesting "ON" makes
        // it 5 against 4, open until a state arrives. Asking for "ON" again after that answer
        // leaves 5 against 5, answered at once.
        if (pending || mStateOfLostDaemon || (state != mLastRequest && state != mState))
            ++mRequestSeq;
        mLastRequest = state;
    }
    // Sent only after the counter was raised: an answer that came before the increment would be
    // credited to the earlier request, and this one would stay open.
    mRequested.SetValue(state);
    if (NIoDataString* value = mRequestValue.load())
        value->ForceUpdate();
}

bool NIoPartLink::IsDaemonGone() const
{
    const NIoDaemonWatch* watch = mWatch.load();
    return watch != nullptr && watch->IsGone();
}

bool NIoPartLink::IsAnswered() const { return !IsDaemonGone() && mAnsweredSeq.load() == mRequestSeq.load(); }

void NIoPartLink::CheckAnswered(const NUtils::NWLanguage& texts, const char* key) const
{
    // Tested first, since a request may also be open while the daemon is gone, and that is the
    // more telling reason.
    if (IsDaemonGone()) {
        NWException error(texts.GetStringID(key));
        error.AddChildException(NWException(NWStringID(mTexts, "IO_DAEMON_GONE")));
        throw error;
    }
    if (mAnsweredSeq.load() != mRequestSeq.load()) {
        NWException error(texts.GetStringID(key));
        error.AddChildException(NWException(NWStringID(mTexts, "IO_DAEMON_NO_ANSWER")));
        throw error;
    }
}
