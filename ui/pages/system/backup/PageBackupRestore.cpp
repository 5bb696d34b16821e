#include "ui/pages/system/backup/PageBackupRestore.h"

#include "dcs/lensdb/NDcsBinaryPz3DrillDB.h"
#include "dcs/lensdb/NDcsLensDatabases.h"
#include "machine/backup/NBackup.h"
#include "machine/backup/NRestore.h"
#include "machine/core/NMachine.h"
#include "nutils/file/NFolder.h"
#include "ui/binding/widgets/NUxBool.h"
#include "ui/binding/widgets/NUxDouble.h"
#include "ui/binding/widgets/NUxString.h"
#include "ui/pages/common/PageCommon.h"
#include "ui/pages/common/PageFields.h"
#include "ui/pages/common/PageSystemHelpers.h"
#include "ui/pages/system/update/NRestartPrompt.h"
#include "nutils/thread/NThreadStart.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <unistd.h>

using namespace NUtils;
namespace fs = std::filesystem;

// One kind of lens data the page moves between the working folder and the drive.
struct PageBackupRestore::Kind {
    const char* labelKey;
    const char* groupUid;
    const char* prefix;
    const char* selectedTabUri;
    bool filters;
    const char* local;     // under the working folder
    const char* driveName; // the folder on the drive
    const char* pattern;   // in the lower-cased file name
    const char* exportMatch;
    const char* importMatch;
};

namespace {

const PageBackupRestore::Kind* Kinds();
constexpr int kKindCount = 4;

// Deeper trees are not copied (a loop of folders on a drive ends here).
constexpr int kMaxCopyDepth = 16;

using NPageFields::Flag;

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A plain file (no link, which could lead anywhere).
bool IsPlainFile(const fs::directory_entry& entry)
{
    std::error_code ec;
    return entry.is_regular_file(ec) && !entry.is_symlink(ec);
}

// The whole file, or nothing when it cannot be read to its end.
std::optional<std::string> ReadWhole(const fs::path& path)
{
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad())
            return std::nullopt;
        return bytes;
    } catch (const std::exception&) {
        return std::nullopt; // a read error midway
    }
}

// Writes the file under a temporary name and renames it into place once it
// is whole, so a failed write leaves the file that was there. False when
// nothing was written.
bool WriteWhole(const fs::path& path, const std::string& bytes)
{
    const fs::path temporary = path.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            std::error_code ec;
            fs::remove(temporary, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

// Copies one file: an unreadable source changes nothing at the destination.
bool CopyWhole(const fs::path& from, const fs::path& to, bool overwrite)
{
    std::error_code ec;
    if (!overwrite && fs::exists(to, ec))
        return false;
    const std::optional<std::string> bytes = ReadWhole(from);
    if (!bytes) {
        std::cout << "cannot read " << from.string() << ": not copied" << std::endl;
        return false;
    }
    return WriteWhole(to, *bytes);
}

} // namespace

bool PageBackupRestore::CopyFileWhole(const std::string& from, const std::string& to, bool overwrite)
{
    return CopyWhole(from, to, overwrite);
}

namespace {

// Whether writing `path` stays below `root` without passing a link: every
// part after the root that exists is a folder and no part is a link (the
// last may be a plain file). A drive's own links could lead anywhere.
bool PlainPathBelow(const fs::path& root, const fs::path& path)
{
    const fs::path relative = path.lexically_normal().lexically_relative(root.lexically_normal());
    if (relative.empty() || *relative.begin() == "..")
        return false;
    fs::path at = root;
    for (auto it = relative.begin(); it != relative.end(); ++it) {
        if (it->empty() || *it == ".")
            continue;
        at /= *it;
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(at, ec);
        if (status.type() == fs::file_type::not_found)
            return true; // made afresh from here on, as plain folders and files
        if (ec || fs::is_symlink(status))
            return false;
        if (std::next(it) != relative.end() && !fs::is_directory(status))
            return false;
        if (std::next(it) == relative.end() && !fs::is_directory(status) && !fs::is_regular_file(status))
            return false;
    }
    return true;
}

// A copy whose destination, and the temporary file beside it, stay below
// `root` without passing a link; without a root any copy.
bool CopyWholeBelow(const fs::path* root, const fs::path& from, const fs::path& to, bool overwrite)
{
    if (root != nullptr &&
        (!PlainPathBelow(*root, to) || !PlainPathBelow(*root, fs::path(to.string() + ".part")))) {
        std::cout << "not written through a link: " << to.string() << std::endl;
        return false;
    }
    return CopyWhole(from, to, overwrite);
}

// Copies the tree; with `root` set nothing is written outside it or through
// a link (a removable drive's own links are not followed).
void CopyTree(const fs::path& source, const fs::path& destination, const std::string& pattern, bool overwrite,
              NDoubleParam& progress, int depth, const fs::path* root)
{
    std::error_code ec;
    if (root != nullptr && !PlainPathBelow(*root, destination)) {
        std::cout << "not written through a link: " << destination.string() << std::endl;
        return;
    }
    fs::create_directories(destination, ec);
    std::vector<fs::path> files;
    std::vector<fs::path> folders;
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        if (it->is_symlink(entryError))
            continue;
        if (it->is_directory(entryError))
            folders.push_back(it->path());
        else if (IsPlainFile(*it))
            files.push_back(it->path());
    }
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    if (depth < kMaxCopyDepth)
        for (const fs::path& folder : folders)
            CopyTree(folder, destination / folder.filename(), pattern, overwrite, progress, depth + 1, root);
    for (std::size_t i = 0; i < files.size(); ++i) {
        progress.SetValue(static_cast<double>(i) / static_cast<double>(files.size()) * 100.0);
        const std::string name = files[i].filename().string();
        if (pattern.find('*') == std::string::npos && Lower(name).find(pattern) == std::string::npos)
            continue;
        CopyWholeBelow(root, files[i], destination / name, overwrite);
    }
}

// The archives among a folder's top-level files, newest first.
std::vector<std::string> ArchivesIn(const std::string& folder)
{
    struct Archive {
        std::string path;
        fs::file_time_type written;
    };
    std::vector<Archive> archives;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!IsPlainFile(*it))
            continue;
        const std::string name = it->path().filename().string();
        std::vector<std::string> names{name};
        NPage::FilterListForValidFiles(names, "Kv4", ".zip");
        if (names.empty())
            continue;
        std::error_code timeError;
        archives.push_back({(fs::path(folder) / name).string(), it->last_write_time(timeError)});
    }
    std::sort(archives.begin(), archives.end(), [](const Archive& a, const Archive& b) {
        return a.written != b.written ? a.written > b.written : a.path < b.path;
    });
    std::vector<std::string> paths;
    for (Archive& archive : archives)
        paths.push_back(std::move(archive.path));
    return paths;
}

