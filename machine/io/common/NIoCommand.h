#pragma once
// The common body of the I/O parts' commands: the texts and error keys come
// from the part's own table, the hooks a command does not need do nothing.

#include "machine/part/NPartCommand.h"
#include "nutils/param/NBoolParam.h"
#include "nutils/param/NObservable.h"
#include "nutils/text/NWLanguage.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class NIoCommand : public NPartCommand {
public:
    NIoCommand(const NUtils::NWLanguage& texts, const char* nameKey, const std::string& uid, std::string parentName,
               const char* doError, const char* timeoutError);

    void InitIfNeeded() override {}
    void PostExecution() override {}
    void CheckPrecondition() override {}
    void ExecuteStop() override {}
    std::string GetParentPartName() const override { return mParentName; }
    NUtils::NWStringID GetDoError() override { return Key(mDoError); }
    NUtils::NWStringID GetTimeoutError() override { return Key(mTimeoutError); }

protected:
    NUtils::NWStringID Key(const char* key) const { return mTexts.GetStringID(key); }
    [[noreturn]] void Raise(const char* key) const;
    // Re-evaluates the command whenever the parameter changes.
    void Observe(NUtils::NObservable& observable) { observable.AddObserver(this); }

    const NUtils::NWLanguage& mTexts;

private:
    std::string mParentName;
    const char* mDoError;
    const char* mTimeoutError;
};

// Sets several flags before any of their observers hears of it, so that a
// command woken by one flag sees the others already in their new state.
struct NIoFlagChange {
    NUtils::NBoolParam* flag;
    bool value;
};
void SetFlagsTogether(std::initializer_list<NIoFlagChange> changes);
// The two halves of it, for a caller that sets the flags under a lock of its
// own and tells their observers once it has let go of it: an observer may
// stop or clear the whole machine, which takes seconds, and nothing else
// that needs the lock (the link's delivery, the parts' update) may wait for
// that behind it.
std::vector<NUtils::NBoolParam*> SetFlagsQuietly(std::initializer_list<NIoFlagChange> changes);
void TellFlags(const std::vector<NUtils::NBoolParam*>& flags);

// Calls a function on every notification of what it watches; stops
// watching when it goes (what it watches must outlive it).
class NIoWatcher : public NUtils::NObserver {
public:
    explicit NIoWatcher(std::function<void()> onChange) : mOnChange(std::move(onChange)) {}
    NIoWatcher(const NIoWatcher&) = delete;
    NIoWatcher& operator=(const NIoWatcher&) = delete;
    ~NIoWatcher() override
    {
        for (NUtils::NObservable* observable : mWatched)
            observable->RemoveObserver(this);
    }
    void Watch(NUtils::NObservable& observable)
    {
        observable.AddObserver(this);
        mWatched.push_back(&observable);
    }
    void UpdateObserver(NUtils::NObservable*, void*) override
    {
        if (mOnChange)
            mOnChange();
    }

private:
    std::function<void()> mOnChange;
    std::vector<NUtils::NObservable*> mWatched;
};
