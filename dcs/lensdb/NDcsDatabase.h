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

#include "dcs/lensdb/NDcsDBFolder.h"
#include "dcs/lensdb/NDcsDBRecord.h"
#include "dcs/lensdb/NDcsDBTree.h"
#include "dcs/protocol/NDcsPacket.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "nutils/param/NBoolParam.h"
#include "nutils/file/NFolder.h"
#include "nutils/param/NListParam.h"
#include "nutils/thread/NThread.h"
#include "nutils/text/NWLanguage.h"

class NDcsDatabase : public NUtils::NWLanguage, public NThread, public NDcsDBFolder {
public:
    using LabelSet = std::set<std::string>;

    NDcsDatabase(const std::string& folder, unsigned int fileLimit, const std::string& extension);
    ~NDcsDatabase() override;
    NDcsDatabase(const NDcsDatabase&) = delete;
    NDcsDatabase& operator=(const NDcsDatabase&) = delete;

    void Execute() override;

    // Writes the packet's records of the set to the file of its key. False
    // when a file is there and overwrite is not set. Raises
    // "ERR_TOO_MANY_FILES", "ERR_FRAME_INFO_MISSING", "ERR_INVALID_NAME" (a
    // name that is no file name, or a link in the place of the file or of
    // its manufacturer folder) and "ERR_WRITE_FAILED".
    bool SaveInfo(const NDcsPacket& packet, const LabelSet& labels, bool overwrite);

    // Saves of many packets from several threads at once, as an import
    // makes them. The database folder is resolved once, when the bulk save
    // is made; each file's path is built from names checked as above and
    // checked lexically below that folder, and each manufacturer folder is
    // checked once per Hold not to be a link. Save writes what SaveInfo
    // writes, with the same results and failures (SaveInfo is a bulk save
    // of one packet). Save may run on several threads at once while one
    // thread holds the lock Hold returns; the saves of one file must come
    // from one thread in their order (packets of one file have the same
    // FileSlot).
    class BulkSave {
    public:
        BulkSave(NDcsDatabase& database, const LabelSet& labels, bool overwrite);
        BulkSave(const BulkSave&) = delete;
        BulkSave& operator=(const BulkSave&) = delete;

        // The database's lock, held for the saves until it is released.
        std::unique_lock<std::recursive_mutex> Hold();
        bool Save(const NDcsPacket& packet);
        // The same number for every packet that would be saved to the same file.
        std::size_t FileSlot(const NDcsPacket& packet) const noexcept;

    private:
        // The manufacturer folder made when missing; raises when it is a
        // link or cannot be made.
        void CheckFolder(const std::string& mfr);

        NDcsDatabase& mDatabase;
        const LabelSet mLabels;
        const bool mOverwrite;
        const std::string mFolder; // resolved; empty when nothing may be written
        std::mutex mCheckedLock;
        std::set<std::string> mChecked; // manufacturer folders checked since the last Hold
    };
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
    std::vector<std::unique_ptr<NDcsDBMfr>> mManufacturers;
    std::vector<std::unique_ptr<NDcsDBMfr>> mRetired;
    std::atomic<bool> mStop{false};

private:
    std::string LastFileName() const;
};

// Texts of the store (module "NDcs", class "NDcsDatabase").
class NDcsDatabase_Language : public NUtils::NWLanguageDefinition {
public:
    NDcsDatabase_Language();
    void DefineText() override;
};
