#include "plc/src/system/kv4/logic/ApplicationWatch.h"

#include "plc/src/system/SysLog.h"

#include <syslog.h>

#include <algorithm>

const std::string ApplicationWatch::STATE_WATCHING = "WATCHING";
const std::string ApplicationWatch::STATE_APPLICATION_GONE = "APPLICATION_GONE";

ApplicationWatch::ApplicationWatch() : LogicStateMachine("applicationWatch"), mApplicationState(APPLICATION_STATE, "") {
    // The application's topic: heard, never published by the daemon.
    mApplicationState.SetNotMaster();
    mApplicationState.ListenToRemoteChanges(true);
    mApplicationGroup.AddValue(mApplicationState);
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

void ApplicationWatch::ExecuteLogicUpdate() {
    if (IsRequestedStateIs(STATE_STOP)) {
        SetCurrentState(STATE_STOP);
        return;
    }
    const bool gone = mApplicationState.Get() == DISCONNECTED;
    if (gone != mGone) {
        mGone = gone;
        if (gone) {
            SysLog::Write(LOG_WARNING, "The edger application is gone: outputs to their safe off state, requests "
                                       "refused until it is back");
            ReportErrorMessage("The edger application is gone: outputs switched off");
        } else {
            SysLog::Write(LOG_NOTICE, "The edger application is back: requests are taken again");
            ClearErrors();
        }
    }
    SetCurrentState(mGone ? STATE_APPLICATION_GONE : STATE_WATCHING);
    if (mGone)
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
