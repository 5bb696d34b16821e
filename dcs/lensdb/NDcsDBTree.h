#pragma once
// The three levels of a lens database below the store: manufacturers (one per
// folder), their models (read from the "FRAM" lines of the manufacturer's
// packet files) and the models' eye sizes (one per packet file).
//
// Every operation of a node takes its database's tree lock (re-entrant), so
// reads, list fills, renames and deletes of one database never overlap.
// Children released by a list fill, a delete or a merge are kept as retired
// nodes for the life of their parent, so that the user pointers of list items
// filled before stay valid whatever other threads fill or refresh meanwhile.

#include "nutils/file/NFolder.h"
#include "nutils/param/NListParam.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class NDcsDBFolder;
class NDcsDBMfr;
class NDcsDBModel;

class NDcsDBEyeSize {
public:
    NDcsDBEyeSize(NDcsDBModel* model, std::string name, std::string packetPath);
    virtual ~NDcsDBEyeSize() = default;
    NDcsDBEyeSize(const NDcsDBEyeSize&) = delete;
    NDcsDBEyeSize& operator=(const NDcsDBEyeSize&) = delete;

    const std::string& GetName() const { return mName; }
    void SetName(const std::string& name) { mName = name; }
    const std::string& GetPacketPath() const { return mPacketPath; }
    void SetPacketPath(const std::string& path) { mPacketPath = path; }
    NDcsDBModel* GetModel() const { return mModel; }

    bool operator==(const NDcsDBEyeSize& other) const;
    bool operator==(const std::string& name) const;
    bool operator()(const NDcsDBEyeSize& other) const { return *this == other; }

    // Copies the packet file into the folder under its own file name.
    // Returns false when nothing could be written.
    bool ExportFile(const std::string& folder) const;

private:
    std::string mName;
    std::string mPacketPath;
    NDcsDBModel* mModel;
};

class NDcsDBModel {
public:
    NDcsDBModel(NDcsDBMfr* mfr, std::string name);
    virtual ~NDcsDBModel() = default;
    NDcsDBModel(const NDcsDBModel&) = delete;
    NDcsDBModel& operator=(const NDcsDBModel&) = delete;

    const std::string& GetName() const { return mName; }
    void SetName(const std::string& name) { mName = name; }
    NDcsDBMfr* GetMfr() const { return mMfr; }

    bool operator==(const NDcsDBModel& other) const;
    bool operator==(const std::string& name) const;
    bool operator()(const NDcsDBModel& other) const { return *this == other; }

    // First entry of that name (ignoring case); with create, a new entry is
    // appended when there is none.
    NDcsDBEyeSize* GetEyeSize(const std::string& name, bool create, const std::string& packetPath);
    static bool IsSameEye(const NDcsDBEyeSize* node, const std::string& name);
    // Reads the eye sizes from the manufacturer's packet files whose frame
    // name is exactly this model's name; appends what is new.
    void CreateEyeSizes();
    // Releases the entries in memory (all, or all but the last).
    void ClearEyeSizes(bool keepLast);
    void FillEyeSizeList(NUtils::NListParam& list, bool keepLast, bool addBlank, const std::string& filter);

    // Rewrites the entry's file under the new name (new file first, the old
    // one removed only after the write succeeded). False when the new name is
    // not allowed in a file name or the write failed; nothing changes then.
    bool RenameEyeSize(NDcsDBEyeSize* node, const std::string& newName);
    bool RenameEyeSize(const std::string& oldName, const std::string& newName);
    void MergeDuplicates(int index);

    void DeleteAll();
    void DeleteEyeSize(NDcsDBEyeSize* node);
    void DeleteEyeSize(const std::string& name);

    void ExportFiles(const std::string& target) const;

    std::size_t GetNumberOfEyeSizes() const;
    NDcsDBEyeSize* GetEyeSizeAt(std::size_t index) const;
    int IndexOf(const NDcsDBEyeSize* node) const;

private:
    friend class NDcsDBMfr;
    std::unique_lock<std::recursive_mutex> LockTree() const;
    NDcsDBFolder* Database() const;
    // Takes the entry out of the list and keeps it retired.
    void Retire(std::size_t index);

    std::string mName;
    std::vector<std::unique_ptr<NDcsDBEyeSize>> mEyeSizes;
    std::vector<std::unique_ptr<NDcsDBEyeSize>> mRetired;
    NDcsDBMfr* mMfr;
};

class NDcsDBMfr : public NFolder {
public:
    // The folder is created when missing; an empty path touches nothing.
    NDcsDBMfr(std::string name, const std::string& folderPath, NDcsDBFolder* database = nullptr);
    ~NDcsDBMfr() override = default;
    NDcsDBMfr(const NDcsDBMfr&) = delete;
    NDcsDBMfr& operator=(const NDcsDBMfr&) = delete;

    const std::string& GetName() const { return mName; }
    void SetName(const std::string& name) { mName = name; }
    NDcsDBFolder* GetDatabase() const { return mDatabase; }
    // The folder's path without a trailing slash.
    const std::string& GetPath() const { return mFolderPathText; }

    bool operator==(const NDcsDBMfr& other) const;
    bool operator==(const std::string& name) const;
    bool operator()(const NDcsDBMfr& other) const { return *this == other; }

    NDcsDBModel* GetModel(const std::string& name, bool create);
    static bool IsSameModel(const NDcsDBModel* node, const std::string& name);
    // Reads the models from the "FRAM" lines of the folder's files; appends what is new.
    void CreateModels();
    void ClearModels(bool keepLast);
    void FillModelList(NUtils::NListParam& list, bool keepLast, bool addBlank, const std::string& filter);

    // Rewrites every file of the model under the new name, then merges a
    // model of the same name into this one. False when the new name is not
    // allowed or a write failed (the files written so far keep the new name).
    bool RenameModel(NDcsDBModel* node, const std::string& newName);
    bool RenameModel(const std::string& oldName, const std::string& newName);
    void MergeDuplicates(int index);

    void DeleteAll();
    void DeleteModel(NDcsDBModel* node);

    void ExportFiles(const std::string& target);

    std::size_t GetNumberOfModels() const;
    NDcsDBModel* GetModelAt(std::size_t index) const;
    int IndexOf(const NDcsDBModel* node) const;

private:
    friend class NDcsDBModel;
    std::unique_lock<std::recursive_mutex> LockTree() const;
    void Retire(std::size_t index);

    std::string mName;
    std::string mFolderPathText;
    std::vector<std::unique_ptr<NDcsDBModel>> mModels;
    std::vector<std::unique_ptr<NDcsDBModel>> mRetired;
    NDcsDBFolder* mDatabase;
};
