#pragma once
// The process-wide registry of version-1 setup files.
//
// Owners register parameters at setup addresses ("probe.xml:/",
// "machine.xml:/hardware/") or whole parameter groups as files of their own;
// the registry reads them from and writes them to XML files below one setup
// folder, and its autosave thread "NSetupSystem" writes every changed file
// every few seconds once EnableAutoSave is called.
//
// A registered file that exists but cannot be parsed is never overwritten:
// loading reports it in the log and renames it to name + ".<time>.bad", so
// the next save starts a fresh file beside the damaged one. Writes go through
// a flushed and checked ".tmp" renamed over the file (see NSetupFile.h).
//
// The lock "SetupSemaphore" serialises loading, saving and registration.

#include "nutils/thread/NLog.h"
#include "nutils/param/NParamGroup.h"
#include "nutils/thread/NSemaphore.h"
#include "nutils/setup/NSetupAddress.h"
#include "nutils/setup/NSetupFile.h"
#include "nutils/thread/NThread.h"

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NSetupSystem : private NThread {
public:
    ~NSetupSystem() override;

    static NSetupSystem* GetSetup();
    static void SetPath(const std::string& path);
    static std::string GetPath();

    NSetupFile* FindFile(const std::string& name);
    NSetupFile* CreateFile(const std::string& name);
    NSetupFile* GetFile(const std::string& name);
    // The group at the address in the file, created with every missing group on the way.
    NSetupGroup* GetGroup(NSetupFile* file, const std::string& address);

    static void Add(const std::string& address, NUtils::NParam* param);
    // Each parameter of the group (not its sub-groups) at the address followed by the group's name.
    static void Add(const std::string& address, NUtils::NParamGroup* group);
    static void AddParamGroup(const std::string& address, NUtils::NParamGroup* group, bool whole);
    static void Remove(const std::string& address, NUtils::NParam* param);
    static void RemoveGroup(NSetupFile* file, const std::string& address);
    static void RemoveParamGroup(const std::string& name);

    // What reading the address's file found (a damaged file is set aside).
    static NSetupReadResult Load(const std::string& address);
    static void LoadParamGroup(const std::string& name);
    // Every file (changed only: every changed file; else, with an address, only its file).
    static void Save(bool changedOnly, const std::string& address = "");
    static void SaveParamGroups();
    // Writes the file of the address now, whole; false when no such file is
    // registered or the write failed.
    static bool SaveFile(const std::string& address);
    // Writes the registered file (or whole group) that holds the parameter
    // now, whole (without the system-wide flush). Nothing when no registered file holds it; else whether the
    // write succeeded, with the reason of a failure in why.
    static std::optional<bool> SaveFileOf(const NUtils::NParam* param, std::string* why = nullptr);
    // Every changed file now, version 1 (files and whole groups) and version 2
    // alike, as the autosave threads would (a failed write keeps its changed
    // flags). For the moments the application ends or the computer goes down.
    static void SaveEverything();

    static void EnableAutoSave(unsigned seconds);
    static bool IsStopped();
    static void ShutDown();
    void CleanUpGroup(NSetupFile* file, NSetupGroup* group, const std::string& address);

    void Execute() override;

private:
    NSetupSystem();

    NSetupFile* FindFileLocked(const std::string& name) const;
    NSetupFile* GetFileLocked(const std::string& name);
    NSetupGroup* GetGroupLocked(NSetupFile* file, const NSetupAddress& address);
    void AddLocked(const std::string& address, NUtils::NParam* param);
    void AddParamGroupLocked(const std::string& address, NUtils::NParamGroup* group, bool whole);
    void RemoveGroupLocked(NSetupFile* file, const NSetupAddress& address);
    void SaveLocked(bool changedOnly, const std::string& address);
    void SaveParamGroupsNow();
    void CleanUp(NSetupFile* file, NSetupGroup* parent, NSetupGroup* group);
    // Sets a damaged file aside after a read found it so.
    void SetAsideIfDamaged(NSetupReadResult result, const std::string& path);
    static std::string KeyOf(const std::string& name);

    static NSetupSystem mSetupSys;

    std::string mPath;
    std::vector<std::unique_ptr<NSetupFile>> mFiles;
    std::atomic<unsigned> mAutoSavePeriod{0};
    std::atomic<bool> mStopRequested{false};
    std::atomic<bool> mStopped{false};
    std::atomic<bool> mResumed{false};
    NUtils::NSemaphore mLock{"SetupSemaphore", 1, 1};
    std::map<std::string, NUtils::NParamGroup*> mWholeGroups;
    NLogSource mLogSource{"NSetupSystem"};
};

namespace NUtils {
using ::NSetupSystem;
} // namespace NUtils
