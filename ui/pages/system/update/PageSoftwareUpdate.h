#pragma once
// The software-update page ("update"): installs another version of the edger
// application's package, either one the machine's package sources offer
// ("Online" tab) or the packages of a zip archive on a removable drive ("USB"
// tab), and then asks the operator to confirm a reboot.
//
// Every command is an argument vector run through the process's command
// runner. A version reaches the install command only when it is one the
// package list offered and reads as a Debian version; an archive only when
// it lies in the drive's top folder, and its packages only when the archive
// matches the SHA-256 digest shipped beside it ("<archive>.sha256", as
// sha256sum writes it). An install counts as done only when apt ended with
// status 0 (and, online, the asked version is then the installed one); a
// failed install shows apt's output and offers no reboot.
//
// Refreshes and installs come from the HMI's threads and from the drive
// watcher: they are serialised by one lock, which is never held while the
// operator is asked.

#include "nutils/param/NBoolParam.h"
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
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class NHmiCycleLink;
class NMachine;
class NUxString;

// One line of "apt list -a": name/suite version architecture [status].
struct AptPackage {
    AptPackage() = default;
    explicit AptPackage(const std::string& line);

    std::string name;
    std::string suite;
    std::string version;
    std::string architecture;
};

class PageSoftwareUpdate_Language : public NUtils::NWLanguageDefinition {
public:
    PageSoftwareUpdate_Language() : NWLanguageDefinition("Kv4", "PageSoftwareUpdate") { LoadText(); }
    void DefineText() override;
};

class PageSoftwareUpdate : public UxPage, public NUtils::NWLanguage, public NUtils::NObserver {
public:
    static constexpr const char* kPageId = "update";
    // The command widget's value, which the application publishes once.
    UxString GetCommandValue() const;
    static constexpr const char* kPrefix = "amqp://pageSoftwareUpdate";
    static constexpr const char* kPackage = "arvex-app";
    // The application's own version, shown as "Current Version" and the
    // reference of the new-only filter.
    static constexpr const char* kAppVersion = "1.6.0~alpha.56";
    static constexpr int kListSize = 10;

    struct Options {
        bool simulation = false;    // network time is then left on after a refresh
        bool runWatcher = true;     // the removable-drive watcher thread
        std::chrono::milliseconds watchPeriod{1000};
        std::chrono::milliseconds clockWait{2000}; // for the clock to synchronise
        std::string packageRoot = "/tmp/quintrel/packages/"; // where archives unpack
        // The mount paths of the removable drives (the block-device list when empty).
        std::function<std::vector<std::string>()> findDrives;
    };

    PageSoftwareUpdate(NMachine* machine, NHmiCycleLink* link);
    PageSoftwareUpdate(const Options& options, NHmiCycleLink* link);
    ~PageSoftwareUpdate() override;
    PageSoftwareUpdate(const PageSoftwareUpdate&) = delete;
    PageSoftwareUpdate& operator=(const PageSoftwareUpdate&) = delete;

    void UpdateObserver(NUtils::NObservable* observable, void* data) override;

    void RefreshOnlineList();
    void RefreshUSBList();
    void InstallOnline();
    void InstallUSB();
    // One pass of the drive watcher (the thread runs one per period).
    void MonitorPass();

    // The packages of "apt list -a" output, in order, that carry a version.
    static std::vector<AptPackage> ParsePackageList(const std::string& output);
    // The versions offered for install: the application's own package with a
    // valid Debian version; with newOnly, none older than the application.
    static std::vector<std::string> OfferedVersions(const std::vector<AptPackage>& packages, bool newOnly);
    // The archives in the drive's top folder, newest first.
    static std::vector<std::string> ArchivesOn(const std::string& drive);

    NUtils::NStringParam& GetCommandParam() { return command; }
    NUtils::NUIBoolParam& GetNewOnlyParam() { return newOnly; }
    NUtils::NUIListParam& GetOnlineList() { return onlineList; }
    NUtils::NUIListParam& GetUsbList() { return usbList; }
    NUtils::NUIButtonParam& GetInstallOnlineButton() { return installOnlineButton; }
    NUtils::NUIButtonParam& GetInstallUsbButton() { return installUsbButton; }
    NUtils::NIntParam& GetTrigger() { return trigger; }
    std::string GetStatusText() const;
    bool HasDrive() const { return haveRemoveableDrive.GetValue(); }

private:
    void CreatePage();
    void CreateTab(UxDataTreeListItem& item, const std::string& labelKey, NUtils::NUIListParam& list,
                   NUtils::NUIButtonParam& install);
    // The first drive, or the empty text; sets both drive flags.
    std::string GetRemoveableDriveLetter();
    void SetStatus(const std::string& text);
    void ShowError(const std::string& detail);
    std::string Text(const char* key) { return GetTranslatedText(key).GetUTF8(); }
    // Writes the labels into a list's ten entries (the lock held).
    static void FillList(NUtils::NUIListParam& list, const std::vector<std::string>& labels);
    // Installs one package file; false when apt failed (the lock held).
    bool InstallPackageFile(const std::string& path);

    NHmiCycleLink* link;
    Options options;

    std::mutex mWork;              // refreshes and installs, one at a time
    mutable std::mutex mStatusMutex;
    // What the watcher counted last (its thread only).
    std::size_t lastArchiveCount = 0;

    NUtils::NStringParam command;
    NUtils::NUIListParam onlineList;
    NUtils::NUIListParam usbList;
    NUtils::NUIBoolParam newOnly;
    NUtils::NUIButtonParam refreshButton;
    NUtils::NUIButtonParam installOnlineButton;
    NUtils::NUIButtonParam installUsbButton;
    NUtils::NUIStringParam status;
    NUtils::NUIStringParam currentVersion;
    NUtils::NIntParam trigger{0, true};
    NUtils::NBoolParam haveRemoveableDrive;
    NUtils::NBoolParam doesntHaveRemoveableDrive;

    // The bindings go before the parameters they are bound to.
    std::unique_ptr<NUxString> commandWidget;
    NPage::NWidgetSet mWidgets;
    // Started last, stopped first.
    NDriveWatcher watcher;
};
