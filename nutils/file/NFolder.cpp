/*
 * Keeps one normalised path and answers questions about that folder by scanning it. The scans
 * refill the member lists, and the listing methods scan first, so they show the folder as it is at
 * the call; only the lookup by index relies on the scan before it. Work on whole trees builds
 * another NFolder for each sub-folder and recurses, so every level has lists of its own. A folder
 * that cannot be read makes a scan throw std::filesystem::filesystem_error.
 */
#include "nutils/file/NFolder.h"

#include "nutils/param/NDoubleParam.h"
#include "nutils/file/NFileReader.h"
#include "nutils/file/NFileWriter.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
// Looks for forward slashes only, which the scans ensure with generic_string: "a/b.txt" gives
// "b.txt".
std::string NameOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
} // namespace

NFolder::NFolder() = default;

NFolder::NFolder(const std::string& path)
{
    if (!path.empty()) {
        // Slashes are converted before the last one is removed: "data\logs\" is stored as
        // "data/logs".
        mPath = RemoveSlash(ConvertSlashesIfNeeded(path));
        if (!FolderExists(mPath))
            CreateFolder(mPath);
    }
    // The name needs a slash before it: "data/logs" gives "logs", while "logs" alone gives an
    // empty name. Sub-folders found by a scan carry their parent's path in front, so the copying
    // gets a name for them.
    size_t slash = mPath.find_last_of('/');
    mFolderName = slash == std::string::npos ? std::string() : mPath.substr(slash + 1);
}

bool NFolder::FolderExists(const std::string& path)
{
    std::string p = RemoveSlash(path);
    std::error_code ec;
    // With the error_code form a missing or unreachable path is logged and answered with false
    // instead of thrown.
    fs::file_status status = fs::status(p, ec);
    if (ec || !fs::exists(status)) {
        NLog::Log(&mLogSource, NLog::LOG_IO, 4, "Cannot access %s", p.c_str());
        return false;
    }
    if (!fs::is_directory(status)) {
        NLog::Log(&mLogSource, NLog::LOG_IO, 4, "%s Is not a valid folder", p.c_str());
        return false;
    }
    return true;
}

bool NFolder::CreateFolder(const std::string& path)
{
    // create_directories answers false for a folder that already exists, so its result is not
    // passed on; a failure arrives as an exception.
    fs::create_directories(ConvertSlashesIfNeeded(path));
    return true;
}

bool NFolder::DeleteFolder(const std::string& path)
{
    // remove_all counts the folder itself too: one holding two files gives 3, a missing path gives
    // 0 and so false.
    return fs::remove_all(ConvertSlashesIfNeeded(path)) > 0;
}

void NFolder::ClearFolder()
{
    // Unlike DeleteFolder, a file system error does not throw here.
    std::error_code ec;
    fs::remove_all(mPath, ec);
    fs::create_directories(mPath, ec);
}

// Joins text only, so the stored path has to be relative: "logs" under "/work" gives "/work/logs".
std::string NFolder::GetFolderFullPath() const
{
    return GetCurrentWorkingDirectory() + "/" + mPath;
}

std::string NFolder::GetCurrentWorkingDirectory()
{
    return RemoveSlash(ConvertSlashesIfNeeded(fs::current_path().generic_string()));
}

char NFolder::GetDriveLetter() const
{
    // Simply the first character of the working folder, which is '/' on Linux.
    std::string cwd = fs::current_path().generic_string();
    return cwd.empty() ? '\0' : cwd[0];
}

std::string NFolder::AddSlash(const std::string& text)
{
    if (!text.empty() && text.back() == '/')
        return text;
    return text + "/";
}

// Takes off at most one slash of either kind, so "a//" becomes "a/".
std::string NFolder::RemoveSlash(const std::string& text)
{
    if (!text.empty() && (text.back() == '/' || text.back() == '\\'))
        return text.substr(0, text.size() - 1);
    return text;
}

std::string NFolder::ConvertSlashesIfNeeded(const std::string& text)
{
    std::string converted = text;
    std::replace(converted.begin(), converted.end(), '\\', '/');
    return converted;
}

void NFolder::ScanForFiles()
{
    mFiles.clear();
    mFileAges.clear();
    // One reading serves all files, so their ages are comparable. It comes from the file clock
    // because last_write_time is counted on that clock.
    auto now = fs::file_time_type::clock::now();
    for (const fs::directory_entry& entry : fs::directory_iterator(mPath)) {
        if (!entry.is_regular_file())
            continue;
        std::string path = entry.path().generic_string();
        mFiles.push_back(path);
        // Ages are whole seconds with the fraction cut off, so files written shortly after each
        // other often share one.
        auto age = std::chrono::duration_cast<std::chrono::seconds>(now - entry.last_write_time()).count();
        mFileAges[path] = static_cast<int64_t>(age);
    }
}

void NFolder::ScanForFolders()
{
    mSubfolders.clear();
    for (const fs::directory_entry& entry : fs::directory_iterator(mPath))
        if (entry.is_directory())
            mSubfolders.push_back(entry.path().generic_string());
}

// Call this, or another method that scans for files, before going through GetFileName by index.
unsigned NFolder::GetNumberOfFiles()
{
    ScanForFiles();
    return static_cast<unsigned>(mFiles.size());
}

unsigned NFolder::GetNumberOfSubfolders()
{
    ScanForFolders();
    return static_cast<unsigned>(mSubfolders.size());
}