std::string LocalPath(const std::string& name)
{
    return std::string(PageBackupRestore::kBackupFolder) + name;
}

} // namespace

namespace {
const PageBackupRestore::Kind kKinds[kKindCount] = {
    {"Frames", "Frames", "amqp://pagebackuprestore_frames_", "amqp://pagebackuprestore_frames_selectedTabUid", true,
     "./frames/", "frames", ".frame", "frame", "frame"},
    {"Drills", "Drill", "amqp://pagebackuprestore_drills_", "amqp://pagebackuprestore_drills_selectedTabUid", true,
     "./drill/", "drill", ".drill", "drill", "drill"},
    {"Chemistries", "Chemistrie", "amqp://pagebackuprestore_chemistrie_",
     "amqp://pagebackuprestore_chemistrie_selectedTabUid", true, "./chemistrie/", "chemistrie", ".chem",
     "chemistrie", "chemistrie"},
    {"Jobs", "Jobs", "amqp://pagebackuprestore_jobs_", "amqp://pagebackuprestore_jobs_selectedTabUid", false,
     "./jobs/", "jobs", ".job", "jobs", "job"},
};
const PageBackupRestore::Kind* Kinds()
{
    return kKinds;
}
} // namespace

void PageBackupRestore_Language::DefineText()
{
    SetText("Backup", "Backup");
    SetText("Restore", "Restore");
    SetText("Local", "Local");
    SetText("USB", "USB");
    SetText("Online", "Online");
    SetText("Backups", "Backups");
    SetText("Frames", "Frames");
    SetText("Jobs", "Jobs");
    SetText("Drills", "Drills");
    SetText("Chemistries", "Chemistries");
    SetText("TakeBackup", "Take Backup");
    SetText("CreateBackup", "Create Backup");
    SetText("DeleteBackup", "Delete Backup");
    SetText("RestoreBackup", "Restore Backup");
    SetText("DeleteAllBackups", "Delete All Backups");
    SetText("TransferBackup", "Transfer Backup");
    SetText("MFR_Filter", "Manufacturer Filter");
    SetText("Model_Filter", "Model Filter");
    SetText("Eye_Filter", "Eye Filter");
    SetText("Export", "Export");
    SetText("Import", "Import");
}

