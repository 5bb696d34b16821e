#include "machine/axis/NSpindleSelector.h"

#include "nutils/text/NWException.h"

void NSpindleSelector_Language::DefineText()
{
    SetText("SPINDLE_IN_USE", "Main spindle in use. Can't use the auxiliary spindle.");
    SetText("AUX_SPINDLE_IN_USE", "Auxiliary spindle in use. Can't use the main spindle.");
}

NSpindleSelector::NSpindleSelector() : NWLanguage(NSpindleSelector_Language().GetClassID()) {}

void NSpindleSelector::Tell()
{
    std::lock_guard<std::mutex> lock(mNotify);
    SetChanged(true, nullptr);
    NotifyObservers();
}

void NSpindleSelector::SelectSpindle()
{
    if (mSpindle)
        return;
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mAuxSpindle)
            throw NUtils::NWException(GetStringID("AUX_SPINDLE_IN_USE"));
        mSpindle = true;
    }
    Tell();
}

void NSpindleSelector::SelectAuxSpindle()
{
    if (mAuxSpindle)
        return;
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mSpindle)
            throw NUtils::NWException(GetStringID("SPINDLE_IN_USE"));
        mAuxSpindle = true;
    }
    Tell();
}

void NSpindleSelector::UnSelectSpindle()
{
    mSpindle = false;
    Tell();
}

void NSpindleSelector::UnSelectAuxSpindle()
{
    mAuxSpindle = false;
    Tell();
}

void NSpindleSelector::CheckCanUseSpindle() const
{
    if (mAuxSpindle)
        throw NUtils::NWException(GetStringID("AUX_SPINDLE_IN_USE"));
}

void NSpindleSelector::CheckCanUseAuxSpindle() const
{
    if (mSpindle)
        throw NUtils::NWException(GetStringID("SPINDLE_IN_USE"));
}
