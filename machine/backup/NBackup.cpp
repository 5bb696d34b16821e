/*
 * Collects file paths in a list, writes them into one zip archive, then deletes surplus archives.
 * Execute drives this: it picks a free name, fills the list through AddFolder or AddTree, calls
 * CreateZipFile and applies the limits. Paths reach the list through AddFile, which holds back the
 * password file. The age queries and limits read the backups folder anew instead of remembering
 * what was written. The archive lock is recursive because the public methods that take it call one
 * another.
 */
#include "machine/backup/NBackup.h"

#include "machine/backup/NArchiveLock.h"
#include "machine/files/NSafeFileName.h"

#include "nutils/file/NFolder.h"
#include "nutils/file/NZip.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NThread.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using namespace NUtils;

namespace {

const NLogSource gBackupLog("Backup");
// Deep enough for any working folder; a deeper tree (or a loop) is not followed.
constexpr unsigned kMaxFolderDepth = 16;
// Names tried for archives taken within the same second.
constexpr int kMaxSameSecondArchives = 1000;

// "backups/Kv4_1.zip" gives "Kv4_1.zip"; a path without a slash comes back whole.
std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Needs no length check: compare uses only the characters there are, so a shorter text is simply
// unequal.
bool StartsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

// The length check must come first: without it the unsigned subtraction would wrap for a short
// text, and compare would throw.
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The password file (and its temporary and set-aside copies) stays out of every archive.
bool IsPasswordFile(const std::string& path)
{
    return StartsWith(FileNameOf(path), "password.xml");
}

// Numbers are not padded: year 2024, month 3 and day 7 give "2024-3-7". LimitDailyBackups searches
// archive names for this same text, so both uses must keep one format.
std::string DateText(const NSystemTime& time)
{
    return std::to_string(time.GetYear()) + "-" + std::to_string(time.GetMonth()) + "-" + std::to_string(time.GetDay());
}

} // namespace

// The names between percent signs must match those given to NWStringVar where the error is raised.
void NBackup_Language::DefineText()
{
    SetText("ERR_CREATE_ARCHIVE", "Unable to create the backup archive %FILE_NAME%.");
    SetText("ERR_WRITE_ARCHIVE", "The backup archive %FILE_NAME% could not be written.");
}

NBackup::NBackup(NStringParam* serialNumber, Clock clock)
    : mSerialNumber(serialNumber),
      mClock(clock ? std::move(clock) : Clock([] {
          // GetCurrentTimes hands over an object to be freed; the unique_ptr does so after the
          // value is copied out.
          std::unique_ptr<NSystemTime> now(NSystemTime::GetCurrentTimes());
          return *now;
      })),
      mTexts(NBackup_Language().GetClassID())
{
    mNumFilesZipped.Init(0, 0, INT_MAX, "NumFilesZipped");
    mNumFilesToZip.Init(0, 0, INT_MAX, "NumFilesToZip");
    // The object is made only for its effect on the disk: the folder is there before
    // AddSystemFiles lists it.
    NFolder temp("temp");
}

// The limits delete only what passes here, so a change to the names in ArchivePath must be matched
// here. Without a serial number the name still begins with "Kv4_", as the date brings its own
// underscore.
bool NBackup::IsBackupArchive(const std::string& path)
{
    const std::string name = FileNameOf(path);
    return EndsWith(name, ".zip") && (StartsWith(name, "Kv4_") || StartsWith(name, "SystemBackup"));
}

// For serial part "123" on 2024-3-7 at 9:05:02 the result is "Kv4_123_2024-3-7_9-5-2.zip" behind
// the folder, then the same with "_1" if that is taken. The folder is joined as it stands, hence
// its closing slash.
std::string NBackup::ArchivePath(unsigned flags, const std::string& archiveFolder, const NSystemTime& now) const
{
    std::string base;
    if (flags == WHOLE_FOLDER) {
        base = archiveFolder + "SystemBackup";
    } else {
        base = archiveFolder + "Kv4";
        if (mSerialNumber)
            base += "_" + NSafeFileName::Part(mSerialNumber->GetValue());
        base += "_" + DateText(now) + "_" + std::to_string(now.GetHour()) + "-" + std::to_string(now.GetMinute()) +
                "-" + std::to_string(now.GetSecond());
    }
    std::string path = base + ".zip";
    // symlink_status looks at the link itself, so a name held by a broken link also counts as
    // taken.
    std::error_code ec;
    for (int n = 1; n < kMaxSameSecondArchives && fs::exists(fs::symlink_status(path, ec)); ++n)
        path = base + "_" + std::to_string(n) + ".zip";
    return path;
}

