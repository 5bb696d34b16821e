#pragma once
// A named group of a version-1 setup tree: the parameters stored directly in
// it and its sub-groups, neither owned.

#include "nutils/param/NParam.h"

#include <string>
#include <vector>

class NSetupGroup {
public:
    explicit NSetupGroup(const std::string& name);
    // The copy refers to the same sub-groups and parameters.
    NSetupGroup(const NSetupGroup&) = default;
    NSetupGroup& operator=(const NSetupGroup&) = default;
    virtual ~NSetupGroup() = default;

    // Appends; the same group may be added twice.
    void AddGroup(NSetupGroup* group);
    // Appends unless that very parameter is already held.
    void AddParam(NUtils::NParam* param);
    // Removes its first occurrence.
    void RemoveParam(NUtils::NParam* param);
    // Takes the first sub-group of that name out of the list (not destroyed).
    void RemoveGroup(const std::string& name);
    void ClearGroups() { mGroups.clear(); }

    // First sub-group or parameter of that name, or none.
    NSetupGroup* GetGroup(const std::string& name) const;
    NUtils::NParam* GetParam(const std::string& name) const;
    unsigned GetNbrOfGroup() const { return static_cast<unsigned>(mGroups.size()); }
    NSetupGroup* GetGroup(unsigned index) const { return mGroups.at(index); }
    unsigned GetNbrOfParam() const { return static_cast<unsigned>(mParams.size()); }
    NUtils::NParam* GetParam(unsigned index) const { return mParams.at(index); }
    // Room for that many parameters: groups that know their parameters take
    // them without growing the list step by step.
    void ReserveParams(size_t count) { mParams.reserve(count); }

    // A sub-group at any depth changed, or a parameter of this group reports a changed value.
    bool HasChanged() const;

    const std::string& GetName() const { return mName; }
    void SetName(const std::string& name) { mName = name; }

protected:
    // Empties both lists (the objects are not destroyed).
    void ClearSetupLists()
    {
        mGroups.clear();
        mParams.clear();
    }

private:
    std::string mName;
    std::vector<NSetupGroup*> mGroups;
    std::vector<NUtils::NParam*> mParams;
};

// Also reachable as NUtils::NSetupGroup.
namespace NUtils {
using ::NSetupGroup;
} // namespace NUtils
