#pragma once
// The store of a lens database: DCS packets as text files in a folder tree,
// a folder per manufacturer and one file per model and eye size. Saves and
// loads packets for a job, sweeps loose files into their manufacturer
// folders and builds the manufacturer level of the tree on its own thread.
//
// Names taken from packets, folders, files and operators never leave the
// database folder: a name holding a slash or backslash, a control character,
// a leading dot (".", ".." included) or nothing at all is refused, and every
// path is checked to lie inside the database folder before anything is
// created, moved or deleted.
//
// One re-entrant lock guards the tree and the files; every operation of the
// store and of its nodes takes it.

#include "dcs/NDcsDBRecord.h"
#include "dcs/NDcsDBTree.h"
#include "dcs/NDcsPacket.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "nutils/NBoolParam.h"
#include "nutils/NFolder.h"
#include "nutils/NListParam.h"
#include "nutils/NThread.h"
#include "nutils/NWLanguage.h"

class NDcsDatabase : public NUtils::NWLanguage, public NThread {
public:
    using LabelSet = std::set<std::string>;

    NDcsDatabase(const std::string& folder, unsigned int fileLimit, const std::string& extension);
    ~NDcsDatabase() override;
    NDcsDatabase(const NDcsDatabase&) = delete;
    NDcsDatabase& operator=(const NDcsDatabase&) = delete;

    void Execute() override;

    // Writes the packet's records of the set to the file of its key. False
    // when a file is there and overwrite is not set. Raises
    // "ERR_TOO_MANY_FILES", "ERR_FRAME_INFO_MISSING", "ERR_INVALID_NAME" and
    // "ERR_WRITE_FAILED".
    bool SaveInfo(const NDcsPacket& packet, const LabelSet& labels, bool overwrite);
    // Merges the stored records of the set that carry a value into the
    // packet. False when nothing is stored for its key.
    bool LoadInfo(NDcsPacket* packet, const LabelSet& labels);

    void ExtractFrameInfo(const NDcsPacket& packet, NDcsDBRecord& key) const;
    static std::string GetDcsRecord(const NDcsPacket& packet, const std::string& label);
    static std::string StripQuotes(const std::string& text);
    // Folder path + mfr + "/" + mfr model eyesize " Eye" extension; creates
    // the manufacturer folder. Raises "ERR_INVALID_NAME" for a name that is
    // not allowed in a file name.
    std::string GetFileName(const NDcsDBRecord& key);

    void RefreshDataBaseContents();
    // Called with the lock held.
    void CopyLooseFilesIntoSubFolders();

    // Manufacturer level of the tree.
    NDcsDBMfr* GetManufacturer(const std::string& name, bool create);
    static bool IsSameMfr(const NDcsDBMfr* node, const std::string& name);
    void FillManufacturerList(NUtils::NListParam& list, bool addBlank, const std::string& filter);
    // Moves every file of the manufacturer to the new name (new files first,
    // the old ones removed only after all were written). False when the new
    // name is refused or a write failed; the old folder then stays.
    bool RenameManufacturer(NDcsDBMfr* node, const std::string& newName);
    bool RenameManufacturer(const std::string& oldName, const std::string& newName);
    void DeleteMfr(NDcsDBMfr* node);
    void DeleteMfr(const std::string& name);
    void CreateTree(std::vector<NDcsDBMfr*>& list);
    void ExportTo(const std::string& target, const std::string& mfrFilter, const std::string& modelFilter,
                  const std::string& eyeFilter, bool flag);
    void CleanupMfr();
    static void ReplaceStringInPlace(std::string& text, const std::string& oldText, const std::string& newText);

    // A name that may stand as one folder or file name level.
    static bool IsSafeName(const std::string& name);
    // The path lies strictly inside the database folder.
    bool IsInsideFolder(const std::string& path) const;
    // Writes the packet's record lines as read to the path through a
    // temporary file in the same folder; false when that failed.
    bool WriteLinesSafely(const NDcsPacket& packet, const std::string& path) const;
    // Removes the file when it lies inside the folder; a missing file is no error.
    void RemoveFile(const std::string& path) const;
    // Deletes the folder of the path when it holds no regular file.
    void RemoveFolderIfEmpty(const std::string& path) const;

    std::unique_lock<std::recursive_mutex> LockTree() const { return std::unique_lock(mTreeLock); }

    const std::string& GetExtension() const { return mExtension; }
    std::string GetFolderPath() const { return mFolder.GetFolderPath(); }
    unsigned int GetFileLimit() const { return mFileLimit; }
    bool IsTooManyFiles() const { return mTooManyFiles.load(); }
    std::size_t GetNumberOfManufacturers() const;
    NDcsDBMfr* GetManufacturerAt(std::size_t index) const;
    void Stop() { mStop.store(true); }

    NUtils::NBoolParam mRefreshContents;
    std::atomic<bool> mWatchEnabled{false};

protected:
    unsigned int mFileLimit;
    std::atomic<bool> mTooManyFiles{false};
    NFolder mFolder;
    mutable std::recursive_mutex mTreeLock;
    std::vector<std::unique_ptr<NDcsDBMfr>> mManufacturers;
    std::vector<std::unique_ptr<NDcsDBMfr>> mRetired;
    std::atomic<bool> mStop{false};
    std::string mExtension;
    NDcsPacket mLastPacket;

private:
    std::string LastFileName() const;
    // The canonical form of the database folder.
    std::string mCanonicalFolder;
};

// Texts of the store (module "NDcs", class "NDcsDatabase").
class NDcsDatabase_Language : public NUtils::NWLanguageDefinition {
public:
    NDcsDatabase_Language();
    void DefineText() override;
};