namespace {
PageBackupRestore::Options BackupOptionsOf(NMachine* machine)
{
    PageBackupRestore::Options options;
    if (machine != nullptr) {
        options.serialNumber = machine->GetSerialNumber();
        options.frames = machine->GetFrameDatabase();
        options.drills = machine->GetDrillDatabase();
        options.chemistries = machine->GetChemistrieDatabase();
    }
    return options;
}
} // namespace

PageBackupRestore::PageBackupRestore(NMachine* machine, NHmiCycleLink* link)
    : PageBackupRestore(BackupOptionsOf(machine), link)
{
}

PageBackupRestore::PageBackupRestore(const Options& options, NHmiCycleLink* link)
    : UxPage(), NWLanguage(PageBackupRestore_Language().GetClassID()), NObserver(), link(link), options(options),
      watcher(options.findDrives)
{
    trigger.Init(0, 0, 2147483647, "Trigger");
    lastBackupName.Init("", "LastBackupName");
    lastBackupName.SetUILabel("Latest Backup");
    lastRemoteBackupName.Init("", "LastRemoteBackupName");
    lastRemoteBackupName.SetUILabel("Latest Backup");
    progressText.Init("Progress", "ProgressBarText");
    progressValue.Init(0.0, 0.0, 100.0, "ProgressBarValue");
    progressVisible.Init(false, "ProgressBarVisible");
    progressTextWidget = std::make_unique<NUxString>(&progressText, "amqp://page_backuprestore_");
    progressValueWidget = std::make_unique<NUxDouble>(&progressValue, "amqp://page_backuprestore_");
    progressVisibleWidget = std::make_unique<NUxBool>(&progressVisible, "amqp://page_backuprestore_");
    CreatePage();
    trigger.AddObserver(this);
    // Counted before the watcher starts: an archive written from now on is a change.
    lastLocalCount = ArchivesIn(kBackupFolder).size();
    if (this->options.runWatcher)
        watcher.Start(this->options.watchPeriod, [this] { MonitorPass(); });
}

PageBackupRestore::~PageBackupRestore()
{
    std::cout << "\n\n Delet PageBackupRestore" << std::endl;
    command.RemoveObserver(this);
    trigger.RemoveObserver(this);
    watcher.Stop();
    WaitForWorkers();
    {
        std::lock_guard<std::mutex> lock(mImportersMutex);
        mImporters.clear();
    }
    mWidgets.Clear();
}

void PageBackupRestore::WaitForWorkers()
{
    for (;;) {
        Worker worker;
        {
            std::lock_guard<std::mutex> lock(mWorkersMutex);
            if (mWorkers.empty())
                return;
            worker = std::move(mWorkers.front());
            mWorkers.pop_front();
        }
        if (worker.thread.joinable())
            worker.thread.join();
    }
}

void PageBackupRestore::Start(std::function<void()> work)
{
    std::lock_guard<std::mutex> lock(mWorkersMutex);
    // Workers that have ended are joined here, so their threads do not pile up.
    for (auto it = mWorkers.begin(); it != mWorkers.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = mWorkers.erase(it);
        } else {
            ++it;
        }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    Worker worker;
    worker.done = done;
    worker.thread = NUtils::StartThread([work = std::move(work), done] {
        try {
            work();
        } catch (const std::exception& error) {
            std::cout << "PageBackupRestore: " << error.what() << std::endl;
        } catch (...) {
            std::cout << "PageBackupRestore: a worker failed" << std::endl;
        }
        done->store(true);
    });
    mWorkers.push_back(std::move(worker));
}

std::string PageBackupRestore::GetRemoveableDriveLetter()
{
    return watcher.FirstDrive(haveRemoveableDrive, doesntHaveRemoveableDrive);
}

void PageBackupRestore::CreatePage()
{
    commandWidget = NPage::MakeCommandParam(command, kPrefix, this);
    haveRemoveableDrive.Init(false, "HaveRemoveableDrive");
    doesntHaveRemoveableDrive.Init(true, "DoesntHaveRemoveableDrive");
    haveDriveWidget = std::make_unique<NUxBool>(&haveRemoveableDrive, std::string(kPrefix) + "_EnableNonLocal");
    noDriveWidget = std::make_unique<NUxBool>(&doesntHaveRemoveableDrive, std::string(kPrefix) + "_DisableNonLocal");
    for (auto [filter, name] : {std::pair<NUIStringParam*, const char*>{&mfrFilter, "MFR_Filter"},
                                std::pair<NUIStringParam*, const char*>{&modelFilter, "Model_Filter"},
                                std::pair<NUIStringParam*, const char*>{&eyeFilter, "Eye_Filter"}}) {
        filter->Init("", name);
        filter->SetUILabel(Text(name));
    }

    __set_id(kPageId);
    __set_pageDataTree(UxPageDataTree());
    UxPageDataTree& tree = *pageDataTree;
    UxString selected;
    selected.__set_value("1");
    selected.__set_value_URI(std::string(kPrefix) + "_selectedItemUid");
    tree.__set_selectedItemUid(selected);
    CreateBackupOptions(tree);
    for (int i = 0; i < kKindCount; ++i)
        CreateKindOptions(tree, Kinds()[i]);
}

