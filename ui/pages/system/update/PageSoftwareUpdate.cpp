#include "ui/pages/system/update/PageSoftwareUpdate.h"

#include "drive/access/NTechnosoftSw.h"
#include "machine/core/NMachine.h"
#include "machine/core/NPackageVersion.h"
#include "nutils/system/NCommandRunner.h"
#include "ui/binding/widgets/NUxCommand.h"
#include "ui/binding/widgets/NUxString.h"
#include "ui/pages/common/PageCommon.h"
#include "ui/pages/common/PageFields.h"
#include "ui/pages/common/PageSystemHelpers.h"
#include "ui/pages/system/update/NRestartPrompt.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>

using namespace NUtils;
namespace fs = std::filesystem;

namespace {

// apt's output can be long: the status line shows its start.
constexpr std::size_t kMaxStatusDetail = 4000;

using NPageFields::Flag;

bool EndsWith(const std::string& text, const std::string& ending)
{
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

std::vector<std::string> Lines(const std::string& output)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        std::string line = output.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// The installed version of the application's package in "apt list -a"
// output; empty when no line is marked installed.
std::string InstalledVersion(const std::string& output)
{
    for (const std::string& line : Lines(output)) {
        if (line.find("[installed") == std::string::npos)
            continue;
        const AptPackage package(line);
        if (package.name == PageSoftwareUpdate::kPackage)
            return package.version;
    }
    return "";
}

} // namespace

AptPackage::AptPackage(const std::string& text)
{
    std::string line = text;
    const std::size_t status = line.find(" [");
    if (status != std::string::npos)
        line.erase(status);
    const std::size_t now = line.find(",now");
    if (now != std::string::npos)
        line.erase(now, 4);
    const std::size_t slash = line.find('/');
    if (slash == std::string::npos)
        return;
    name = line.substr(0, slash);
    std::string rest = line.substr(slash + 1);
    const std::size_t blank = rest.find(' ');
    if (blank == std::string::npos)
        return;
    suite = rest.substr(0, blank);
    rest = rest.substr(blank + 1);
    const std::size_t last = rest.rfind(' ');
    if (last == std::string::npos)
        return;
    version = rest.substr(0, last);
    architecture = rest.substr(last + 1);
}

void PageSoftwareUpdate_Language::DefineText()
{
    SetText("NEW_VERSIONS", "New Software Only?");
    SetText("ONLINE", "Online");
    SetText("USB", "USB");
    SetText("ONLINE_SOFTWARE", "Online Versions");
    SetText("USB_SOFTWARE", "USB Versions");
    SetText("REFRESH", "Refresh List");
    SetText("INSTALL", "Install Selection");
    SetText("UPDATE_COMPLETE", "Software update complete, press OK to reboot");
    SetText("DOWNGRADE_COMPLETE", "Software downgrade complete, press OK to reboot");
    SetText("STATUS_WAIT", "Waiting...");
    SetText("STATUS_REFRESH", "Refreshing...");
    SetText("STATUS_INSTALL", "Installing...");
    SetText("STATUS_ERROR", "Error installing... %STRING_A%");
}

namespace {
PageSoftwareUpdate::Options UpdateOptionsOf(NMachine* machine)
{
    PageSoftwareUpdate::Options options;
    options.simulation = machine != nullptr && machine->InSimulation();
    return options;
}
} // namespace

PageSoftwareUpdate::PageSoftwareUpdate(NMachine* machine, NHmiCycleLink* link)
    : PageSoftwareUpdate(UpdateOptionsOf(machine), link)
{
}

PageSoftwareUpdate::PageSoftwareUpdate(const Options& options, NHmiCycleLink* link)
    : UxPage(), NWLanguage(PageSoftwareUpdate_Language().GetClassID()), NObserver(), link(link), options(options),
      watcher(options.findDrives)
{
    if (!this->options.packageRoot.empty() && this->options.packageRoot.back() != '/')
        this->options.packageRoot += '/';
    trigger.Init(0, 0, 2147483647, "Trigger");
    haveRemoveableDrive.Init(false, "HaveRemoveableDrive");
    doesntHaveRemoveableDrive.Init(true, "DoesntHaveRemoveableDrive");
    trigger.AddObserver(this);
    CreatePage();
}

PageSoftwareUpdate::~PageSoftwareUpdate()
{
    watcher.Stop();
    trigger.RemoveObserver(this);
    newOnly.RemoveObserver(this);
    command.RemoveObserver(this);
    mWidgets.Clear();
    commandWidget.reset();
}

void PageSoftwareUpdate::CreatePage()
{
    __set_id(kPageId);
    __set_pageDataTree(UxPageDataTree());
    UxPageDataTree& tree = *pageDataTree;
    UxString selected;
    selected.__set_value("1");
    selected.__set_value_URI(std::string(kPrefix) + "_selectedItemUid");
    tree.__set_selectedItemUid(selected);

    newOnly.Init(false, "NewOnly");
    newOnly.SetUILabel(Text("NEW_VERSIONS"));
    newOnly.AddObserver(this);

    status.Init(Text("STATUS_WAIT"), "Status");
    status.SetUILabel("STATUS");

    currentVersion.Init(kAppVersion, "CurrentVersion");
    currentVersion.SetUILabel("Current Version");

    for (auto [list, name, label] : {std::tuple<NUIListParam*, const char*, const char*>{&onlineList, "OnlineSoftware",
                                                                                          "ONLINE_SOFTWARE"},
                                     std::tuple<NUIListParam*, const char*, const char*>{&usbList, "USB",
                                                                                          "USB_SOFTWARE"}}) {
        list->SetName(name);
        list->SetUILabel(Text(label));
        for (int id = 1; id <= kListSize; ++id)
            list->AddItem(std::make_unique<NListItem>("", "", id, false));
    }

    commandWidget = NPage::MakeCommandParam(command, kPrefix, this);
    // The HMI may write the buttons' words and the cleared command only.
    command.SetChoices({"", "REFRESH_LISTS", "INSTALL_ONLINE", "INSTALL_USB"});

    for (auto [button, name, word] :
         {std::tuple<NUIButtonParam*, const char*, const char*>{&refreshButton, "Refresh", "REFRESH_LISTS"},
          std::tuple<NUIButtonParam*, const char*, const char*>{&installOnlineButton, "InstallOnline",
                                                                "INSTALL_ONLINE"},
          std::tuple<NUIButtonParam*, const char*, const char*>{&installUsbButton, "InstallUSB", "INSTALL_USB"}}) {
        button->Init(false, name);
        button->SetUILabel(Text(button == &refreshButton ? "REFRESH" : "INSTALL"));
        button->SetActionValue(word);
    }
    installOnlineButton.SetEnabled(false);
    installUsbButton.SetEnabled(false);

    tree.listItems.emplace_back();
    UxDataTreeListItem& item = tree.listItems.back();
    item.__set_itemUid("1");
    item.__set_itemIndex(1);
    item.__set_itemLabel(NPageFields::Text(""));
    item.__set_selectedTabUid(NPageFields::Text(""));
    item.__set_itemEnabled(Flag(false));
    item.__set_itemVisible(Flag(false));
    CreateTab(item, "USB", usbList, installUsbButton);
    CreateTab(item, "ONLINE", onlineList, installOnlineButton);

    if (options.runWatcher)
        watcher.Start(options.watchPeriod, [this] { MonitorPass(); });
}

void PageSoftwareUpdate::CreateTab(UxDataTreeListItem& item, const std::string& labelKey, NUIListParam& list,
                                   NUIButtonParam& install)
{
    item.tabs.emplace_back();
    UxDataTreeTab& tab = item.tabs.back();
    const int position = static_cast<int>(item.tabs.size());
    const std::string label = Text(labelKey.c_str());
    tab.__set_tabIndex(static_cast<int16_t>(position));
    tab.__set_tabUid(std::to_string(position));
    tab.__set_tabLabel(NPageFields::Text(label));
    tab.__set_tabVisible(Flag(true));
    tab.__set_tabEnabled(Flag(true));

    UxWidgetGroup group;
    group.__set_col(widgetGroupUseCol::FIRST_COL);
    group.__set_groupIndex(1);
    group.__set_groupUid("1");
    group.__set_groupVisible(Flag(true));
    group.__set_groupEnabled(Flag(true));
    group.__set_groupLabel(NPageFields::Text(label));

    auto button = [this](NUIButtonParam& param) {
        UxWidget widget;
        widget.__set_actionWidget(mWidgets.Add<NUxCommand>(&param, kPrefix, commandWidget.get())->GetRecord());
        return widget;
    };
    auto readOnly = [this](NUIStringParam& param) {
        UxWidget widget = mWidgets.Widget(&param, kPrefix);
        if (widget.stringWidget)
            widget.stringWidget->readonly.__set_value(true);
        return widget;
    };
    std::vector<UxWidget> widgets = {readOnly(currentVersion),         mWidgets.Widget(&newOnly, kPrefix),
                                     mWidgets.Widget(&list, kPrefix), button(refreshButton),
                                     button(install),                 readOnly(status)};
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        widgets[i].__set_index(static_cast<int16_t>(i + 1));
        group.widgets.push_back(std::move(widgets[i]));
    }
    tab.groups.push_back(std::move(group));
}

