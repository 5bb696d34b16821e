#pragma once
// Named trees of parameters: the settings of a part, the preferences, the
// cycle's command and status, a tool, a material's settings blocks.
//
// A group neither owns its parameters nor its sub-groups: a class derived
// from NParamGroup holds them as members and adds them in its constructor.
// The root of a tree observes every parameter added anywhere in it and raises
// its changed flag whenever one of them notifies.
//
// Copies: a copy of a group starts with empty lists, so that it never refers
// to the parameters of the group it was copied from. A derived class that
// holds its parameters and sub-groups as members hangs its own copies in
// again from its copy constructor, either by adding them as its ordinary
// constructor does or with AdoptMembers(source):
//
//     MySettings(const MySettings& other) : NParamGroup(other), mSpeed(other.mSpeed) { AdoptMembers(other); }

#include "nutils/param/NObserver.h"
#include "nutils/param/NParam.h"
#include "nutils/setup/NSetupGroup.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace NUtils {

class NParamGroup : public NObserver, public NSetupGroup {
public:
    NParamGroup(const std::string& name, NParamGroup* parent = nullptr, unsigned index = 0);
    // Name, description, index and changed flag; no parent, and the lists
    // start empty (see above).
    NParamGroup(const NParamGroup& other);
    // Name, description, index and changed flag; this group keeps its own lists and parent.
    NParamGroup& operator=(const NParamGroup& other);
    ~NParamGroup() override = default;

    void UpdateObserver(NObservable* source, void* argument) override;

    const std::string& GetName() const { return mName; }
    // The setup-group base keeps the name given at construction.
    void Rename(const std::string& name) { mName = name; }
    // "/root/sub/.../name/".
    std::string GetPath() const;
    void SetDescription(const std::string& description) { mDescription = description; }
    const std::string& GetDescription() const { return mDescription; }
    void SetParent(NParamGroup* parent) { mParent = parent; }
    NParamGroup* GetParent() const { return mParent; }
    void SetIndex(unsigned index) { mIndex = index; }
    unsigned GetIndex() const { return mIndex; }

    void Add(NParam& param);
    void Add(NParam* param);
    void Add(NParamGroup& group);
    void Add(NParamGroup* group);
    // Takes the group out of the sub-groups; registrations made by Add stay.
    void Remove(const NParamGroup& group);

    NParam* GetParam(unsigned index) const { return mParams.at(index); }
    // The first direct parameter of that name; throws NWException when there is none.
    NParam* GetParam(const std::string& name) const;
    // The first parameter of this group with that name, or nullptr.
    NParam* FindParam(const std::string& name) const;
    unsigned GetNumberOfParam() const { return static_cast<unsigned>(mParams.size()); }
    // Throws std::out_of_range beyond the count.
    NParamGroup& GetGroup(unsigned index) const { return *mGroups.at(index); }
    // With the empty name every sub-group, otherwise those of that name.
    unsigned GetNumberOfGroup(const std::string& name = "") const;
    // Every parameter added to the tree while this group was its root.
    const std::vector<NParam*>& GetAllParams() const { return mAllParams; }

    // The changed flag of the tree (raised on the root); cleared by the setup system after saving.
    bool IsChanged() const { return mChanged.load(); }
    void SetChanged(bool changed) { mChanged = changed; }

    bool IsSetToDefault() const;
    void ResetToDefault();
    // Values by parameter name, sub-groups by position. A parameter missing here
    // is skipped; a value a parameter refuses is logged and the copy goes on.
    void CopyFromGroup(const NParamGroup* source);
    void CopyFromGroup(const NParamGroup& source) { CopyFromGroup(&source); }
    // Defaults by parameter name, sub-groups by position, except the listed parameters.
    void CopyDefaultsFromGroup(const NParamGroup* source, const std::vector<NParam*>& excepted = {});
    void DebugPrint(bool recursive, unsigned depth) const;

protected:
    // For a derived class whose parameters and sub-groups are its members:
    // adds this object's own members in the order the source lists its
    // members; entries of the source that are not its members are shared.
    template <class Derived>
    void AdoptMembers(const Derived& source)
    {
        AdoptMembersRaw(source, &source, static_cast<Derived*>(this), sizeof(Derived));
    }

private:
    NParamGroup* Root();
    void Register(NParam* param);
    void AdoptMembersRaw(const NParamGroup& source, const void* sourceObject, void* thisObject, size_t size);

    std::vector<NParam*> mParams;
    std::vector<NParamGroup*> mGroups;
    std::string mName;
    std::string mDescription;
    NParamGroup* mParent = nullptr;
    unsigned mIndex = 0;
    std::atomic<bool> mChanged{false};
    std::vector<NParam*> mAllParams;
};

} // namespace NUtils