namespace {
UxDataTreeListItem& AddItem(UxPageDataTree& tree, const std::string& label, const std::string& selectedTabUri)
{
    tree.listItems.emplace_back();
    UxDataTreeListItem& item = tree.listItems.back();
    const int position = static_cast<int>(tree.listItems.size());
    item.__set_itemUid(std::to_string(position));
    item.__set_itemIndex(static_cast<int16_t>(position));
    item.__set_itemLabel(NPageFields::Text(label));
    item.__set_itemEnabled(Flag(true));
    item.__set_itemVisible(Flag(true));
    UxString tab;
    tab.__set_value("");
    tab.__set_value_URI(selectedTabUri);
    item.__set_selectedTabUid(tab);
    return item;
}

UxWidgetGroup& AddTabWithGroup(UxDataTreeListItem& item, const std::string& label, const std::string& groupUid)
{
    item.tabs.emplace_back();
    UxDataTreeTab& tab = item.tabs.back();
    const int position = static_cast<int>(item.tabs.size());
    tab.__set_tabIndex(static_cast<int16_t>(position));
    tab.__set_tabUid(std::to_string(position));
    tab.__set_tabLabel(NPageFields::Text(label));
    tab.__set_tabVisible(Flag(true));
    tab.__set_tabEnabled(Flag(true));
    tab.groups.emplace_back();
    UxWidgetGroup& group = tab.groups.back();
    group.__set_col(widgetGroupUseCol::FIRST_COL);
    group.__set_groupUid(groupUid);
    group.__set_groupLabel(NPageFields::Text(label));
    group.__set_groupVisible(Flag(true));
    group.__set_groupEnabled(Flag(true));
    return group;
}

void AppendNext(UxWidgetGroup& group, UxWidget widget)
{
    widget.__set_index(static_cast<int16_t>(group.widgets.size() + 1));
    group.widgets.push_back(std::move(widget));
}
} // namespace

void PageBackupRestore::CreateBackupOptions(UxPageDataTree& tree)
{
    UxDataTreeListItem& item = AddItem(tree, Text("Backup"), std::string(kPrefix) + "_backups_selectedTabUid");
    ApplyBackupOptionsToGroup(AddTabWithGroup(item, Text("Local"), "local"), std::string(kPrefix) + "_local_");
    UxWidgetGroup& usb = AddTabWithGroup(item, Text("USB"), "usb");
    // The USB tab shows its content only while a drive is there.
    usb.__set_groupVisible(haveDriveWidget->GetRecord().currentValue);
    ApplyBackupOptionsToGroup(usb, std::string(kPrefix) + "_usb_");
}

void PageBackupRestore::CreateKindOptions(UxPageDataTree& tree, const Kind& kind)
{
    UxDataTreeListItem& item = AddItem(tree, Text(kind.labelKey), kind.selectedTabUri);
    UxWidgetGroup& group = AddTabWithGroup(item, Text(kind.labelKey), kind.groupUid);
    group.__set_groupEnabled(haveDriveWidget->GetRecord().currentValue);
    ApplyFilterOptionsToGroup(group, kind.prefix, kind.filters);
}

UxWidget PageBackupRestore::ProgressBar() const
{
    UxProgressBar bar;
    bar.__set_label(progressTextWidget->GetRecord().currentValue);
    bar.__set_visible(progressVisibleWidget->GetRecord().currentValue);
    bar.__set_readonly(Flag(true));
    bar.__set_currentValue(progressValueWidget->GetRecord().currentValue);
    UxWidget widget;
    widget.__set_progressBarWidget(bar);
    return widget;
}

UxWidget PageBackupRestore::Button(const std::string& prefix, const std::string& word, bool needsDrive) const
{
    UxCommand button = NPage::CommandButton(const_cast<PageBackupRestore*>(this)->Text(word.c_str()), prefix + word,
                                            NPage::CommandAddress(kPrefix));
    if (needsDrive)
        button.__set_disable(noDriveWidget->GetRecord().currentValue);
    UxWidget widget;
    widget.__set_actionWidget(button);
    return widget;
}

