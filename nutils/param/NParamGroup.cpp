/*
 * Holds parameters and subgroups in a tree and copies, resets, prints or checks them against their
 * defaults by walking it. Adding a parameter makes the root of the tree at that moment its
 * observer, so a notified change sets mChanged on that root, not on the group holding the
 * parameter. A group attached to its parent before it gets its parameters therefore has them
 * registered with the tree's root at once. Add also passes the members to the NSetupGroup base.
 */
#include "nutils/param/NParamGroup.h"

#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace NUtils {

NParamGroup::NParamGroup(const std::string& name, NParamGroup* parent, unsigned index)
    : NSetupGroup(name), mName(name), mDescription(name), mParent(parent), mIndex(index)
{
    // Add replaces mIndex by the count of siblings with the same name, so the index argument lasts
    // only for a group without a parent.
    if (parent)
        parent->Add(this);
}

// Copies the group's own data but none of its parameters or subgroups: the new group starts
// without a parent and with empty member lists. AdoptMembersRaw can fill them afterwards.
NParamGroup::NParamGroup(const NParamGroup& other)
    : NObserver(other),
      NSetupGroup(other),
      mName(other.mName),
      mDescription(other.mDescription),
      mParent(nullptr),
      mIndex(other.mIndex),
      mChanged(other.mChanged.load())
{
    ClearSetupLists();
}

// The place in the tree, the parameters and the subgroups stay those of this group; their values
// are not copied either, which is the work of CopyFromGroup.
NParamGroup& NParamGroup::operator=(const NParamGroup& other)
{
    if (this != &other) {
        mName = other.mName;
        mDescription = other.mDescription;
        mIndex = other.mIndex;
        mChanged = other.mChanged.load();
    }
    return *this;
}

void NParamGroup::UpdateObserver(NObservable*, void*)
{
    mChanged = true;
}

// Built from the root down: group "b" in root "a" gives "/a/" and then "/a/b/". The index is not
// part of it, so siblings of the same name share a path.
std::string NParamGroup::GetPath() const
{
    if (!mParent)
        return "/" + mName + "/";
    return mParent->GetPath() + mName + "/";
}

NParamGroup* NParamGroup::Root()
{
    NParamGroup* root = this;
    while (root->mParent)
        root = root->mParent;
    return root;
}

void NParamGroup::Register(NParam* param)
{
    NParamGroup* root = Root();
    // AddObserver ignores an observer already in the list, so registering a parameter again with
    // the same root does not double its notifications.
    param->AddObserver(root, OBSERVER_NORMAL);
    root->mAllParams.push_back(param);
}

void NParamGroup::Add(NParam& param)
{
    Add(&param);
}

void NParamGroup::Add(NParam* param)
{
    if (!param)
        return;
    // Only the pointer is kept, so the parameter has to outlive its use here. Unlike groups,
    // parameters are not checked for being in the list already.
    mParams.push_back(param);
    Register(param);
    NSetupGroup::AddParam(param);
}

void NParamGroup::Add(NParamGroup& group)
{
    Add(&group);
}

void NParamGroup::Add(NParamGroup* group)
{
    if (!group || std::find(mGroups.begin(), mGroups.end(), group) != mGroups.end())
        return;
    // Counted before the group joins the list, or it would count itself: the first group of a name
    // gets 0, the second 1.
    group->mIndex = GetNumberOfGroup(group->mName);
    mGroups.push_back(group);
    group->mParent = this;
    // mParent has to be set by now, because Register climbs through it to find the new root. The
    // group itself, if it was the root until now, stays an observer of these parameters too.
    for (NParam* param : group->mParams)
        Register(param);
    NSetupGroup::AddGroup(group);
}

void NParamGroup::Remove(const NParamGroup& group)
{
    auto it = std::find(mGroups.begin(), mGroups.end(), &group);
    if (it != mGroups.end())
        mGroups.erase(it);
    NSetupGroup::RemoveGroup(group.mName);
}

// Looks among this group's own parameters, not in subgroups, and the first of that name wins.
// Throws if there is none, where FindParam returns null.
NParam* NParamGroup::GetParam(const std::string& name) const
{
    for (NParam* param : mParams)
        if (param && param->GetName() == name)
            return param;
    throw NWException(std::string("Unable to find param by named in NParamGroup"));
}

unsigned NParamGroup::GetNumberOfGroup(const std::string& name) const
{
    // An empty name counts all subgroups.
    if (name.empty())
        return static_cast<unsigned>(mGroups.size());
    return static_cast<unsigned>(
        std::count_if(mGroups.begin(), mGroups.end(), [&](const NParamGroup* g) { return g->mName == name; }));
}

// Stops at the first parameter that differs; a group with no members counts as set to default.
bool NParamGroup::IsSetToDefault() const
{
    for (const NParam* param : mParams)
        if (!param->IsSetToDefault())
            return false;
    for (const NParamGroup* group : mGroups)
        if (!group->IsSetToDefault())
            return false;
    return true;
}

