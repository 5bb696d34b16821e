#pragma once
// Version-2 setup files and their registry.
//
// A file is the root stored group ("root", index 0) of a values file and an
// optional factory-defaults file, both laid out as
//
//     <?xml version="1.0"?>
//     <root> ...stored tree... </root>
//     <crc>checksum G of the root element</crc>
//
// Saving never loses the previous file: the document goes to name + ".tmp",
// which is flushed, read back and checked, and then renamed over the values
// file; changed flags are cleared (and the save logged) only after that, so a
// failed save is retried by the next autosave pass. A ".tmp" that reads
// correctly at load time is the newest complete save: it wins and replaces the
// values file. A values file that exists but cannot be read is set aside
// (renamed to name + ".<time>.bad") and the defaults are kept.

#include "nutils/setup/NDynamicSetupGroup.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NSemaphore.h"
#include "nutils/thread/NThread.h"
#include "nutils/text/NWLanguage.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class NDynamicSetupFile_Language : public NUtils::NWLanguageDefinition {
public:
    NDynamicSetupFile_Language() : NWLanguageDefinition("NUtils", "NDynamicSetupFile") { LoadText(); }
    void DefineText() override;
};

class NDynamicSetupFile : public NDynamicSetupGroup, private NUtils::NWLanguage {
public:
    NDynamicSetupFile(const std::string& fileName, const std::string& defaultFileName = "");
    ~NDynamicSetupFile() override;

    std::string getFileName() const;
    void SetFileName(const std::string& fileName);
    void SetDefaultFile(const std::string& defaultFileName);
    bool IsDefaultFileSet() const;

    // Defaults, then the ".tmp" or the values file; never throws.
    void Load();
    void LoadDefaults();
    // Reads and checks one file into the tree; throws ERR_OPEN, ERR_DATA or ERR_CRC.
    void LoadFile(const std::string& path, bool defaults);
    void TryToLoadDefaultXml();
    bool TryToLoadTmpFile();
    void TryToLoadXmlFile();

    bool AreDefaultsLoaded() const { return mDefaultsLoaded.load(); }
    bool AreValuesLoaded() const { return mValuesLoaded.load(); }
    bool IsLoaded() const;

    // Writes the file (all of it, or only when a value changed). False when
    // the write failed; the changed flags then stay set.
    bool Save(bool changedOnly);
    void DumpMemToFile(const std::string& path);

    // The document Save would write, with its checksum; the changed flags stay
    // set and the values written are recorded in exported.
    std::string BuildDocument(NDynamicSetupExported* exported);

private:
    static std::string CleanName(const std::string& fileName);

    std::string mFileName;
    std::string mDefaultFileName;
    std::atomic<bool> mDefaultsLoaded{false};
    std::atomic<bool> mValuesLoaded{false};
    NLogSource mLogSource{"NSetupFile"};
    // One load or save of this file at a time (owners and the autosave thread).
    std::mutex mFileMutex;
};

class NDynamicSetupSystem : private NThread {
public:
    ~NDynamicSetupSystem() override;

    // The single registry, created on first use with its thread not yet running.
    static NDynamicSetupSystem* GetSetup();
    static void Destroy();

    static void Add(NDynamicSetupFile* file);
    static void Remove(NDynamicSetupFile* file);
    static void EnableAutoSave();
    static void DisableAutoSave();
    static bool AreDefaultsFilesLoaded();
    static bool AreSetupFilesLoaded();

    // Save (changed only) of every registered file in order.
    void Save(bool changedOnly);
    void Execute() override;

private:
    NDynamicSetupSystem();

    static NDynamicSetupSystem* mSetupSys;
    static std::mutex& InstanceMutex();

    std::vector<NDynamicSetupFile*> mFiles;
    std::atomic<bool> mAutoSaveEnabled{true};
    std::atomic<bool> mStopRequested{false};
    std::atomic<bool> mRunning{false};
    std::atomic<bool> mResumed{false};
    NUtils::NSemaphore mLock{"SetupSystemV2", 1, 1};
};

namespace NUtils {
using ::NDynamicSetupFile;
using ::NDynamicSetupSystem;
} // namespace NUtils