void PageBackupRestore::ApplyBackupOptionsToGroup(UxWidgetGroup& group, const std::string& prefix)
{
    const bool local = prefix.find("local") != std::string::npos;
    NUIListParam& list = local ? localBackups : usbBackups;
    list.SetName(local ? "LocalBackups" : "RemoteBackups");
    list.SetUILabel(local ? "LocalBackups" : "RemoteBackups");
    for (int i = 0; i < kListSize; ++i)
        list.AddItem(std::make_unique<NListItem>("", "", local ? i : i + 1, true));
    if (local)
        UpdateLocalLists();
    else
        UpdateUSBLists();

    AppendNext(group, mWidgets.Widget(&list, prefix));
    AppendNext(group, ProgressBar());
    NUIStringParam& name = local ? lastBackupName : lastRemoteBackupName;
    UxWidget nameWidget = mWidgets.Widget(&name, prefix);
    if (nameWidget.stringWidget)
        nameWidget.stringWidget->readonly.__set_value(true);
    AppendNext(group, std::move(nameWidget));
    for (const char* word : {"CreateBackup", "DeleteBackup", "RestoreBackup", "DeleteAllBackups", "TransferBackup"})
        AppendNext(group, Button(prefix, word, !local || std::string(word) == "TransferBackup"));
}

void PageBackupRestore::ApplyFilterOptionsToGroup(UxWidgetGroup& group, const std::string& prefix, bool filters)
{
    if (filters)
        for (NUIStringParam* filter : {&mfrFilter, &modelFilter, &eyeFilter})
            AppendNext(group, mWidgets.Widget(filter, prefix));
    AppendNext(group, Button(prefix, "Export", true));
    AppendNext(group, Button(prefix, "Import", true));
    AppendNext(group, ProgressBar());
}

NDcsBinaryPz3DrillDB* PageBackupRestore::GetDrillImporter()
{
    std::lock_guard<std::mutex> lock(mImportersMutex);
    return mImporters.empty() ? nullptr : mImporters.back().get();
}

void PageBackupRestore::UpdateObserver(NObservable* observable, void*)
{
    if (observable == static_cast<NObservable*>(&trigger)) {
        const int value = trigger.GetValue();
        if (value == 0)
            return;
        std::cout << "Handling Update for Trigger" << std::endl;
        if (value == 1)
            UpdateLocalLists();
        else if (value == 2 || value == 3)
            UpdateUSBLists();
        trigger.SetValue(0);
        return;
    }
    if (observable != static_cast<NObservable*>(&command))
        return;
    const std::string value = command.GetValue();
    if (value.empty())
        return;
    std::cout << "Command string received " << value << std::endl;
    NPage::RunHandler(link, kPageId, [&] {
        // The button values carry the place and the word; the first word found decides.
        if (value.find("CreateBackup") != std::string::npos)
            HandleCreateBackup(value);
        else if (value.find("DeleteBackup") != std::string::npos)
            HandleDeleteBackup(value);
        else if (value.find("DeleteAllBackups") != std::string::npos)
            HandleDeleteAllBackups(value);
        else if (value.find("RestoreBackup") != std::string::npos)
            HandleRestoreBackup(value);
        else if (value.find("TransferBackup") != std::string::npos)
            HandleTransferBackup(value);
        else if (value.find("Export") != std::string::npos)
            HandleExport(value);
        else if (value.find("Import") != std::string::npos)
            HandleImport(value);
    });
    command.SetValue("");
}

void PageBackupRestore::FillList(NUIListParam& list, const std::string& folder, NUIStringParam& lastName,
                                 const char* fsyncFailure)
{
    const std::vector<std::string> archives = ArchivesIn(folder);
    if (!archives.empty()) {
        const std::string& newest = archives.front();
        // The newest archive may have just been written: flush it before it is offered.
        const int fd = ::open(newest.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            if (::fsync(fd) != 0)
                std::cout << fsyncFailure << std::endl;
            if (backupRunning.exchange(false))
                progressValue.SetValue(100.0);
            ::close(fd);
        }
        lastName.SetValue(fs::path(newest).filename().string());
    }
    for (int i = 0; i < kListSize; ++i) {
        NListItem* item = list.GetListItem(i);
        if (item == nullptr)
            continue;
        if (i < static_cast<int>(archives.size())) {
            item->SetLabel(archives[static_cast<std::size_t>(i)]);
            item->SetDisplayed(true);
        } else {
            item->SetDisplayed(false);
        }
    }
}