void NParamGroup::ResetToDefault()
{
    for (NParam* param : mParams)
        param->ResetToDefault();
    for (NParamGroup* group : mGroups)
        group->ResetToDefault();
}

namespace {

const NLogSource gCopyLogSource("NParamGroup");

// A value or default a parameter refused during a copy: the copy goes on, the
// failure is logged with where it happened.
void ReportRefused(const NParamGroup& group, const NParam& param, const char* what, const std::string& why)
{
    NLog::Log(&gCopyLogSource, NLog::LOG_SYS, NLog::LEVEL_ERR, "Copying the %s of %s%s failed: %s", what,
              group.GetPath().c_str(), param.GetName().c_str(), why.c_str());
}

std::string WhyOf(const NWException& error)
{
    return error.GetStringTranslatedForUI(false);
}

} // namespace

NParam* NParamGroup::FindParam(const std::string& name) const
{
    for (NParam* param : mParams)
        if (param && param->GetName() == name)
            return param;
    return nullptr;
}

// Parameters are matched by name but subgroups by position. Values travel as text, through the
// target's own SetValueAsString, so the target can refuse one without ending the copy.
void NParamGroup::CopyFromGroup(const NParamGroup* source)
{
    if (!source)
        return;
    for (const NParam* from : source->mParams) {
        if (!from)
            continue;
        // A parameter this group does not have is not copied.
        NParam* to = FindParam(from->GetName());
        if (!to)
            continue;
        try {
            to->SetValueAsString(from->ToString(), false, nullptr, true);
        } catch (const NWException& error) {
            ReportRefused(*this, *to, "value", WhyOf(error));
        } catch (const std::exception& error) {
            ReportRefused(*this, *to, "value", error.what());
        }
    }
    // The shorter list sets the end: with three subgroups in the source and two here, the third is
    // left out. Names are not compared.
    for (size_t j = 0; j < source->mGroups.size() && j < mGroups.size(); ++j)
        mGroups[j]->CopyFromGroup(source->mGroups[j]);
}

// The exceptions are pointers to parameters on the receiving side, not the source's. The list is
// handed down unchanged, so it may name parameters of subgroups as well.
void NParamGroup::CopyDefaultsFromGroup(const NParamGroup* source, const std::vector<NParam*>& excepted)
{
    if (!source)
        return;
    for (const NParam* from : source->mParams) {
        if (!from)
            continue;
        NParam* to = FindParam(from->GetName());
        if (!to || std::find(excepted.begin(), excepted.end(), to) != excepted.end())
            continue;
        try {
            to->SetDefaultValueAsString(from->GetDefaultToString());
        } catch (const NWException& error) {
            ReportRefused(*this, *to, "default", WhyOf(error));
        } catch (const std::exception& error) {
            ReportRefused(*this, *to, "default", error.what());
        }
    }
    for (size_t j = 0; j < source->mGroups.size() && j < mGroups.size(); ++j)
        mGroups[j]->CopyDefaultsFromGroup(source->mGroups[j], excepted);
}

void NParamGroup::DebugPrint(bool recursive, unsigned depth) const
{
    std::string indent(depth, ' ');
    std::printf("%s>%s #%d\n", indent.c_str(), mName.c_str(), static_cast<int>(mIndex));
    for (const NParam* param : mParams)
        std::printf("%s -%s #%d : %s\n", indent.c_str(), param->GetName().c_str(), 0, param->ToString().c_str());
    for (const NParamGroup* group : mGroups) {
        if (recursive)
            group->DebugPrint(true, depth + 1);
        else
            std::printf("%s >%s #%d\n", indent.c_str(), group->mName.c_str(), static_cast<int>(group->mIndex));
    }
    std::fflush(stdout);
}

// Rebuilds the member lists of a copied object whose parameters and groups are fields inside it.
// An entry within the source object is moved to the same offset here: with the source at 1000,
// size 200 and this object at 5000, an entry at 1040 becomes 5040. One at 1200 or beyond lies
// outside and is taken as it is. Both objects need the same layout, and the fields here must
// already be constructed, since Add uses them.
void NParamGroup::AdoptMembersRaw(const NParamGroup& source, const void* sourceObject, void* thisObject,
                                  size_t size)
{
    auto begin = reinterpret_cast<uintptr_t>(sourceObject);
    auto end = begin + size;
    auto target = reinterpret_cast<uintptr_t>(thisObject);
    auto map = [&](const void* entry) -> void* {
        auto at = reinterpret_cast<uintptr_t>(entry);
        if (at >= begin && at < end)
            return reinterpret_cast<void*>(target + (at - begin));
        return const_cast<void*>(entry);
    };
    for (NParam* param : source.mParams)
        Add(static_cast<NParam*>(map(param)));
    // Add makes this group the parent of each one, including a group that lies outside the source
    // object.
    for (NParamGroup* group : source.mGroups)
        Add(static_cast<NParamGroup*>(map(group)));
}

} // namespace NUtils
