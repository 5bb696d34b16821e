#pragma once
// Keeps the main spindle and the auxiliary spindle (the drill) from being in
// use at the same time. Selecting tests and sets under one lock, so two
// threads never select both; observers are told on the selecting thread.

#include "nutils/param/NObservable.h"
#include "nutils/text/NWLanguage.h"

#include <atomic>
#include <mutex>

class NSpindleSelector_Language : public NUtils::NWLanguageDefinition {
public:
    NSpindleSelector_Language() : NWLanguageDefinition("Kv4", "NSpindleSelector") { LoadText(); }
    void DefineText() override;
};

class NSpindleSelector : public NUtils::NObservable, public NUtils::NWLanguage {
public:
    NSpindleSelector();
    ~NSpindleSelector() override = default;
    NSpindleSelector(const NSpindleSelector&) = delete;
    NSpindleSelector& operator=(const NSpindleSelector&) = delete;

    // AUX_SPINDLE_IN_USE while the auxiliary spindle is selected.
    void SelectSpindle();
    // SPINDLE_IN_USE while the main spindle is selected.
    void SelectAuxSpindle();
    void UnSelectSpindle();
    void UnSelectAuxSpindle();
    bool IsSpindleSelected() const { return mSpindle.load(); }
    bool IsAuxSpindleSelected() const { return mAuxSpindle.load(); }
    void CheckCanUseSpindle() const;
    void CheckCanUseAuxSpindle() const;

private:
    void Tell();

    std::mutex mLock;   // "NSpindleSelector": the test and set of a selection
    std::mutex mNotify; // one notification at a time
    std::atomic<bool> mSpindle{false};
    std::atomic<bool> mAuxSpindle{false};
};