std::string PageSoftwareUpdate::GetStatusText() const
{
    std::lock_guard<std::mutex> lock(mStatusMutex);
    return status.GetValue();
}

void PageSoftwareUpdate::SetStatus(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mStatusMutex);
    status.SetValue(text);
}

void PageSoftwareUpdate::ShowError(const std::string& detail)
{
    NWStringVar variables("STRING_A", detail.substr(0, kMaxStatusDetail));
    SetStatus(variables.ReplaceVariables(Text("STATUS_ERROR")));
}

void PageSoftwareUpdate::UpdateObserver(NObservable* observable, void*)
{
    if (observable == static_cast<NObservable*>(&command)) {
        const std::string word = command.GetValue();
        if (word.empty())
            return;
        // Emptied at once, so the same word written again is a change for the HMI.
        command.SetValue("");
        NPage::RunHandler(link, kPageId, [&] {
            if (word == "REFRESH_LISTS") {
                RefreshUSBList();
                RefreshOnlineList();
            } else if (word == "INSTALL_USB") {
                InstallUSB();
            } else if (word == "INSTALL_ONLINE") {
                InstallOnline();
            }
        });
    } else if (observable == static_cast<NObservable*>(&newOnly)) {
        NPage::RunHandler(link, kPageId, [&] {
            RefreshUSBList();
            RefreshOnlineList();
        });
    } else if (observable == static_cast<NObservable*>(&trigger)) {
        const int value = trigger.GetValue();
        if (value == 0)
            return;
        std::cout << "Handling Update for Trigger" << std::endl;
        if (value == 2 || value == 3)
            RefreshUSBList();
        trigger.SetValue(0);
    }
}

