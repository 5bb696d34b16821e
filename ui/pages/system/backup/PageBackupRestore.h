#pragma once
// The backup and restore page ("backup"): backup archives of the working
// folder kept in "./backups/" and on a removable drive, with taking,
// deleting, copying between the two places and restoring one; and the
// export and import of the frame, drill and chemistry databases and of the
// job files between the working folder and the drive.
//
// A watcher polls the local folder and the drives once a period and asks
// the page, through its "Trigger" parameter, to refresh a list. Refreshes
// and commands come from the watcher and the HMI's threads: they are
// serialised by one lock, never held while the operator is asked.
//
// Files only ever move between the two known places: a file the page
// deletes, copies or restores must be one it lists, a copy is written under
// a temporary name and renamed once it is whole (an unreadable source leaves
// the destination as it was), and a restore is done only once the operator
// has agreed to the reboot that must follow it, so a "no" leaves the machine
// running as it was.

#include "nutils/param/NBoolParam.h"
#include "nutils/param/NDoubleParam.h"
#include "nutils/param/NIntParam.h"
#include "nutils/param/NStringParam.h"
#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"
#include "ui/pages/common/PageWidgets.h"
#include "ui/pages/system/NDriveWatcher.h"

#include "Pages_types.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class NDcsBinaryPz3DrillDB;
class NDcsChemistrieDatabase;
class NDcsDatabase;
class NDcsDrillDatabase;
class NDcsFrameDatabase;
class NHmiCycleLink;
class NMachine;
class NUxBool;
class NUxDouble;
class NUxString;

class PageBackupRestore_Language : public NUtils::NWLanguageDefinition {
public:
    PageBackupRestore_Language() : NWLanguageDefinition("Kv4", "PageBackupRestore") { LoadText(); }
    void DefineText() override;
};

class PageBackupRestore : public UxPage, public NUtils::NWLanguage, public NUtils::NObserver {
public:
    static constexpr const char* kPageId = "backup";
    // The command widget's value, which the application publishes once.
    UxString GetCommandValue() const;
    static constexpr const char* kPrefix = "amqp://pagebackuprestore";
    static constexpr const char* kBackupFolder = "./backups/";
    static constexpr int kListSize = 40;
    // Bigger binary drill databases are not read.
    static constexpr std::uintmax_t kMaxDrillDbBytes = 256u * 1024u * 1024u;

    struct Options {
        bool runWatcher = true;
        std::chrono::milliseconds watchPeriod{1000};
        // The mount paths of the removable drives (the block-device list when empty).
        std::function<std::vector<std::string>()> findDrives;
        NUtils::NStringParam* serialNumber = nullptr;
        NDcsFrameDatabase* frames = nullptr;
        NDcsDrillDatabase* drills = nullptr;
        NDcsChemistrieDatabase* chemistries = nullptr;
        // Stops the setup files before a restore replaces them (the setup system's shut-down when empty).
        std::function<void()> setupShutDown;
        // The pause of a backup after its archive is written.
        unsigned backupSettleMs = 1000;
    };

    PageBackupRestore(NMachine* machine, NHmiCycleLink* link);
    PageBackupRestore(const Options& options, NHmiCycleLink* link);
    ~PageBackupRestore() override;
    PageBackupRestore(const PageBackupRestore&) = delete;
    PageBackupRestore& operator=(const PageBackupRestore&) = delete;

    void UpdateObserver(NUtils::NObservable* observable, void* data) override;

    void UpdateLocalLists();
    void UpdateUSBLists();
    // One pass of the watcher (the thread runs one per period).
    void MonitorPass();

    void HandleCreateBackup(const std::string& value);
    void HandleDeleteBackup(const std::string& value);
    void HandleDeleteAllBackups(const std::string& value);
    void HandleTransferBackup(const std::string& value);
    void HandleRestoreBackup(const std::string& value);
    void HandleExport(const std::string& value);
    void HandleImport(const std::string& value);

    // Copies the files of the tree whose lower-cased name holds the pattern
    // ("*": all) to the same places under the destination, replacing files
    // there when overwrite is set. Progress in percent per folder. Nothing is
    // written outside `driveRoot` (empty: the destination itself) or through
    // a link below it.
    void ExportFolder(const std::string& local, const std::string& drive, const std::string& pattern, bool overwrite,
                      const std::string& driveRoot = "");
    void ImportFolder(const std::string& drive, const std::string& local, const std::string& pattern, bool overwrite);
    // Copies the top-level files of the source whose lower-cased path holds
    // the pattern into a subfolder per name (the name up to its first blank)
    // of the destination, or straight into it when flat, as lower-case names.
    // False when the source is no folder.
    bool CopyLooseFiles(const std::string& source, const std::string& destination, const std::string& pattern,
                        bool overwrite, bool flat);

