#include "plc/src/system/kv4/logic/ApplicationWatch.h"

#include "plc/src/system/SysLog.h"

#include <syslog.h>

#include <algorithm>

const std::string ApplicationWatch::STATE_WATCHING = "WATCHING";
const std::string ApplicationWatch::STATE_APPLICATION_GONE = "APPLICATION_GONE";

ApplicationWatch::ApplicationWatch(Clock aClock)
    : LogicStateMachine("applicationWatch"), mApplicationState(mArrivals, APPLICATION_STATE, std::string()),
      mHeartbeat(mArrivals, APPLICATION_HEARTBEAT, std::int32_t{0}),
      mClock(std::move(aClock)) {
    // The application's topics: heard, never published by the daemon.
    for (DataValue* value : {static_cast<DataValue*>(&mApplicationState), static_cast<DataValue*>(&mHeartbeat)}) {
        value->SetNotMaster();
        value->ListenToRemoteChanges(true);
        // Handed over by the link ahead of every other value: a sign of
        // life never waits behind the owner of a request.
        value->SetTimeCritical(true);
        mApplicationGroup.AddValue(value);
    }
    AddAllowedRequestedState(STATE_STOP);
    // Only the daemon itself asks the watch for anything (its stop).
    mRequestedState.ListenToRemoteChanges(false);
}

ApplicationWatch::~ApplicationWatch() = default;

void ApplicationWatch::Watch(StateMachine* aMachine, const std::string& aOffState, std::vector<std::string> aAlsoSafe) {
    if (!aMachine) return;
    aAlsoSafe.push_back(aOffState);
    // The daemon's own stop always goes through.
    aAlsoSafe.push_back(STATE_STOP);
    mWatched.push_back(Watched{aMachine, aOffState, std::move(aAlsoSafe)});
}

ApplicationWatch::Reason ApplicationWatch::Evaluate(std::chrono::steady_clock::time_point aNow) {
    const bool linkUp = !mLinkUp || mLinkUp();
    // What arrived since the last pass (reading a value clears its news),
    // read at one moment with the order in which it arrived.
    bool stateHeard = false;
    bool beatHeard = false;
    std::string state;
    bool beatSinceState = false;
    {
        std::lock_guard<std::mutex> lock(mArrivals.mLock);
        stateHeard = mApplicationState.HasChangeRemotely();
        state = mApplicationState.Get();
        beatHeard = mHeartbeat.HasChangeRemotely();
        if (beatHeard) mLastBeat = mHeartbeat.Get();
        beatSinceState = mHeartbeat.GetArrival() > mApplicationState.GetArrival();
    }
    // Signs of life: the application seen connected (also a retained state
    // handed over on subscription, and each new connection), and each
    // heartbeat. Its silence is timed from the first of them on.
    if ((stateHeard && state == CONNECTED) || beatHeard) {
        mLastSign = aNow;
        mTimed = true;
    }
    if ((stateHeard && !state.empty()) || beatHeard) mHeard = true;

    if (!linkUp) {
        if (mLinkWasUp && mHeard) mAwaitingWord = true;
        mLinkWasUp = false;
        return mAwaitingWord ? Reason::LinkLost : Reason::None;
    }
    if (!mLinkWasUp) {
        // Back on the broker: the silence is timed from now.
        mLinkWasUp = true;
        mLastSign = aNow;
    }
    if (mAwaitingWord) {
        if (!stateHeard && !beatHeard) return Reason::LinkLost;
        mAwaitingWord = false;
    }
    // A will that the broker published late (after the application had
    // connected again) is belied by the application's heartbeat after it; a
    // heartbeat before its goodbye was its last.
    if (state == DISCONNECTED && !beatSinceState) return Reason::Disconnected;
    if (mTimed && aNow - mLastSign > std::chrono::milliseconds(HEARTBEAT_TIMEOUT_MS)) return Reason::Silent;
    return Reason::None;
}

