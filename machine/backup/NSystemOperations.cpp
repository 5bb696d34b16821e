/*
 * Publishes maintenance level 0 at construction and again on each observer update.
 */
#include "machine/backup/NSystemOperations.h"

NSystemOperations::NSystemOperations(NUtils::NStringParam* serialNumber) : mBackup(serialNumber)
{
    mMaintWarningLevel.Init(0, 0, 2, "MaintWarningLevel");
    AddObservers();
    UpdateWarningLevel();
}

void NSystemOperations::UpdateObserver(NUtils::NObservable*, void*)
{
    UpdateWarningLevel();
}

void NSystemOperations::UpdateWarningLevel()
{
    mMaintWarningLevel.SetValue(0);
    // Marked as changed by hand, so observers are told although the value stays 0.
    mMaintWarningLevel.SetChanged(true, nullptr);
    mMaintWarningLevel.NotifyObservers();
}
