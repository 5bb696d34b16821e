#pragma once
// The common body of the probe's commands: their names and error keys come
// from the probe's texts, they report under the probe's UID, and the hooks
// a command does not need do nothing. A command stops observing what it
// watches when it goes.

#include "machine/part/NPartCommand.h"

#include <cstdint>
#include <string>
#include <vector>

class NProbe;

class NProbeCommand : public NPartCommand {
public:
    NProbeCommand(NProbe* probe, const char* nameKey, const char* parentName, const char* doError,
                  const char* timeoutError, uint32_t timeoutMs);
    ~NProbeCommand() override;
    void StopObserving() override;

    void InitIfNeeded() override {}
    void PostExecution() override {}
    void CheckPrecondition() override {}
    void ExecuteStop() override {}
    uint32_t GetTimeoutValueMS() override { return mTimeoutMs; }
    std::string GetParentPartName() const override { return mParentName; }
    NUtils::NWStringVar GetErrorStringVar() const override { return NUtils::NWStringVar(); }
    NUtils::NWStringID GetDoError() override;
    NUtils::NWStringID GetTimeoutError() override;

protected:
    // Re-evaluates the command whenever the observable changes.
    void Observe(NUtils::NObservable& observable);
    [[noreturn]] void Raise(const char* key) const;

    NProbe* mProbe;

private:
    std::string mParentName;
    const char* mDoError;
    const char* mTimeoutError;
    uint32_t mTimeoutMs;
    std::vector<NUtils::NObservable*> mObserved;
};