std::optional<ApplicationWatch::SilenceTiming> ApplicationWatch::GetLastSilence() const {
    std::lock_guard<std::mutex> lock(mSilenceLock);
    return mLastSilence;
}

void ApplicationWatch::Report(Reason aReason) {
    switch (aReason) {
    case Reason::None:
        SysLog::Write(LOG_NOTICE, "The edger application is back: requests are taken again");
        ClearErrors();
        return;
    case Reason::Disconnected:
        SysLog::Write(LOG_WARNING, "The edger application is gone: outputs to their safe off state, requests "
                                   "refused until it is back");
        ReportErrorMessage("The edger application is gone: outputs switched off");
        return;
    case Reason::Silent:
        SysLog::Write(LOG_WARNING, "No heartbeat from the edger application for %d ms: outputs to their safe off "
                                   "state, requests refused until it is back",
                      HEARTBEAT_TIMEOUT_MS);
        ReportErrorMessage("No heartbeat from the edger application: outputs switched off");
        return;
    case Reason::LinkLost:
        SysLog::Write(LOG_WARNING, "The link to the broker is lost: outputs to their safe off state, requests "
                                   "refused until the edger application is heard again");
        ReportErrorMessage("The link to the broker is lost: outputs switched off");
        return;
    }
}

void ApplicationWatch::LogLastSign(std::chrono::steady_clock::time_point aNow) {
    if (!mTimed) return;
    using std::chrono::duration_cast;
    using std::chrono::microseconds;
    using std::chrono::nanoseconds;
    // On the watch's own clock, for whoever has to tell afterwards how soon
    // the application was taken for gone, and after which of its heartbeats.
    SysLog::Write(LOG_INFO,
                  "Last sign of life of the edger application %lld us before this pass, last pass that found it "
                  "there %lld us after it; last heartbeat heard: %lld; this pass at %lld ns on the monotonic clock",
                  static_cast<long long>(duration_cast<microseconds>(aNow - mLastSign).count()),
                  static_cast<long long>(duration_cast<microseconds>(mLastPass - mLastSign).count()),
                  static_cast<long long>(mLastBeat),
                  static_cast<long long>(duration_cast<nanoseconds>(aNow.time_since_epoch()).count()));
}

void ApplicationWatch::ExecuteLogicUpdate() {
    if (IsRequestedStateIs(STATE_STOP)) {
        SetCurrentState(STATE_STOP);
        return;
    }
    const auto now = mClock();
    const Reason gone = Evaluate(now);
    if (gone != mGone) {
        mGone = gone;
        // Said first, then shown: whoever sees the application gone, or the
        // new silence's times, finds the reason already reported.
        Report(gone);
        if (gone == Reason::Disconnected || gone == Reason::Silent) LogLastSign(now);
        mGoneFlag = gone != Reason::None;
        if (gone == Reason::Silent) {
            std::lock_guard<std::mutex> lock(mSilenceLock);
            mLastSilence = SilenceTiming{mLastSign, mLastPass, now};
        }
    }
    if (mGone == Reason::None) mLastPass = now;
    SetCurrentState(mGone != Reason::None ? STATE_APPLICATION_GONE : STATE_WATCHING);
    if (mGone != Reason::None)
        for (Watched& watched : mWatched) KeepOff(watched);
}

void ApplicationWatch::KeepOff(Watched& aWatched) {
    const std::string requested = aWatched.mMachine->GetRequestedState();
    if (std::find(aWatched.mSafe.begin(), aWatched.mSafe.end(), requested) != aWatched.mSafe.end()) return;
    // "READY" is the daemon's own start; anything else came from outside.
    if (requested != STATE_READY)
        SysLog::Write(LOG_WARNING, "Request %s of %s refused: the edger application is gone", requested.c_str(),
                      aWatched.mMachine->GetStateMachineName().c_str());
    aWatched.mMachine->SetRequestedState(aWatched.mOffState);
}