std::vector<AptPackage> PageSoftwareUpdate::ParsePackageList(const std::string& output)
{
    std::vector<AptPackage> packages;
    for (const std::string& line : Lines(output)) {
        AptPackage package(line);
        if (!package.version.empty())
            packages.push_back(std::move(package));
    }
    return packages;
}

std::vector<std::string> PageSoftwareUpdate::OfferedVersions(const std::vector<AptPackage>& packages, bool newOnly)
{
    std::vector<std::string> versions;
    for (const AptPackage& package : packages) {
        // Only versions of our own package, and only texts that are versions,
        // ever become part of an install command.
        if (package.name != kPackage || !NPackageVersion::IsDebianVersion(package.version))
            continue;
        if (newOnly && NPackageVersion::CompareDebian(package.version, kAppVersion) < 0)
            continue;
        versions.push_back(package.version);
    }
    return versions;
}

void PageSoftwareUpdate::FillList(NUIListParam& list, const std::vector<std::string>& labels)
{
    for (int i = 0; i < kListSize; ++i) {
        NListItem* item = list.GetListItem(i);
        if (item == nullptr)
            continue;
        const bool used = i < static_cast<int>(labels.size());
        item->SetLabel(used ? labels[static_cast<std::size_t>(i)] : std::string());
        item->SetEnabled(used);
        item->SetDisplayed(used);
        if (i == 0 && list.GetId() != 1)
            list.GoToID(1, NListParam::CURRENT_MOVED);
    }
}

void PageSoftwareUpdate::RefreshOnlineList()
{
    std::lock_guard<std::mutex> lock(mWork);
    SetStatus(Text("STATUS_REFRESH"));

    // The package sources refuse to answer with a clock far off: give network
    // time a moment to set it; the refresh goes on in any case.
    std::string clock = NPage::ProcessExec({"sudo", "/usr/bin/timedatectl"}, true);
    NPage::ProcessExec({"sudo", "/usr/bin/timedatectl", "set-ntp", "true"}, true);
    const auto start = std::chrono::steady_clock::now();
    const auto step = std::clamp(options.clockWait / 4, std::chrono::milliseconds(1), std::chrono::milliseconds(100));
    // Asked again after each pause, also after one that a busy host made
    // longer than the whole wait: the last look is never skipped.
    const auto synchronised = [&clock] { return clock.find("System clock synchronized: yes") != std::string::npos; };
    if (!synchronised()) {
        do {
            std::this_thread::sleep_for(step);
            clock = NPage::ProcessExec({"sudo", "/usr/bin/timedatectl"}, true);
        } while (!synchronised() && std::chrono::steady_clock::now() - start < options.clockWait);
    }
    if (!options.simulation)
        NPage::ProcessExec({"sudo", "/usr/bin/timedatectl", "set-ntp", "false"}, true);

    NPage::ProcessExec({"sudo", "apt", "update"}, true);
    const std::string output = NPage::ProcessExec({"apt", "list", "-a", kPackage}, true);
    const std::vector<std::string> versions = OfferedVersions(ParsePackageList(output), newOnly.GetValue());
    FillList(onlineList, versions);
    // Only a list with something to choose lets the operator install.
    installOnlineButton.SetEnabled(!versions.empty());
    SetStatus(Text("STATUS_WAIT"));
}

