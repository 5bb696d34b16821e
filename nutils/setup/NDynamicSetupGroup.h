#pragma once
// The stored tree of the version-2 setup files: stored groups and stored
// values (texts) that mirror parameter groups and their parameters.
//
// A tree may hold groups and values for which no parameter exists yet; an
// owner inspects them by name and index, creates its parameter groups and
// links them, which passes the stored texts into the parameters. Once linked,
// every change of a parameter comes back into its stored value (observer).
//
// Locking: every node of one tree shares one recursive lock, taken by every
// operation here and by the notifications of the linked parameters, so that
// a parameter changed on one thread and an export on the autosave thread
// never meet on a half-written text. Nodes join a tree's lock when they are
// added to it; hand a tree to other threads only once it is built.

#include "nutils/param/NObserver.h"
#include "nutils/param/NParam.h"
#include "nutils/param/NParamGroup.h"
#include "nutils/setup/XMLNode.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class NDynamicSetupData;

// The lock shared by all nodes of one stored tree.
using NDynamicSetupLock = std::shared_ptr<std::recursive_mutex>;
// Stored values written by an export and the generation each had then: after
// a successful write only those still at that generation are marked saved.
using NDynamicSetupExported = std::unordered_map<const NDynamicSetupData*, uint64_t>;

class NDynamicSetupData : private NUtils::NObserver {
public:
    explicit NDynamicSetupData(const std::string& name);
    // Named after the parameter and linked to it (value and default taken from it).
    explicit NDynamicSetupData(NUtils::NParam& param);
    ~NDynamicSetupData() override;
    NDynamicSetupData(const NDynamicSetupData&) = delete;
    NDynamicSetupData& operator=(const NDynamicSetupData&) = delete;

    std::string GetName() const;
    std::string GetData() const;
    std::string GetDefaultData() const;
    void SetData(const std::string& text);
    void SetDefaultData(const std::string& text);
    // Value = default value when the default is not empty; nothing else moves.
    void ResetToDefaultData();

    // Throws "NDynamicSetupData already linked." or
    // "NDynamicSetupData::LinkParam: Param name doesn't match".
    void LinkParam(NUtils::NParam* param, bool import);
    // Throws "NDynamicSetupData is not linked." when unlinked.
    void UnLinkParam();
    bool IsLinkedWithParam() const;
    bool IsLinkedWithParam(const NUtils::NParam* param) const;
    NUtils::NParam* GetParam() const;

    bool HasChanged() const;
    void ClearHasChanged();

    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

    void ImportFromXml(const XMLNode& element, bool defaults);
    // Appends the value's element to parent and clears the changed flag; with
    // exported given the flag stays set and the value is recorded there.
    void ExportToXml(XMLNode& parent, NDynamicSetupExported* exported = nullptr);

    // V(element): checksum of a value element (its name and text).
    static uint32_t GetCRC(const XMLNode& element);
    // S(text).
    static uint32_t GetCRC(const std::string& text);
    static constexpr uint32_t kCrcModulo = 0x3FFFFFFF;

    bool IsMarkedToErase() const { return mMarkedToErase; }
    void SetMarkedToErase(bool marked) { mMarkedToErase = marked; }
    // Changes with every change of the value; unique across all stored values.
    uint64_t GetGeneration() const;
    // Clears the changed flag when the value is still at that generation.
    void ClearHasChangedAt(uint64_t generation);

    void SetTreeLock(const NDynamicSetupLock& lock) { mLock = lock; }
    const NDynamicSetupLock& GetTreeLock() const { return mLock; }

private:
    using Guard = std::lock_guard<std::recursive_mutex>;
    void Touch();
    // Hands the stored text to the linked parameter (the lock held).
    void TakeValue();

    std::string mName;
    std::string mValue;
    std::string mDefault;
    // The file the value was read from (for the log), empty when none.
    std::string mSource;
    NUtils::NParam* mParam = nullptr;
    bool mChanged = false;
    bool mMarkedToErase = false;
    uint64_t mGeneration;
    NDynamicSetupLock mLock;
};

class NDynamicSetupVectorOfData {
public:
    NDynamicSetupVectorOfData();
    virtual ~NDynamicSetupVectorOfData();
    NDynamicSetupVectorOfData(const NDynamicSetupVectorOfData&) = delete;
    NDynamicSetupVectorOfData& operator=(const NDynamicSetupVectorOfData&) = delete;

    // Appends and takes ownership.
    void AddData(NDynamicSetupData* data);
    // Appends a new stored value linked to the parameter.
    NDynamicSetupData* AddParam(NUtils::NParam& param);
    // The first stored value of that name; throws "NSetupGroup::GetData - name not found.".
    NDynamicSetupData* GetData(const std::string& name) const;
    // The parameter of the first linked value of that name; throws "NSetupGroup::GetParam - param not found.".
    NUtils::NParam* GetParam(const std::string& name) const;
    unsigned GetNbrOfData() const;
    NDynamicSetupData* GetData(unsigned position) const;
    bool HasChanged() const;