std::vector<std::string> NFolder::GetFileList(bool byAge)
{
    ScanForFiles();
    // Sorting a copy leaves mFiles in scan order, so an index into a list sorted by age does not
    // fit GetFileName.
    std::vector<std::string> files = mFiles;
    if (byAge) {
        std::sort(files.begin(), files.end(), [this](const std::string& a, const std::string& b) {
            int64_t ageA = mFileAges[a], ageB = mFileAges[b];
            // The path decides between equal ages, which keeps the order repeatable: b at 5 s, a
            // at 5 s and c at 2 s come out as c, a, b.
            return ageA != ageB ? ageA < ageB : a < b;
        });
    }
    return files;
}

std::map<std::string, int64_t> NFolder::GetFileAges()
{
    ScanForFiles();
    return mFileAges;
}

std::vector<std::string> NFolder::GetSubfolderList()
{
    ScanForFolders();
    return mSubfolders;
}

std::string NFolder::GetOldestFile()
{
    ScanForFiles();
    std::string oldest;
    int64_t oldestAge = 0;
    for (const auto& [path, age] : mFileAges) {
        // The first file is taken whatever its age; otherwise a folder whose files are all of age
        // 0 would give no result. The strict comparison keeps the first path among equals, as the
        // map runs in path order.
        if (oldest.empty() || age > oldestAge) {
            oldest = path;
            oldestAge = age;
        }
    }
    return oldest;
}

std::string NFolder::GetNewestFile(const std::string& contains, const std::string& ending)
{
    ScanForFiles();
    std::string newest;
    int64_t newestAge = 0;
    for (const auto& [path, age] : mFileAges) {
        // The whole path is searched, so a match in a folder's name counts too.
        if (!contains.empty() && path.find(contains) == std::string::npos)
            continue;
        // The length test comes first, or the subtraction would wrap for a path shorter than the
        // ending. For "logs/a.xml" and ".xml" it compares the 4 characters from position 6.
        if (!ending.empty() &&
            (path.size() < ending.size() || path.compare(path.size() - ending.size(), ending.size(), ending) != 0))
            continue;
        if (newest.empty() || age < newestAge) {
            newest = path;
            newestAge = age;
        }
    }
    return newest;
}

std::string NFolder::GetFileName(unsigned index) const
{
    if (index >= mFiles.size())
        return {};
    return NameOf(mFiles[index]);
}

// Matches the exact name, with case, among the regular files directly in this folder.
bool NFolder::IsFileExist(const std::string& name)
{
    ScanForFiles();
    for (const std::string& file : mFiles)
        if (NameOf(file) == name)
            return true;
    return false;
}

unsigned NFolder::GetRecursiveNumFiles()
{
    // Own files first, then each sub-folder's total: 2 files here and 3 in a sub-folder give 5.
    unsigned count = GetNumberOfFiles();
    for (const std::string& sub : GetSubfolderList())
        count += NFolder(sub).GetRecursiveNumFiles();
    return count;
}

bool NFolder::CopyFile(const std::string& from, const std::string& to, bool overwrite)
{
    if (NFileReader::FileExists(to.c_str()) && !overwrite)
        return false;
    // Binary mode on both sides keeps the bytes unchanged. The whole file is held in memory
    // between reading and writing.
    NFileReader reader(from, NFileReader::MODE_BINARY);
    reader.Open();
    std::string content = reader.ToString();
    reader.Close();
    NFileWriter writer(to, NFileWriter::MODE_BINARY);
    writer.Open();
    writer.Write(content);
    return true;
}

unsigned NFolder::CopyTo(const std::string& destination, bool overwrite)
{
    // Building the target creates it, so the files have a folder to go to and empty sub-folders
    // are copied as well. The destination must lie outside this folder, or it would be listed
    // below as one of its own sub-folders.
    NFolder target(destination);
    unsigned count = 0;
    for (const std::string& sub : GetSubfolderList()) {
        NFolder folder(sub);
        count += folder.CopyTo(target.mPath + "/" + folder.GetFolderName(), overwrite);
    }
    ScanForFiles();
    for (const std::string& file : mFiles)
        if (CopyFile(file, target.mPath + "/" + NameOf(file), overwrite))
            ++count;
    return count;
}

std::vector<std::string> NFolder::CopyToAndReturnList(const std::string& destination, bool overwrite,
                                                      const std::string& filter, NUtils::NDoubleParam* progress,
                                                      const std::atomic<bool>* stop)
{
    NFolder target(destination);
    std::vector<std::string> written;
    // A null stop never stops. The flag is looked at before each sub-folder and each file, so a
    // copy already begun is finished.
    auto stopped = [stop] { return stop && stop->load(); };
    for (const std::string& sub : GetSubfolderList()) {
        if (stopped())
            break;
        NFolder folder(sub);
        auto list = folder.CopyToAndReturnList(target.mPath + "/" + folder.GetFolderName(), overwrite, filter,
                                               progress, stop);
        written.insert(written.end(), list.begin(), list.end());
    }
    ScanForFiles();
    std::vector<std::string> files = mFiles;
    for (size_t i = 0; i < files.size() && !stopped(); ++i) {
        // Set before each file and counted per folder: four files give 0, 25, 50 and 75, and every
        // sub-folder starts again at 0.
        if (progress)
            progress->SetValue(static_cast<double>(i) / static_cast<double>(files.size()) * 100.0);
        std::string name = NameOf(files[i]);
        std::string lower = name;
        // tolower needs a value in the range of unsigned char, hence the lambda's parameter type.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // Only the name is lower-cased, so the filter must be given in lower case: "log" takes
        // "Error.LOG". A '*' anywhere in it, or an empty filter, takes every file.
        if (filter.find('*') == std::string::npos && lower.find(filter) == std::string::npos)
            continue;
        if (CopyFile(files[i], target.mPath + "/" + name, overwrite))
            written.push_back(files[i]);
    }
    if (progress && stopped())
        progress->SetValue(100.0);
    return written;
}