void PageBackupRestore::UpdateLocalLists()
{
    std::lock_guard<std::mutex> lock(mWork);
    std::error_code ec;
    fs::create_directories(kBackupFolder, ec);
    FillList(localBackups, kBackupFolder, lastBackupName, "unable to fsync last local backup");
    localBackups.SetChanged(true, nullptr);
    localBackups.NotifyObservers(&localBackups, nullptr);
}

void PageBackupRestore::UpdateUSBLists()
{
    std::lock_guard<std::mutex> lock(mWork);
    const std::string drive = GetRemoveableDriveLetter();
    if (drive.empty())
        return;
    std::cout << "UpdateUSBLists for " << drive << std::endl;
    FillList(usbBackups, drive, lastRemoteBackupName, "unable to fsync last usb backup");
}

void PageBackupRestore::MonitorPass()
{
    if (watcher.DriveCountChanged())
        trigger.SetValue(2);
    if (watcher.DriveCount() > 0) {
        // A drive pulled between the count and the look-up is seen on the next pass.
        const std::string drive = GetRemoveableDriveLetter();
        if (!drive.empty()) {
            const std::size_t archives = ArchivesIn(drive).size();
            if (archives != lastDriveArchiveCount) {
                lastDriveArchiveCount = archives;
                trigger.SetValue(3);
            }
        }
    }
    const std::size_t local = ArchivesIn(kBackupFolder).size();
    if (local != lastLocalCount) {
        std::cout << "MonitorSystemThread detected change in local backups" << std::endl;
        lastLocalCount = local;
        trigger.SetValue(1);
    }
}

void PageBackupRestore::BackupThread(std::string target)
{
    std::cout << "Detactched backup thread starting " << std::endl;
    try {
        NBackup backup(options.serialNumber);
        backup.SetSettleTimeMs(options.backupSettleMs);
        const std::string source = NFolder::GetCurrentWorkingDirectory() + "/";
        if (target.empty()) {
            backup.Execute(NBackup::STANDARD, kBackupFolder, source, &progressValue);
            backup.LimitNumOfBackups();
        } else {
            backup.Execute(NBackup::STANDARD, target + "/", source, &progressValue);
        }
    } catch (const std::exception& error) {
        std::cout << "backup failed: " << error.what() << std::endl;
    } catch (...) {
        std::cout << "backup failed" << std::endl;
    }
}

void PageBackupRestore::HandleCreateBackup(const std::string& value)
{
    progressVisible.SetValue(true);
    progressValue.SetValue(0.0);
    backupRunning = true;
    if (value.find("_local_") != std::string::npos) {
        Start([this] { BackupThread(""); });
    } else if (value.find("_usb_") != std::string::npos) {
        const std::string drive = GetRemoveableDriveLetter();
        if (!drive.empty())
            Start([this, drive] { BackupThread(drive); });
    }
}

std::string PageBackupRestore::SelectedArchive(bool local, std::string* drive)
{
    const std::string label = (local ? localBackups : usbBackups).GetLabel();
    if (label.empty())
        return "";
    std::string folder = kBackupFolder;
    if (!local) {
        folder = GetRemoveableDriveLetter();
        if (drive != nullptr)
            *drive = folder;
        if (folder.empty())
            return "";
    }
    // Only an archive that lies in its place now is touched.
    const std::vector<std::string> archives = ArchivesIn(folder);
    if (std::find(archives.begin(), archives.end(), label) == archives.end()) {
        std::cout << label << " is no archive of " << folder << ": left alone" << std::endl;
        return "";
    }
    return label;
}

void PageBackupRestore::HandleDeleteBackup(const std::string& value)
{
    const bool local = value.find("_local_") != std::string::npos;
    if (!local && value.find("_usb_") == std::string::npos)
        return;
    std::lock_guard<std::mutex> lock(mWork);
    const std::string archive = SelectedArchive(local, nullptr);
    std::error_code ec;
    if (!archive.empty())
        fs::remove(archive, ec);
}