void NBackup::Execute(unsigned flags, const std::string& archiveFolder, const std::string& workingFolder,
                      NDoubleParam* progress)
{
    std::lock_guard<std::recursive_mutex> lock(NArchiveLock::Get());
    NFolder backups(kBackupFolder);
    ClearFileList();
    std::printf("Backup Started\n");
    // The time is read once, so date and time in the name belong to the same moment.
    const NSystemTime now = mClock();
    const std::string path = ArchivePath(flags, archiveFolder, now);
    std::printf("Add files to backup %s\n", path.c_str());
    // Tested for equality, not as a bit: STANDARD (255) goes to the other branch, where each set
    // bit adds its group.
    if (flags == WHOLE_FOLDER) {
        AddEntireKv4Folder(workingFolder.empty() ? "." : workingFolder);
    } else {
        if (flags & SYSTEM_FILES)
            AddSystemFiles();
        if (flags & JOB_FILES)
            AddJobFiles();
        if (flags & FRAME_FILES)
            AddFrameFiles();
    }
    // If this throws, the limits below are not applied, so a failed backup costs no older archive.
    CreateZipFile(path, progress);
    LimitNumOfBackups();
}

void NBackup::ClearFileList()
{
    mFileList.clear();
    mNumFilesZipped.SetValue(0);
    mNumFilesToZip.SetValue(0);
}

// Duplicates are not filtered: a path added twice is listed twice.
void NBackup::AddFile(const std::string& path)
{
    if (IsPasswordFile(path))
        return;
    mFileList.push_back(path);
}

// The filter is searched for in the whole path, not just at its end: ".xml" also takes
// "setup/a.xml.bak".
void NBackup::AddFolder(const std::string& folder, const std::string& filter)
{
    // A folder that cannot be read is logged and left out, so that it does not cost the rest of
    // the backup. Paths added before the error stay listed.
    try {
        NFolder listed(folder);
        for (const std::string& path : listed.GetFileList(false))
            if (filter == "*" || path.find(filter) != std::string::npos)
                AddFile(path);
    } catch (const fs::filesystem_error& e) {
        NLog::Log(&gBackupLog, NLog::LOG_SYS, NLog::LEVEL_ERR, "Folder %s left out of the backup: %s", folder.c_str(),
                  e.what());
    }
}

// The start folder has depth 0. At depth 16 a folder's own files are still taken, but its
// sub-folders are not.
void NBackup::AddTree(const std::string& folder, unsigned depth)
{
    AddFolder(folder, "*");
    if (depth >= kMaxFolderDepth) {
        NLog::Log(&gBackupLog, NLog::LOG_SYS, NLog::LEVEL_WRN, "Folders below %s left out of the backup: too deep",
                  folder.c_str());
        return;
    }
    std::vector<std::string> subfolders;
    try {
        subfolders = NFolder(folder).GetSubfolderList();
    } catch (const fs::filesystem_error& e) {
        NLog::Log(&gBackupLog, NLog::LOG_SYS, NLog::LEVEL_ERR, "Folders below %s left out of the backup: %s",
                  folder.c_str(), e.what());
    }
    // Linked folders are not entered, which keeps out loops and trees outside the folder.
    std::error_code ec;
    for (const std::string& sub : subfolders)
        if (!fs::is_symlink(sub, ec))
            AddTree(sub, depth + 1);
}

void NBackup::AddSubFolder(const std::string& folder)
{
    AddTree(folder, 0);
}

void NBackup::AddEntireKv4Folder(const std::string& folder)
{
    AddTree(folder, 0);
}

// AddFolder does not descend, so the sub-folders of setup are named one by one; only temp is taken
// with its whole tree.
void NBackup::AddSystemFiles()
{
    AddFolder("setup", ".xml");
    AddFolder("setup/process", ".xml");
    AddFolder("setup/toolstore", ".xml");
    AddFolder("logs", ".log");
    AddFolder("logs", ".csv");
    AddSubFolder("temp");
}

void NBackup::CreateZipFile(const std::string& path, NDoubleParam* progress)
{
    // Taken here too, because this method is public and can run without Execute.
    std::lock_guard<std::recursive_mutex> lock(NArchiveLock::Get());
    std::printf("Creating backup %s\n", path.c_str());
    // Set before the archive exists, so after a failure it still names the archive that was tried.
    mLastFileName = path;
    try {
        ZRV::NZip::CreateNewZip(path.c_str(), "");
    } catch (const std::exception& e) {
        NWException error(mTexts.GetStringID("ERR_CREATE_ARCHIVE"), NWStringVar("FILE_NAME", path));
        error.AddChildException(NWException(std::string(e.what())));
        NLog::Log(&gBackupLog, NLog::LOG_SYS, NLog::LEVEL_ERR, "%s", error.ToString().c_str());
        throw error;
    }
    // The counters are int parameters, so the count is capped to fit.
    const int count = static_cast<int>(std::min<size_t>(mFileList.size(), INT_MAX));
    mNumFilesToZip.SetValue(count);
    // The counter moves before a file is added, the progress after it: four files report 25, 50,
    // 75 and 100 percent. An empty list skips the loop, and with it the division by zero.
    for (int i = 0; i < count; ++i) {
        mNumFilesZipped.SetValue(i + 1);
        ZRV::NZip::AddFiletoZip(mFileList[static_cast<size_t>(i)].c_str());
        if (progress)
            progress->SetValue(100.0 * static_cast<double>(i + 1) / static_cast<double>(count));
    }
    // The status goes only into the log text; whether the backup succeeded is judged by the file
    // on disk.
    const int status = ZRV::NZip::CloseZipFile("");
    if (mSettleTimeMs)
        NThread::Sleep(mSettleTimeMs);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        std::printf("unable to create backup \n");
        // An archive of nothing is never written: only a missing archive of
        // listed files is a failure.
        if (count == 0)
            return;
        NWException error(mTexts.GetStringID("ERR_WRITE_ARCHIVE"), NWStringVar("FILE_NAME", path));
        NLog::Log(&gBackupLog, NLog::LOG_SYS, NLog::LEVEL_ERR, "%s (status %d)", error.ToString().c_str(), status);
        throw error;
    }
}