void PageSoftwareUpdate::InstallOnline()
{
    std::unique_lock<std::mutex> lock(mWork);
    SetStatus(Text("STATUS_INSTALL"));
    const std::string version = onlineList.GetLabel();
    std::cout << "Install [" << version << "] from online " << std::endl;

    bool offered = false;
    for (int i = 0; i < kListSize; ++i) {
        const NListItem* item = onlineList.GetListItem(i);
        offered = offered || (item != nullptr && item->IsDisplayed() && item->GetLabel() == version);
    }
    if (version.empty() || !offered || !NPackageVersion::IsDebianVersion(version)) {
        ShowError("no version selected");
        return;
    }
    const NCommandResult result = NCommandRunner::Instance().Run(
        {"sudo", "/usr/bin/apt", "install", "-y", "--allow-downgrades", std::string(kPackage) + "=" + version});
    std::cout << "Command returned " << result.mExitCode << "\n" << result.mOutput << std::endl;
    if (!result.Succeeded()) {
        ShowError(result.mOutput.empty() ? "apt ended with status " + std::to_string(result.mExitCode)
                                         : result.mOutput);
        return;
    }
    // apt's wording differs between releases: what counts is the version now installed.
    const std::string installed = InstalledVersion(NPage::ProcessExec({"apt", "list", "-a", kPackage}, true));
    if (installed != version) {
        ShowError("version " + version + " is not installed (installed: " +
                  (installed.empty() ? std::string("none") : installed) + ")\n" + result.mOutput);
        return;
    }
    const bool downgrade = NPackageVersion::CompareDebian(version, kAppVersion) < 0;
    lock.unlock();
    if (NPage::AskForRestart(link, Text(downgrade ? "DOWNGRADE_COMPLETE" : "UPDATE_COMPLETE")))
        NPage::IssueRestart();
}

std::vector<std::string> PageSoftwareUpdate::ArchivesOn(const std::string& drive)
{
    struct Archive {
        std::string path;
        fs::file_time_type written;
    };
    std::vector<Archive> archives;
    std::error_code ec;
    for (fs::directory_iterator it(drive, ec), end; !ec && it != end; it.increment(ec)) {
        // Links could lead off the drive: only plain files count.
        if (!it->is_regular_file(ec) || it->is_symlink(ec))
            continue;
        const std::string name = it->path().filename().string();
        if (name.find(kPackage) == std::string::npos || !EndsWith(name, ".zip"))
            continue;
        archives.push_back({(fs::path(drive) / name).string(), it->last_write_time(ec)});
    }
    std::sort(archives.begin(), archives.end(), [](const Archive& a, const Archive& b) {
        return a.written != b.written ? a.written > b.written : a.path < b.path;
    });
    std::vector<std::string> paths;
    for (Archive& archive : archives)
        paths.push_back(std::move(archive.path));
    return paths;
}

void PageSoftwareUpdate::RefreshUSBList()
{
    std::lock_guard<std::mutex> lock(mWork);
    const std::string drive = GetRemoveableDriveLetter();
    if (drive.empty()) {
        installUsbButton.SetEnabled(false);
        return;
    }
    std::cout << "UpdateUSBLists for " << drive << std::endl;
    const std::vector<std::string> archives = ArchivesOn(drive);
    FillList(usbList, archives);
    installUsbButton.SetEnabled(!archives.empty());
}

bool PageSoftwareUpdate::InstallPackageFile(const std::string& path)
{
    const NCommandResult result =
        NCommandRunner::Instance().Run({"sudo", "/usr/bin/apt", "install", "-y", "--allow-downgrades", path});
    if (result.Succeeded())
        return true;
    ShowError(fs::path(path).filename().string() + ": " +
              (result.mOutput.empty() ? "apt ended with status " + std::to_string(result.mExitCode)
                                      : result.mOutput));
    return false;
}