    void ImportDataFromXml(const XMLNode& element, unsigned index, bool defaults);
    void MarkDataToErase();
    void DeleteMarkedData();
    void SyncData(NUtils::NParamGroup& group, bool erase);
    void ResetToDefaultData();
    void DebugPrint(unsigned indent) const;
    std::string ToDebugString(unsigned indent) const;

    const NDynamicSetupLock& GetTreeLock() const { return mLock; }

protected:
    using Guard = std::lock_guard<std::recursive_mutex>;
    // The first value of that name or none.
    NDynamicSetupData* FindData(const std::string& name) const;
    // Makes this node and everything below it use the lock.
    virtual void AdoptTreeLock(const NDynamicSetupLock& lock);

    NDynamicSetupLock mLock;
    std::vector<std::unique_ptr<NDynamicSetupData>> mData;
};

class NDynamicSetupGroup : public NDynamicSetupVectorOfData {
public:
    NDynamicSetupGroup(const std::string& name, unsigned index);
    // Named and indexed after the parameter group and linked to it, still empty.
    explicit NDynamicSetupGroup(NUtils::NParamGroup& group);
    ~NDynamicSetupGroup() override;

    void DeleteAllGroup();
    // Appends and takes ownership.
    void AddGroup(NDynamicSetupGroup* group);
    // Appends a sub-group linked to the parameter group, filled with its
    // parameters and, recursively, its sub-groups.
    NDynamicSetupGroup* Add(NUtils::NParamGroup& group);
    // Links the stored sub-group of that name and index to the parameter group
    // and synchronises without erasing; Add when there is none.
    void Merge(NUtils::NParamGroup& group);

    // Throws "NDynamicSetupGroup:GetGroup() Can't find group with name and index." unless create.
    NDynamicSetupGroup* GetGroup(const std::string& name, unsigned index, bool create);
    unsigned GetNbrOfGroup(const std::string& name = "") const;
    NDynamicSetupGroup* GetGroup(unsigned position) const;
    // Throw "NDynamicSetupGroup:GetGroup() Can't find group with NParamGroup".
    NDynamicSetupGroup* GetGroup(const NUtils::NParamGroup& group) const;
    NDynamicSetupGroup* GetSubGroup(const NUtils::NParamGroup& group) const;
    void Remove(const NUtils::NParamGroup& group);
    void RemoveSubGroup(const NUtils::NParamGroup& group);
    void Remove(NDynamicSetupGroup* group);

    bool HasChanged() const;
    std::string GetName() const;
    void SetName(const std::string& name);
    unsigned GetIndex() const;
    void SetIndex(unsigned index);
    NUtils::NParamGroup* GetParamGroup() const;
    bool IsLinked() const;

    void UpdateParamGroupStructure(bool erase);
    void SyncGroup(bool erase);
    void MarkGroupsToErase();
    void DeleteMarkedGroups();

    // Reads the element's children into this group (values by name, groups by
    // name and index). A tree deeper than kMaxDepth below the element is
    // refused with an NWException before anything is read.
    void ImportFromXml(const XMLNode& element, bool defaults);
    void ImportGroupFromXml(const XMLNode& element, unsigned index, bool defaults);
    // Deepest nesting of elements a stored tree may have; the machine's own
    // trees stay far below it.
    static constexpr unsigned kMaxDepth = 100;
    // Levels of elements below element (0 for none), counted without nested
    // calls; counting stops as soon as it passes limit.
    static unsigned GetDepth(const XMLNode& element, unsigned limit);
    // Appends the values then the sub-groups to element (see NDynamicSetupData::ExportToXml).
    void ExportToXml(XMLNode& element, NDynamicSetupExported* exported = nullptr);
    // Clears the changed flags of the exported values still at their generation.
    void ClearExported(const NDynamicSetupExported& exported);
    // G(element): checksum of a group element.
    static uint32_t GetCRC(const XMLNode& element);
    static unsigned GetNodeIndex(const XMLNode& parent, const XMLNode& child);

    void ResetToDefaultData();
    void DebugPrint(bool recursive, unsigned level) const;
    std::string ToDebugString(bool recursive, unsigned level) const;

protected:
    void AdoptTreeLock(const NDynamicSetupLock& lock) override;

private:
    void ImportChildren(const XMLNode& element, bool defaults);
    NDynamicSetupGroup* FindGroup(const std::string& name, unsigned index) const;
    NDynamicSetupGroup* FindLinked(const NUtils::NParamGroup& group) const;

    std::string mName;
    std::vector<std::unique_ptr<NDynamicSetupGroup>> mGroups;
    NUtils::NParamGroup* mParamGroup = nullptr;
    unsigned mIndex;
    bool mMarkedToErase = false;
};

namespace NUtils {
using ::NDynamicSetupData;
using ::NDynamicSetupGroup;
using ::NDynamicSetupVectorOfData;
} // namespace NUtils
