#pragma once
// The holder the application shell creates once, right after the machine:
// the log model, a backup bound to the machine's serial number, a restore,
// and the maintenance warning level.

#include "machine/backup/NBackup.h"
#include "machine/backup/NRestore.h"
#include "machine/log/NLogModel.h"

#include "nutils/param/NIntParam.h"
#include "nutils/param/NObserver.h"
#include "nutils/param/NStringParam.h"

class NSystemOperations : public NUtils::NObserver {
public:
    // serialNumber: what the machine hands out as its serial number
    // (NMachine::GetSerialNumber), may be null.
    explicit NSystemOperations(NUtils::NStringParam* serialNumber);
    ~NSystemOperations() override = default;
    NSystemOperations(const NSystemOperations&) = delete;
    NSystemOperations& operator=(const NSystemOperations&) = delete;

    void UpdateObserver(NUtils::NObservable* source, void* argument) override;
    // Nothing is observed yet.
    void AddObservers() {}
    // Sets the level to 0, with notification.
    void UpdateWarningLevel();

    NUtils::NIntParam& GetMaintWarningLevel() { return mMaintWarningLevel; }
    NLogModel& GetLogModel() { return mLogModel; }
    NBackup& GetBackup() { return mBackup; }
    NRestore& GetRestore() { return mRestore; }

private:
    NUtils::NIntParam mMaintWarningLevel{0, true};
    NLogModel mLogModel;
    NBackup mBackup;
    NRestore mRestore;
};