void PageSoftwareUpdate::InstallUSB()
{
    std::unique_lock<std::mutex> lock(mWork);
    SetStatus(Text("STATUS_INSTALL"));
    const std::string archive = usbList.GetLabel();
    std::cout << "Install " << archive << " from USB " << std::endl;
    bool appInstalled = false;
    try {
        // Only an archive that lies in the drive's top folder now is opened.
        const std::string drive = GetRemoveableDriveLetter();
        const std::vector<std::string> archives = drive.empty() ? std::vector<std::string>() : ArchivesOn(drive);
        if (archive.empty() || std::find(archives.begin(), archives.end(), archive) == archives.end()) {
            ShowError("no archive selected on the drive");
            return;
        }
        const fs::path root(options.packageRoot);
        const fs::path unpacked = root / kPackage;
        const fs::path copied = root / ".archive";
        fs::remove_all(unpacked);
        fs::remove_all(copied);
        fs::create_directories(unpacked);
        fs::create_directories(copied);
        // The archive is checked and unpacked from a copy of our own, so what
        // is installed is what was checked, even if the drive changes meanwhile.
        const fs::path copy = copied / fs::path(archive).filename();
        fs::copy_file(archive, copy, fs::copy_options::overwrite_existing);
        const std::string digest = NTechnosoftSw::GetDigestPath(archive);
        if (fs::is_regular_file(digest))
            fs::copy_file(digest, NTechnosoftSw::GetDigestPath(copy.string()), fs::copy_options::overwrite_existing);
        std::string reason;
        if (!NTechnosoftSw::MatchesShippedDigest(copy.string(), reason)) {
            std::cout << "Archive refused: " << reason << std::endl;
            ShowError("archive refused: " + reason);
            return;
        }
        const NCommandResult unzip =
            NCommandRunner::Instance().Run({"unzip", "-o", copy.string(), "-d", root.string()});
        if (!unzip.Succeeded()) {
            ShowError("unzip ended with status " + std::to_string(unzip.mExitCode) + "\n" + unzip.mOutput);
            return;
        }

        std::vector<std::string> files;
        std::error_code ec;
        for (fs::directory_iterator it(unpacked, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec) && !it->is_symlink(ec))
                files.push_back(it->path().string());
        std::sort(files.begin(), files.end());
        std::string server, connector, app;
        std::vector<std::string> additional;
        for (const std::string& path : files) {
            std::cout << "Found potential updates " << path << std::endl;
            const std::string name = fs::path(path).filename().string();
            // apt reads anything that is not a package file as a package name.
            if (!EndsWith(name, ".deb")) {
                std::cout << "Not a package, skipped: " << path << std::endl;
                continue;
            }
            if (name.find("hmi-server") != std::string::npos)
                server = path;
            else if (name.find("hmi-connector") != std::string::npos)
                connector = path;
            else if (name.find(kPackage) != std::string::npos)
                app = path;
            else
                additional.push_back(path);
        }
        // Dependencies first, the application last.
        for (const std::string& path : additional)
            if (!InstallPackageFile(path))
                return;
        for (const std::string* path : {&server, &connector, &app})
            if (!path->empty() && !InstallPackageFile(*path))
                return;
        appInstalled = !app.empty();
    } catch (const std::exception& error) {
        std::cout << "Error updating from USB " << error.what() << std::endl;
        ShowError(error.what());
        return;
    }
    lock.unlock();
    if (appInstalled && NPage::AskForRestart(link, Text("UPDATE_COMPLETE")))
        NPage::IssueRestart();
}

std::string PageSoftwareUpdate::GetRemoveableDriveLetter()
{
    return watcher.FirstDrive(haveRemoveableDrive, doesntHaveRemoveableDrive);
}

void PageSoftwareUpdate::MonitorPass()
{
    if (watcher.DriveCountChanged())
        trigger.SetValue(2);
    if (watcher.DriveCount() < 1)
        return;
    // A drive pulled between the count and the look-up is seen on the next pass.
    const std::string drive = GetRemoveableDriveLetter();
    if (drive.empty())
        return;
    const std::size_t archives = ArchivesOn(drive).size();
    if (archives != lastArchiveCount) {
        lastArchiveCount = archives;
        trigger.SetValue(3);
    }
}

UxString PageSoftwareUpdate::GetCommandValue() const
{
    return commandWidget->GetRecord().currentValue;
}
