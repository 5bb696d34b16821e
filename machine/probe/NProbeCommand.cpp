/*
 * Looks up a probe command's error texts by key when they are asked for, and keeps a list of the
 * observables the command has joined so that it can leave them again.
 */
#include "machine/probe/NProbeCommand.h"

#include "machine/probe/NProbe.h"

NProbeCommand::NProbeCommand(NProbe* probe, const char* nameKey, const char* parentName, const char* doError,
                             const char* timeoutError, uint32_t timeoutMs)
    : NPartCommand(probe->GetStringID(nameKey), NProbe::UID),
      mProbe(probe),
      mParentName(parentName),
      mDoError(doError),
      mTimeoutError(timeoutError),
      mTimeoutMs(timeoutMs)
{
}

NProbeCommand::~NProbeCommand()
{
    NProbeCommand::StopObserving();
}

void NProbeCommand::StopObserving()
{
    for (NUtils::NObservable* observable : mObserved)
        observable->RemoveObserver(this);
    // Emptied so that the destructor, running after an earlier StopObserving, finds nothing left
    // to remove.
    mObserved.clear();
    NPartCommand::StopObserving();
}

NUtils::NWStringID NProbeCommand::GetDoError() { return mProbe->GetStringID(mDoError); }

NUtils::NWStringID NProbeCommand::GetTimeoutError() { return mProbe->GetStringID(mTimeoutError); }

void NProbeCommand::Observe(NUtils::NObservable& observable)
{
    observable.AddObserver(this);
    // Not owned: the observable has to live until this command is gone or has stopped observing.
    mObserved.push_back(&observable);
}

void NProbeCommand::Raise(const char* key) const { throw NUtils::NWException(mProbe->GetStringID(key)); }