void PageBackupRestore::HandleDeleteAllBackups(const std::string& value)
{
    std::lock_guard<std::mutex> lock(mWork);
    std::error_code ec;
    if (value.find("_local_") != std::string::npos) {
        fs::remove_all(kBackupFolder, ec);
        fs::create_directories(kBackupFolder, ec);
    } else if (value.find("_usb_") != std::string::npos) {
        const std::string drive = GetRemoveableDriveLetter();
        if (drive.empty())
            return;
        // By the file's own name: the drive's mount path may hold the word too.
        std::vector<fs::path> doomed;
        for (fs::directory_iterator it(drive, ec), end; !ec && it != end; it.increment(ec))
            if (IsPlainFile(*it) && it->path().filename().string().find("Kv4") != std::string::npos)
                doomed.push_back(it->path());
        for (const fs::path& path : doomed)
            fs::remove(path, ec);
    }
}

void PageBackupRestore::HandleTransferBackup(const std::string& value)
{
    const bool local = value.find("_local_") != std::string::npos;
    if (!local && value.find("_usb_") == std::string::npos)
        return;
    std::lock_guard<std::mutex> lock(mWork);
    std::string drive;
    const std::string source = SelectedArchive(local, &drive);
    if (source.empty())
        return;
    if (local) {
        drive = GetRemoveableDriveLetter();
        if (drive.empty())
            return;
    }
    std::string name = fs::path(source).filename().string();
    if (name.empty())
        name = "Kv4_Backup.zip";
    const std::string target = local ? (fs::path(drive) / name).string() : LocalPath(name);
    std::cout << "Transferring " << source << " to " << target << std::endl;
    // Onto the drive nothing is written through a link of its own.
    const fs::path root(drive);
    if (!CopyWholeBelow(local ? &root : nullptr, source, target, true))
        std::cout << "Transferring " << source << " failed" << std::endl;
}

void PageBackupRestore::HandleRestoreBackup(const std::string& value)
{
    const bool local = value.find("_local_") != std::string::npos;
    if (!local && value.find("_usb_") == std::string::npos)
        return;
    std::string archive;
    {
        std::lock_guard<std::mutex> lock(mWork);
        archive = SelectedArchive(local, nullptr);
    }
    if (archive.empty())
        return;
    // The restore replaces the setup files under the running machine, which
    // must then start again: it is done only once the operator agreed to
    // that, so a "no" leaves everything, the setup files' saving included, running.
    Start([this, archive] {
        if (!NPage::AskForRestart(link, "Press OK to reboot"))
            return;
        try {
            NRestore restore(options.setupShutDown);
            restore.RestoreBackup(NBackup::STANDARD, archive, kBackupFolder, false, false);
        } catch (const std::exception& error) {
            const std::string text = NPage::ErrorText(error);
            std::cout << "restore of " << archive << " failed: " << text << std::endl;
            if (link != nullptr)
                link->ReportPageError(kPageId, text);
            return;
        }
        NPage::IssueRestart();
    });
}

void PageBackupRestore::ExportFolder(const std::string& local, const std::string& drive, const std::string& pattern,
                                     bool overwrite, const std::string& driveRoot)
{
    // Nothing is written outside the drive, nor through a link on it.
    const fs::path root = driveRoot.empty() ? fs::path(drive) : fs::path(driveRoot);
    if (!PlainPathBelow(root, fs::path(drive))) {
        std::cout << "no export through a link: " << drive << std::endl;
        return;
    }
    progressValue.SetValue(0.0);
    progressVisible.SetValue(true);
    const Kind* kind = nullptr;
    for (int i = 0; i < kKindCount; ++i)
        if (local == Kinds()[i].local)
            kind = &Kinds()[i];
    const bool filtered = !mfrFilter.GetValue().empty() || !modelFilter.GetValue().empty() ||
                          !eyeFilter.GetValue().empty();
    NDcsDatabase* database = nullptr;
    if (kind == &Kinds()[0])
        database = options.frames;
    else if (kind == &Kinds()[1])
        database = options.drills;
    else if (kind == &Kinds()[2])
        database = options.chemistries;
    if (kind == &Kinds()[3] || !filtered || database == nullptr) {
        CopyTree(local, drive, pattern, overwrite, progressValue, 0, &root);
    } else {
        database->ExportTo(drive, mfrFilter.GetValue(), modelFilter.GetValue(), eyeFilter.GetValue(), true);
    }
    progressValue.SetValue(100.0);
}

void PageBackupRestore::ImportFolder(const std::string& drive, const std::string& local, const std::string& pattern,
                                     bool overwrite)
{
    progressValue.SetValue(0.0);
    progressVisible.SetValue(true);
    std::error_code ec;
    fs::create_directories(drive, ec);
    CopyTree(drive, local, pattern, overwrite, progressValue, 0, nullptr);
    progressValue.SetValue(100.0);
}

