#pragma once
// Restores a backup archive into the working folder. By default the usage
// counters and the tool store stay as they are; the page that asks for a
// restore then restarts the machine.
//
// Nothing of an archive lands outside the working folder: entries whose
// names are absolute, hold "..", a backslash or control characters, and
// entries that are links or devices, make the whole restore fail before
// anything is written (counter and tool-store entries left out by the flags
// are not looked at). The chosen entries are first unpacked into a staging
// folder (".restore" in the working folder); only when all of them unpacked
// whole are they moved into place. Every failure is raised as an
// NWException: a missing, unreadable or empty archive changes nothing.

#include "nutils/param/NIntParam.h"
#include "nutils/param/NStringParam.h"
#include "nutils/text/NWLanguage.h"

#include <functional>
#include <string>
#include <vector>

class NRestore_Language : public NUtils::NWLanguageDefinition {
public:
    NRestore_Language() : NWLanguageDefinition("Kv4", "NRestore") { LoadText(); }
    void DefineText() override;
};

class NRestore {
public:
    static constexpr const char* kStagingFolder = ".restore";
    // Entries an archive may hold; a larger one is refused unread.
    static constexpr long kMaxEntries = 100000;
    // What stops the version-1 setup system before the files are replaced
    // (NSetupSystem::ShutDown on the machine).
    using SetupShutDown = std::function<void()>;

    explicit NRestore(SetupShutDown shutDown = {});
    NRestore(const NRestore&) = delete;
    NRestore& operator=(const NRestore&) = delete;

    // Restores the entries of the archive that belong to the flags (see
    // ShouldRestore); counter files only with counters, tool-store files only
    // with toolStore, which also empties setup/toolstore/ first when the
    // archive brings a tool store (else the tool store stays). With flags
    // 0xffff the folder the archive was taken from (folder) is cut from the
    // front of the entry names. Returns the archive's close status.
    int RestoreBackup(unsigned flags, const std::string& archive, const std::string& folder, bool counters,
                      bool toolStore);
    // Whether an entry belongs to the flags: bit 1 "setup" and "logs", bit 2
    // "jobs", bit 4 "frames" (the top folder of the name), or every entry
    // with 0xffff; ".csv" files never.
    static bool ShouldRestore(unsigned flags, const std::string& name);

    NUtils::NIntParam& GetTotalRestoreFiles() { return mTotalRestoreFiles; }
    NUtils::NIntParam& GetNumFilesRestored() { return mNumFilesRestored; }
    NUtils::NStringParam& GetFileProcessed() { return mFileProcessed; }

private:
    enum class Action { SKIP, PROCESS, EXTRACT };
    struct Entry {
        std::string mName;
        Action mAction = Action::SKIP;
        std::string mTarget; // relative to the working folder
    };

    std::vector<Entry> Plan(unsigned flags, const std::string& archive, const std::string& folder, bool counters,
                            bool toolStore) const;
    int Stage(const std::string& archive, const std::vector<Entry>& entries) const;
    [[noreturn]] void Fail(const char* key, const NUtils::NWStringVar& vars) const;

    NUtils::NIntParam mTotalRestoreFiles{0, true};
    NUtils::NIntParam mNumFilesRestored{0, true};
    NUtils::NStringParam mFileProcessed;
    SetupShutDown mShutDown;
    NUtils::NWLanguage mTexts;
};
