#pragma once
// A folder of the working tree: created when missing, its files and
// sub-folders listed with their ages, trees copied. Paths written with
// backslashes are accepted and turned into forward slashes.

#include "nutils/thread/NLog.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace NUtils {
class NDoubleParam;
}

class NFolder {
public:
    NFolder();
    // Stores the path without a trailing slash and creates the folder when missing.
    explicit NFolder(const std::string& path);
    virtual ~NFolder() = default;

    // Whether the path is an existing folder; logs why not in the io category.
    bool FolderExists(const std::string& path);
    // Creates the folder with all missing parents.
    bool CreateFolder(const std::string& path);
    // Removes it and everything in it; true when anything was removed.
    bool DeleteFolder(const std::string& path);
    // Removes this folder's content by removing it and creating it again.
    void ClearFolder();

    const std::string& GetFolderName() const { return mFolderName; }
    // The path with a trailing slash.
    std::string GetFolderPath() const { return mPath + "/"; }
    // Working folder, a slash, then the path.
    std::string GetFolderFullPath() const;
    static std::string GetCurrentWorkingDirectory();
    char GetDriveLetter() const;

    static std::string AddSlash(const std::string& text);
    static std::string RemoveSlash(const std::string& text);
    static std::string ConvertSlashesIfNeeded(const std::string& text);

    void ScanForFiles();
    void ScanForFolders();
    unsigned GetNumberOfFiles();
    unsigned GetNumberOfSubfolders();
    // Rescans; in scan order, or with byAge the newest first (equal ages in path order).
    std::vector<std::string> GetFileList(bool byAge);
    std::map<std::string, int64_t> GetFileAges();
    std::vector<std::string> GetSubfolderList();
    // Rescans; the oldest file (the first in path order among equals); empty when there is none.
    std::string GetOldestFile();
    // Rescans; the newest file whose path contains the text and ends with the
    // ending (each test skipped when empty); empty when none passes.
    std::string GetNewestFile(const std::string& contains, const std::string& ending);
    // Name of the file at that index of the last scan; empty beyond it.
    std::string GetFileName(unsigned index) const;
    bool IsFileExist(const std::string& name);
    unsigned GetRecursiveNumFiles();
    void Rename(const std::string&) {}

    // Copies the tree into destination; the number of files written.
    unsigned CopyTo(const std::string& destination, bool overwrite);
    // Copies the files whose lower-cased name contains filter ("*" takes all),
    // reporting progress in percent, until stop (when given) is set; the source
    // paths of the files written.
    std::vector<std::string> CopyToAndReturnList(const std::string& destination, bool overwrite,
                                                 const std::string& filter, NUtils::NDoubleParam* progress,
                                                 const std::atomic<bool>* stop);

private:
    static bool CopyFile(const std::string& from, const std::string& to, bool overwrite);

    std::string mPath;
    std::string mFolderName;
    NLogSource mLogSource{"Folder"};
    std::vector<std::string> mFiles;
    std::vector<std::string> mSubfolders;
    std::map<std::string, int64_t> mFileAges;
};

// Also reachable as NUtils::NFolder.
namespace NUtils {
using ::NFolder;
} // namespace NUtils