bool PageBackupRestore::CopyLooseFiles(const std::string& source, const std::string& destination,
                                       const std::string& pattern, bool overwrite, bool flat)
{
    std::error_code ec;
    if (!fs::is_directory(source, ec))
        return false;
    fs::create_directories(destination, ec);
    std::vector<fs::path> files;
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec))
        if (IsPlainFile(*it))
            files.push_back(it->path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        // By the file's own name: the drive's mount path could hold the pattern.
        if (pattern.find('*') == std::string::npos && Lower(name).find(pattern) == std::string::npos)
            continue;
        std::string folder = flat ? std::string() : name.substr(0, name.find(' '));
        // A name from the drive never leads out of the destination.
        if (folder == "." || folder == "..") {
            std::cout << "skipped " << file.string() << ": no folder name" << std::endl;
            continue;
        }
        const fs::path target = folder.empty() ? fs::path(destination) : fs::path(destination) / folder;
        fs::create_directories(target, ec);
        CopyWhole(file, target / Lower(name), overwrite);
    }
    return true;
}

void PageBackupRestore::ImportDrillDatabase(const std::string& drive)
{
    struct Candidate {
        const char* name;
        int version;
    };
    if (options.drills == nullptr)
        return;
    for (const Candidate& candidate : {Candidate{"/Data/DrillDB.dat", 1}, Candidate{"/Data/DrillDB2.dat", 2},
                                       Candidate{"/DrillDB.dat", 1}, Candidate{"/DrillDB2.dat", 2}}) {
        const std::string path = drive + candidate.name;
        std::error_code ec;
        if (!fs::is_regular_file(fs::symlink_status(path, ec)) || !PlainPathBelow(drive, path))
            continue; // none, or behind a link on the drive
        const std::uintmax_t size = fs::file_size(path, ec);
        if (ec || size > kMaxDrillDbBytes) {
            std::cout << path << " is too big to import" << std::endl;
            return;
        }
        const std::optional<std::string> bytes = ReadWhole(path);
        if (!bytes) {
            std::cout << "cannot read " << path << std::endl;
            return;
        }
        auto importer = std::make_unique<NDcsBinaryPz3DrillDB>();
        importer->SetOverwrite(true);
        importer->SetProgressPointer(&progressValue);
        importer->SetDatabasePointer(options.drills);
        std::lock_guard<std::mutex> lock(mImportersMutex);
        // Importers whose conversion ended go; one still converting is kept.
        mImporters.erase(std::remove_if(mImporters.begin(), mImporters.end(),
                                        [](const std::unique_ptr<NDcsBinaryPz3DrillDB>& i) { return i->IsDone(); }),
                         mImporters.end());
        if (candidate.version == 1)
            importer->ExtractV1DBRecords(&*bytes);
        else
            importer->ExtractV2DBRecords(&*bytes);
        mImporters.push_back(std::move(importer));
        return;
    }
}

void PageBackupRestore::HandleExport(const std::string& value)
{
    std::lock_guard<std::mutex> lock(mWork);
    const std::string drive = GetRemoveableDriveLetter();
    if (drive.empty())
        return;
    for (int i = 0; i < kKindCount; ++i) {
        const Kind& kind = Kinds()[i];
        if (value.find(kind.exportMatch) == std::string::npos)
            continue;
        ExportFolder(kind.local, drive + "/" + kind.driveName + "/", kind.pattern, true, drive);
        return;
    }
}

void PageBackupRestore::HandleImport(const std::string& value)
{
    std::lock_guard<std::mutex> lock(mWork);
    const std::string drive = GetRemoveableDriveLetter();
    if (drive.empty())
        return;
    for (int i = 0; i < kKindCount; ++i) {
        const Kind& kind = Kinds()[i];
        if (value.find(kind.importMatch) == std::string::npos)
            continue;
        const std::string folder = drive + "/" + kind.driveName + "/";
        // Nothing is read through a link on the drive, which could lead anywhere.
        const bool plain = PlainPathBelow(drive, folder);
        if (!plain)
            std::cout << "no import through a link: " << folder << std::endl;
        if (plain)
            ImportFolder(folder, kind.local, kind.pattern, true);
        if (i == 2)
            return; // chemistries take no loose files
        const bool flat = i == 3;
        if (plain)
            CopyLooseFiles(folder, kind.local, kind.pattern, true, flat);
        CopyLooseFiles(drive + "/", kind.local, kind.pattern, true, flat);
        if (i == 1)
            ImportDrillDatabase(drive);
        return;
    }
}

UxString PageBackupRestore::GetCommandValue() const
{
    return commandWidget->GetRecord().currentValue;
}
