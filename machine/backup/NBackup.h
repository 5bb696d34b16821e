#pragma once
// Backups of the working folder: zip archives of the setup files, logs and
// temporary job data in backups/, named after the machine's serial number and
// the local date and time, taken once a day at start-up, after every error
// that reaches the cycle and on demand from the backup page. After each
// backup the archives in backups/ are limited: besides the newest, at most two
// from the current day, and at most 19 in all.
//
// Only backup archives ("Kv4_*.zip", "SystemBackup*.zip") count for and are
// deleted by the limits; other files in backups/ are left alone. The
// password file is never put in an archive. A second archive within the same
// second gets "_1", "_2"... before ".zip" instead of failing.

#include "nutils/param/NDoubleParam.h"
#include "nutils/param/NIntParam.h"
#include "nutils/param/NStringParam.h"
#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NSystemTime.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class NBackup_Language : public NUtils::NWLanguageDefinition {
public:
    NBackup_Language() : NWLanguageDefinition("Kv4", "NBackup") { LoadText(); }
    void DefineText() override;
};

class NBackup {
public:
    // What Execute puts in an archive.
    enum FLAGS : unsigned {
        SYSTEM_FILES = 1,
        JOB_FILES = 2,
        FRAME_FILES = 4,
        STANDARD = 255,          // what every caller passes
        WHOLE_FOLDER = 0xffff,   // every file under the working folder, as "SystemBackup.zip"
    };
    static constexpr const char* kBackupFolder = "backups";
    static constexpr unsigned kMaxArchives = 19;
    static constexpr int kSameDayArchives = 2;
    // Local time now (NSystemTime::GetCurrentTimes on the machine).
    using Clock = std::function<NSystemTime()>;

    // serialNumber: the machine's serial-number parameter, may be null. Creates temp/ when missing.
    explicit NBackup(NUtils::NStringParam* serialNumber, Clock clock = {});
    NBackup(const NBackup&) = delete;
    NBackup& operator=(const NBackup&) = delete;

    // One backup into archiveFolder (ending with "/"); workingFolder is the
    // folder of a whole-folder backup. Then limits the archives of backups/.
    // Throws NWException when the archive cannot be created or written.
    void Execute(unsigned flags, const std::string& archiveFolder, const std::string& workingFolder,
                 NUtils::NDoubleParam* progress);
    // A backup into backups/ when the newest archive is more than a day old; then the limits.
    void TakeDailyBackup();
    // Age of the newest archive in days, at most 30; 999 without any archive.
    double DaysSinceLastBackup();
    void LimitNumOfBackups();
    // Keeps, besides the newest archive, keep archives of the current day.
    void LimitDailyBackups(int keep);
    // The youngest archive in backups/ (the first in path order among equals)
    // with its age in seconds; an empty path when there is none.
    std::pair<std::string, int64_t> GetNewestBackup();

    void AddSystemFiles();
    void AddJobFiles() {}
    void AddFrameFiles() {}
    void AddDrillFiles() {}
    void AddChemistrieFiles() {}
    // The files directly in the folder whose path contains the filter ("*": all).
    void AddFolder(const std::string& folder, const std::string& filter);
    // The folder's files, then each sub-folder in the same way.
    void AddSubFolder(const std::string& folder);
    void AddEntireKv4Folder(const std::string& folder);
    void AddFile(const std::string& path);
    // Writes the archive of the listed files. Throws NWException when the
    // archive cannot be created, or when listed files left no archive.
    void CreateZipFile(const std::string& path, NUtils::NDoubleParam* progress);
    void ClearFileList();

    std::string GetLastFileName() const { return mLastFileName; }
    const std::vector<std::string>& GetFileList() const { return mFileList; }
    NUtils::NIntParam& GetNumFilesZipped() { return mNumFilesZipped; }
    NUtils::NIntParam& GetNumFilesToZip() { return mNumFilesToZip; }
    // The pause after an archive is written (1000 ms).
    void SetSettleTimeMs(unsigned ms) { mSettleTimeMs = ms; }

    // Whether the file is one of the archives this class writes.
    static bool IsBackupArchive(const std::string& path);

private:
    struct Archive {
        std::string mPath;
        int64_t mAge;
    };
    // The archives of backups/ in ascending path order.
    std::vector<Archive> Archives();
    std::string ArchivePath(unsigned flags, const std::string& archiveFolder, const NSystemTime& now) const;
    void AddTree(const std::string& folder, unsigned depth);
    bool Delete(const std::string& path);

    NUtils::NStringParam* mSerialNumber;
    std::vector<std::string> mFileList;
    NUtils::NIntParam mNumFilesZipped{0, true};
    NUtils::NIntParam mNumFilesToZip{0, true};
    std::string mLastFileName;
    Clock mClock;
    unsigned mSettleTimeMs = 1000;
    NUtils::NWLanguage mTexts;
};