    // Copies one file whole, under a temporary name renamed into place: a
    // source that cannot be read leaves the destination as it was. False
    // when nothing was written.
    static bool CopyFileWhole(const std::string& from, const std::string& to, bool overwrite);

    // Waits until the backups and reboot questions started so far have ended.
    void WaitForWorkers();

    NUtils::NUIStringParam& GetCommandParam() { return command; }
    NUtils::NUIListParam& GetLocalList() { return localBackups; }
    NUtils::NUIListParam& GetUsbList() { return usbBackups; }
    NUtils::NUIStringParam& GetLastBackupName() { return lastBackupName; }
    NUtils::NUIStringParam& GetLastRemoteBackupName() { return lastRemoteBackupName; }
    NUtils::NUIStringParam& GetMfrFilter() { return mfrFilter; }
    NUtils::NUIStringParam& GetModelFilter() { return modelFilter; }
    NUtils::NUIStringParam& GetEyeFilter() { return eyeFilter; }
    NUtils::NDoubleParam& GetProgress() { return progressValue; }
    NUtils::NBoolParam& GetProgressVisible() { return progressVisible; }
    NUtils::NIntParam& GetTrigger() { return trigger; }
    bool HasDrive() const { return haveRemoveableDrive.GetValue(); }
    // The importer of the latest binary drill import, or null.
    NDcsBinaryPz3DrillDB* GetDrillImporter();

    // One kind of lens data moved between the working folder and the drive.
    struct Kind;

private:
    void CreatePage();
    void CreateBackupOptions(UxPageDataTree& tree);
    void CreateKindOptions(UxPageDataTree& tree, const Kind& kind);
    void ApplyBackupOptionsToGroup(UxWidgetGroup& group, const std::string& prefix);
    void ApplyFilterOptionsToGroup(UxWidgetGroup& group, const std::string& prefix, bool filters);
    UxWidget ProgressBar() const;
    UxWidget Button(const std::string& prefix, const std::string& word, bool needsDrive) const;
    std::string GetRemoveableDriveLetter();
    // Refreshes a list from a folder's archives (the lock held).
    void FillList(NUtils::NUIListParam& list, const std::string& folder, NUtils::NUIStringParam& lastName,
                  const char* fsyncFailure);
    // The selected archive of a place, when it is one of the archives there now; else empty.
    std::string SelectedArchive(bool local, std::string* drive);
    void ImportDrillDatabase(const std::string& drive);
    void BackupThread(std::string target);
    void Start(std::function<void()> work);
    std::string Text(const char* key) { return GetTranslatedText(key).GetUTF8(); }

    NHmiCycleLink* link;
    Options options;

    std::mutex mWork; // refreshes and commands, one at a time
    std::atomic<bool> backupRunning{false};
    // What the watcher counted last (its thread only).
    std::size_t lastDriveArchiveCount = 0;
    std::size_t lastLocalCount = 0;

    NUtils::NUIListParam localBackups;
    NUtils::NUIListParam usbBackups;
    NUtils::NUIStringParam mfrFilter;
    NUtils::NUIStringParam modelFilter;
    NUtils::NUIStringParam eyeFilter;
    NUtils::NUIStringParam command;
    NUtils::NUIStringParam lastBackupName;
    NUtils::NUIStringParam lastRemoteBackupName;
    NUtils::NBoolParam haveRemoveableDrive;
    NUtils::NBoolParam doesntHaveRemoveableDrive;
    NUtils::NIntParam trigger{0, true};
    NUtils::NStringParam progressText;
    NUtils::NDoubleParam progressValue{true};
    NUtils::NBoolParam progressVisible;

    std::mutex mImportersMutex;
    std::vector<std::unique_ptr<NDcsBinaryPz3DrillDB>> mImporters;

    // The bindings go before the parameters they are bound to.
    std::unique_ptr<NUxString> commandWidget;
    std::unique_ptr<NUxBool> haveDriveWidget;
    std::unique_ptr<NUxBool> noDriveWidget;
    std::unique_ptr<NUxString> progressTextWidget;
    std::unique_ptr<NUxDouble> progressValueWidget;
    std::unique_ptr<NUxBool> progressVisibleWidget;
    NPage::NWidgetSet mWidgets;

    // Backups and reboot questions; joined when the page goes.
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex mWorkersMutex;
    std::list<Worker> mWorkers;
    // Started last, joined first.
    NDriveWatcher watcher;
};