std::vector<NBackup::Archive> NBackup::Archives()
{
    std::vector<Archive> archives;
    NFolder backups(kBackupFolder);
    for (const auto& [path, age] : backups.GetFileAges())
        if (IsBackupArchive(path))
            archives.push_back({path, age});
    return archives;
}

// The strict comparison keeps the first of equal ages: with ages 500, 200 and 200 the second
// archive wins. The empty path marks that nothing is chosen yet.
std::pair<std::string, int64_t> NBackup::GetNewestBackup()
{
    std::pair<std::string, int64_t> newest{"", 0};
    for (const Archive& archive : Archives())
        if (newest.first.empty() || archive.mAge < newest.second)
            newest = {archive.mPath, archive.mAge};
    return newest;
}

// An age of 129600 seconds gives 1.5 days, and 40 days are reported as 30. The 999 lies above that
// cap, so callers can tell that there is no archive, and it also makes TakeDailyBackup act.
double NBackup::DaysSinceLastBackup()
{
    const auto [path, age] = GetNewestBackup();
    if (path.empty())
        return 999.0;
    const double days = static_cast<double>(age) / 86400.0;
    std::printf("Newest Backup = %s days since creation %f\n", path.c_str(), days);
    return std::min(days, 30.0);
}

void NBackup::TakeDailyBackup()
{
    // Held across the check and the backup, so another thread's backup cannot come between them.
    std::lock_guard<std::recursive_mutex> lock(NArchiveLock::Get());
    if (DaysSinceLastBackup() > 1.0)
        Execute(STANDARD, "./backups/", NFolder::GetCurrentWorkingDirectory() + "/", nullptr);
    // Also limits the folder on a start where no backup was due.
    LimitNumOfBackups();
}

// remove returns false without an error code when the file is already gone, hence the "not found"
// text. The result lets LimitNumOfBackups count only real deletions.
bool NBackup::Delete(const std::string& path)
{
    std::error_code ec;
    if (fs::remove(path, ec) && !ec)
        return true;
    NLog::Log(&gBackupLog, NLog::LOG_SYS, NLog::LEVEL_ERR, "Unable to delete the backup %s: %s", path.c_str(),
              ec ? ec.message().c_str() : "not found");
    return false;
}

void NBackup::LimitDailyBackups(int keep)
{
    std::lock_guard<std::recursive_mutex> lock(NArchiveLock::Get());
    const auto [newest, newestAge] = GetNewestBackup();
    if (newest.empty())
        return;
    // The underscores on both sides keep "2024-1-1" from matching "2024-1-11". Whole-folder
    // archives carry no date and so are not counted here.
    const std::string today = "_" + DateText(mClock()) + "_";
    std::vector<std::string> sameDay;
    for (const Archive& archive : Archives())
        if (archive.mPath != newest && archive.mAge - newestAge <= 86400 &&
            FileNameOf(archive.mPath).find(today) != std::string::npos)
            sameDay.push_back(archive.mPath);
    std::printf("Found %zu backups within 1 day\n", sameDay.size());
    // In path order, which is not always the age order: the names carry unpadded numbers.
    const size_t kept = keep > 0 ? static_cast<size_t>(keep) : 0;
    // Adding to i instead of subtracting from the size avoids unsigned wrap when there are fewer
    // archives than kept. With five found and two kept, indexes 0 to 2 are deleted.
    for (size_t i = 0; i + kept < sameDay.size(); ++i)
        Delete(sameDay[i]);
}

void NBackup::LimitNumOfBackups()
{
    std::lock_guard<std::recursive_mutex> lock(NArchiveLock::Get());
    // Runs before the listing below, so that the total counts only what the daily limit left.
    LimitDailyBackups(kSameDayArchives);
    std::vector<Archive> archives = Archives();
    // Oldest first; on equal ages the first in path order.
    std::stable_sort(archives.begin(), archives.end(),
                     [](const Archive& a, const Archive& b) { return a.mAge > b.mAge; });
    // Falls only on a successful deletion: of 22 archives the three oldest go, and if one of them
    // cannot be deleted the next oldest goes instead.
    size_t remaining = archives.size();
    // One pass: an archive that cannot be deleted is passed over, never retried.
    for (const Archive& archive : archives) {
        if (remaining <= kMaxArchives)
            break;
        if (Delete(archive.mPath))
            --remaining;
    }
}
