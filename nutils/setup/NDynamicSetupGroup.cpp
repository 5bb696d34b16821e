/*
 * Keeps a tree of named text values that mirrors the program's parameter groups and moves it
 * between XML and live parameters. Importing fills the stored text and passes it to linked
 * parameters; values without a parameter wait until the structure is synchronised and the link is
 * made. Parameter changes come back through the observer call, which marks the value changed and
 * gives it a new generation. Export records those generations so that flags can be cleared after a
 * successful write. The nodes of a tree share one recursive mutex, handed down whenever a node is
 * attached.
 */
#include "nutils/setup/NDynamicSetupGroup.h"

#include "nutils/setup/NSetupValue.h"

#include "nutils/text/NWException.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

// One counter for all values in the process, so no two changes share a number, even on different
// objects.
std::atomic<uint64_t> gGenerations{0};

uint64_t NextGeneration() { return ++gGenerations; }

// Recursive because tree methods call each other, and parameters call back, with the lock already
// held.
NDynamicSetupLock NewLock() { return std::make_shared<std::recursive_mutex>(); }

// GCC takes the format attribute on a declaration rather than after a definition's parameter list.
// It lets the compiler check arguments against the format.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // First pass, which just measures. It uses up its argument list, hence the copy; args is kept
    // for the real formatting.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative result means a formatting error and gives an empty string.
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // The size passed includes the terminator, which lands on the null that std::string already
    // keeps behind its last character.
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

// Debug lines are cut, line end included, to 252 characters.
std::string Cut(std::string line)
{
    if (line.size() > 252)
        line.resize(252);
    return line;
}

} // namespace

// ---------------------------------------------------------------- NDynamicSetupData

NDynamicSetupData::NDynamicSetupData(const std::string& name)
    : mName(name), mGeneration(NextGeneration()), mLock(NewLock())
{
}

// Starts from the parameter's current value and default instead of pushing anything into it.
NDynamicSetupData::NDynamicSetupData(NUtils::NParam& param) : NDynamicSetupData(param.GetName())
{
    LinkParam(&param, false);
}

NDynamicSetupData::~NDynamicSetupData()
{
    // The parameter holds a pointer to this observer, so it must be unhooked before the object
    // goes. A linked parameter must therefore still exist at this point.
    Guard guard(*mLock);
    if (mParam)
        mParam->RemoveObserver(this);
    mParam = nullptr;
}

std::string NDynamicSetupData::GetName() const
{
    Guard guard(*mLock);
    return mName;
}

std::string NDynamicSetupData::GetData() const
{
    Guard guard(*mLock);
    return mValue;
}

std::string NDynamicSetupData::GetDefaultData() const
{
    Guard guard(*mLock);
    return mDefault;
}

// The caller holds the lock. A new number makes an export recorded earlier no longer match, so
// ClearHasChangedAt leaves the flag alone.
void NDynamicSetupData::Touch()
{
    mGeneration = NextGeneration();
}

// Changes the stored text alone. A linked parameter is not told, and its next notification
// replaces this text with its own.
void NDynamicSetupData::SetData(const std::string& text)
{
    Guard guard(*mLock);
    mValue = text;
    mChanged = true;
    Touch();
}

void NDynamicSetupData::SetDefaultData(const std::string& text)
{
    Guard guard(*mLock);
    mDefault = text;
}

void NDynamicSetupData::ResetToDefaultData()
{
    Guard guard(*mLock);
    // An empty default means none is known, and the value then stays.
    if (!mDefault.empty()) {
        mValue = mDefault;
        Touch();
    }
}

// Ties the value to one parameter of the same name; a second link without UnLinkParam throws, even
// to the same parameter. With import the stored text goes to the parameter, as after loading a
// file; without it the parameter's value and default are copied here.
void NDynamicSetupData::LinkParam(NUtils::NParam* param, bool import)
{
    Guard guard(*mLock);
    if (mParam)
        throw NUtils::NWException("NDynamicSetupData already linked.");
    if (!param || param->GetName() != mName)
        throw NUtils::NWException("NDynamicSetupData::LinkParam: Param name doesn't match");
    mParam = param;
    if (import) {
        // Uses the source remembered at import time, because the file may have been read long
        // before this parameter existed.
        TakeValue();
        // A value read without a factory default keeps the parameter's own default.
        if (!mDefault.empty())
            param->SetDefaultValueAsString(mDefault);
    } else {
        mValue = param->ToString();
        mDefault = param->GetDefaultToString();
    }
    // Registered last, so that linking marks nothing changed.
    param->AddObserver(this, NUtils::OBSERVER_NORMAL);
}

// The stored text stays, so the value can still be exported without its parameter.
void NDynamicSetupData::UnLinkParam()
{
    Guard guard(*mLock);
    if (!mParam)
        throw NUtils::NWException("NDynamicSetupData is not linked.");
    mParam->RemoveObserver(this);
    mParam = nullptr;
}

bool NDynamicSetupData::IsLinkedWithParam() const
{
    Guard guard(*mLock);
    return mParam != nullptr;
}

bool NDynamicSetupData::IsLinkedWithParam(const NUtils::NParam* param) const
{
    Guard guard(*mLock);
    return mParam != nullptr && mParam == param;
}

NUtils::NParam* NDynamicSetupData::GetParam() const
{
    Guard guard(*mLock);
    return mParam;
}

bool NDynamicSetupData::HasChanged() const
{
    Guard guard(*mLock);
    return mChanged;
}

void NDynamicSetupData::ClearHasChanged()
{
    Guard guard(*mLock);
    mChanged = false;
}

uint64_t NDynamicSetupData::GetGeneration() const
{
    Guard guard(*mLock);
    return mGeneration;
}

// Called after a successful write with the generation that was exported. If the value was written
// at 12 and changed to 15 meanwhile, the numbers differ and the flag survives, so the newer value
// is saved later.
void NDynamicSetupData::ClearHasChangedAt(uint64_t generation)
{
    Guard guard(*mLock);
    if (mGeneration == generation)
        mChanged = false;
}

// Notification from the linked parameter, possibly on another thread. The value counts as changed
// even if its text comes out the same.
void NDynamicSetupData::UpdateObserver(NUtils::NObservable*, void*)
{
    Guard guard(*mLock);
    if (mParam)
        mValue = mParam->ToString();
    mChanged = true;
    Touch();
}

void NDynamicSetupData::ImportFromXml(const XMLNode& element, bool defaults)
{
    if (element.isEmpty())
        return;
    const char* text = element.getText(0);
    // An element without text leaves the stored value as it was instead of emptying it.
    if (!text)
        return;
    Guard guard(*mLock);
    mValue = text;
    Touch();
    // A default becomes both the current value and the factory value, which is why default files
    // have to be imported before value files.
    if (defaults) {
        mDefault = text;
        if (mParam) {
            mParam->SetValueAsString(mDefault, false, nullptr, true);
            mParam->SetDefaultValueAsString(mDefault);
        }
    } else {
        // Remembered for LinkParam, which may call TakeValue after the reading of the file is
        // over.
        mSource = NSetupValue::CurrentFile();
        if (mParam)
            TakeValue();
    }
}

// Needs mParam set and the lock held; both callers see to it.
void NDynamicSetupData::TakeValue()
{
    // A number the parameter refuses (outside its range, not finite, not a
    // whole number) leaves it as it was; the stored text follows it, so the
    // file is written again with the value kept.
    if (!NSetupValue::Apply(*mParam, mValue, mSource)) {
        mValue = mParam->ToString();
        mChanged = true;
        Touch();
    }
}

// With a map, changed values are recorded with their generation and keep their flags until
// ClearExported. Without one the flag is cleared here, before anything has reached the disk.
void NDynamicSetupData::ExportToXml(XMLNode& parent, NDynamicSetupExported* exported)
{
    Guard guard(*mLock);
    XMLNode child = parent.addChild(mName.c_str());
    child.addText(mValue.c_str());
    if (exported) {
        if (mChanged)
            (*exported)[this] = mGeneration;
    } else {
        mChanged = false;
    }
}

// Weighted byte sum with weights 1 to 20 that start again at the 21st byte. "ab" gives 97*1 + 98*2
// = 293 before the remainder. Stored checksums depend on this exact formula.
uint32_t NDynamicSetupData::GetCRC(const std::string& text)
{
    uint64_t c = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // The unsigned cast keeps bytes above 127 positive, whatever the sign of char on the
        // platform.
        const uint64_t byte = static_cast<unsigned char>(text[i]);
        c = (c + byte * (i % 20 + 1)) % kCrcModulo;
    }
    return static_cast<uint32_t>(c);
}

// Sum V of an element without children: first text plus name. For an element a holding the text 1
// that is 49 + 97 = 146 before the remainder.
uint32_t NDynamicSetupData::GetCRC(const XMLNode& element)
{
    if (element.isEmpty())
        return 0;
    uint64_t c = 0;
    if (const char* text = element.getText(0))
        c = (c + GetCRC(std::string(text))) % kCrcModulo;
    const char* name = element.getName();
    c = (c + GetCRC(std::string(name ? name : ""))) % kCrcModulo;
    return static_cast<uint32_t>(c);
}

// ---------------------------------------------------------------- NDynamicSetupVectorOfData

NDynamicSetupVectorOfData::NDynamicSetupVectorOfData() : mLock(NewLock()) {}

NDynamicSetupVectorOfData::~NDynamicSetupVectorOfData()
{
    // Each entry's destructor takes the same mutex again, which works because it is recursive.
    Guard guard(*mLock);
    mData.clear();
}

// The caller holds both the old and the new lock, so that no thread works on an entry while its
// mutex is exchanged.
void NDynamicSetupVectorOfData::AdoptTreeLock(const NDynamicSetupLock& lock)
{
    mLock = lock;
    for (auto& data : mData)
        data->SetTreeLock(lock);
}

// Takes ownership of the pointer. Names are not compared with existing entries; lookups by name
// return the first match.
void NDynamicSetupVectorOfData::AddData(NDynamicSetupData* data)
{
    if (!data)
        return;
    Guard guard(*mLock);
    {
        // Another thread may be notifying the value under its old lock.
        NDynamicSetupLock old = data->GetTreeLock();
        // old is a separate shared pointer that keeps the previous mutex alive until oldGuard has
        // released it, even if the entry held the last other reference.
        Guard oldGuard(*old);
        data->SetTreeLock(mLock);
    }
    mData.emplace_back(data);
}

NDynamicSetupData* NDynamicSetupVectorOfData::AddParam(NUtils::NParam& param)
{
    Guard guard(*mLock);
    auto data = std::make_unique<NDynamicSetupData>(param.GetName());
    // Set before linking, because from then on the parameter may notify the entry from another
    // thread.
    data->SetTreeLock(mLock);
    data->LinkParam(&param, false);
    mData.push_back(std::move(data));
    return mData.back().get();
}

// Returns the first entry with that name or null. The pointer stays valid until the entry is
// erased from this list.
NDynamicSetupData* NDynamicSetupVectorOfData::FindData(const std::string& name) const
{
    Guard guard(*mLock);
    for (const auto& data : mData)
        if (data->GetName() == name)
            return data.get();
    return nullptr;
}

NDynamicSetupData* NDynamicSetupVectorOfData::GetData(const std::string& name) const
{
    NDynamicSetupData* data = FindData(name);
    if (!data)
        throw NUtils::NWException("NSetupGroup::GetData - name not found.");
    return data;
}

// Skips entries without a parameter, so a name known just from a file throws as well.
NUtils::NParam* NDynamicSetupVectorOfData::GetParam(const std::string& name) const
{
    Guard guard(*mLock);
    for (const auto& data : mData)
        if (data->GetName() == name && data->IsLinkedWithParam())
            return data->GetParam();
    throw NUtils::NWException("NSetupGroup::GetParam - param not found.");
}

unsigned NDynamicSetupVectorOfData::GetNbrOfData() const
{
    Guard guard(*mLock);
    return static_cast<unsigned>(mData.size());
}

NDynamicSetupData* NDynamicSetupVectorOfData::GetData(unsigned position) const
{
    Guard guard(*mLock);
    // A position past the end gives null, unlike the lookup by name, which throws.
    return position < mData.size() ? mData[position].get() : nullptr;
}

bool NDynamicSetupVectorOfData::HasChanged() const
{
    Guard guard(*mLock);
    return std::any_of(mData.begin(), mData.end(), [](const auto& d) { return d->HasChanged(); });
}

// Ignores the index: repeated elements of one name go to the same entry, and the last one with
// text wins. An unknown name gets a new entry without a parameter, which keeps the file's text
// until a link is made.
void NDynamicSetupVectorOfData::ImportDataFromXml(const XMLNode& element, unsigned, bool defaults)
{
    Guard guard(*mLock);
    const char* name = element.getName();
    NDynamicSetupData* data = FindData(name ? name : "");
    if (!data) {
        auto fresh = std::make_unique<NDynamicSetupData>(name ? name : "");
        fresh->SetTreeLock(mLock);
        mData.push_back(std::move(fresh));
        data = mData.back().get();
    }
    data->ImportFromXml(element, defaults);
}

void NDynamicSetupVectorOfData::MarkDataToErase()
{
    Guard guard(*mLock);
    for (auto& data : mData)
        data->SetMarkedToErase(true);
}

void NDynamicSetupVectorOfData::DeleteMarkedData()
{
    Guard guard(*mLock);
    mData.erase(std::remove_if(mData.begin(), mData.end(), [](const auto& d) { return d->IsMarkedToErase(); }),
                mData.end());
}

// With erase this is mark and sweep. Stored A and B against a group with B and C: both are marked,
// B is unmarked, C is added and A is deleted. Without erase A stays, so values of parameters not
// yet registered survive.
void NDynamicSetupVectorOfData::SyncData(NUtils::NParamGroup& group, bool erase)
{
    Guard guard(*mLock);
    if (erase)
        MarkDataToErase();
    for (unsigned i = 0; i < group.GetNumberOfParam(); ++i) {
        NUtils::NParam* param = group.GetParam(i);
        if (!param)
            continue;
        if (NDynamicSetupData* data = FindData(param->GetName())) {
            data->SetMarkedToErase(false);
            // The entry came from a file before its parameter appeared, so the stored value is
            // pushed into the parameter.
            if (!data->IsLinkedWithParam())
                data->LinkParam(param, true);
        } else {
            // Nothing stored under this name: the parameter's own value is taken over.
            AddParam(*param);
        }
    }
    if (erase)
        DeleteMarkedData();
}

void NDynamicSetupVectorOfData::ResetToDefaultData()
{
    Guard guard(*mLock);
    for (auto& data : mData)
        data->ResetToDefaultData();
}

std::string NDynamicSetupVectorOfData::ToDebugString(unsigned indent) const
{
    Guard guard(*mLock);
    const std::string pad(indent, ' ');
    std::string out;
    for (const auto& data : mData) {
        const std::string def = data->GetDefaultData();
        // An asterisk marks a linked value. The temporary default text lives until the whole
        // statement ends, so its c_str is valid during formatting.
        out += Cut(Printf("%s -%s:%s %s %s %s\n", pad.c_str(), data->GetName().c_str(), data->GetData().c_str(),
                          data->IsLinkedWithParam() ? "*" : "", data->IsMarkedToErase() ? "(MARKED TO ERASE)" : "",
                          def.empty() ? "" : (" Default:" + def).c_str()));
    }
    return out;
}

void NDynamicSetupVectorOfData::DebugPrint(unsigned indent) const
{
    std::fputs(ToDebugString(indent).c_str(), stdout);
}

// ---------------------------------------------------------------- NDynamicSetupGroup

NDynamicSetupGroup::NDynamicSetupGroup(const std::string& name, unsigned index) : mName(name), mIndex(index) {}

// Remembers the group but reads none of its parameters; Add or UpdateParamGroupStructure fills the
// node.
NDynamicSetupGroup::NDynamicSetupGroup(NUtils::NParamGroup& group)
    : mName(group.GetName()), mParamGroup(&group), mIndex(group.GetIndex())
{
}

NDynamicSetupGroup::~NDynamicSetupGroup()
{
    DeleteAllGroup();
}

// Passes the lock down the whole subtree, whose old lock the caller must hold. A node left with
// another mutex would no longer be protected by its parent's guard.
void NDynamicSetupGroup::AdoptTreeLock(const NDynamicSetupLock& lock)
{
    NDynamicSetupVectorOfData::AdoptTreeLock(lock);
    for (auto& group : mGroups)
        group->AdoptTreeLock(lock);
}

void NDynamicSetupGroup::DeleteAllGroup()
{
    Guard guard(*mLock);
    while (!mGroups.empty())
        mGroups.erase(mGroups.begin());
}

// Takes ownership of the subtree and moves it to this tree's mutex while holding both locks.
void NDynamicSetupGroup::AddGroup(NDynamicSetupGroup* group)
{
    if (!group)
        return;
    Guard guard(*mLock);
    {
        NDynamicSetupLock old = group->GetTreeLock();
        Guard oldGuard(*old);
        group->AdoptTreeLock(mLock);
    }
    mGroups.emplace_back(group);
}

// Copies a parameter group with all its subgroups, calling itself for each level. It does not look
// for an existing node of the same name and index; Merge does. The returned pointer is owned by
// this tree.
NDynamicSetupGroup* NDynamicSetupGroup::Add(NUtils::NParamGroup& group)
{
    Guard guard(*mLock);
    auto stored = std::make_unique<NDynamicSetupGroup>(group);
    // Done before the node gets parameters or children, so that they inherit the right mutex.
    stored->AdoptTreeLock(mLock);
    NDynamicSetupGroup* result = stored.get();
    mGroups.push_back(std::move(stored));
    for (unsigned i = 0; i < group.GetNumberOfParam(); ++i)
        if (NUtils::NParam* param = group.GetParam(i))
            result->AddParam(*param);
    for (unsigned i = 0; i < group.GetNumberOfGroup(); ++i)
        result->Add(group.GetGroup(i));
    return result;
}

void NDynamicSetupGroup::Merge(NUtils::NParamGroup& group)
{
    Guard guard(*mLock);
    if (NDynamicSetupGroup* stored = FindGroup(group.GetName(), group.GetIndex())) {
        stored->mParamGroup = &group;
        // Without erasing, so file values that no parameter has claimed yet are kept.
        UpdateParamGroupStructure(false);
    } else {
        Add(group);
    }
}

// Name and index together identify a child: two siblings called axis are axis 0 and axis 1.
NDynamicSetupGroup* NDynamicSetupGroup::FindGroup(const std::string& name, unsigned index) const
{
    Guard guard(*mLock);
    for (const auto& group : mGroups)
        if (group->mName == name && group->mIndex == index)
            return group.get();
    return nullptr;
}

NDynamicSetupGroup* NDynamicSetupGroup::GetGroup(const std::string& name, unsigned index, bool create)
{
    Guard guard(*mLock);
    if (NDynamicSetupGroup* group = FindGroup(name, index))
        return group;
    if (!create)
        throw NUtils::NWException("NDynamicSetupGroup:GetGroup() Can't find group with name and index.");
    auto group = std::make_unique<NDynamicSetupGroup>(name, index);
    group->AdoptTreeLock(mLock);
    mGroups.push_back(std::move(group));
    return mGroups.back().get();
}

unsigned NDynamicSetupGroup::GetNbrOfGroup(const std::string& name) const
{
    Guard guard(*mLock);
    // An empty name counts all children.
    if (name.empty())
        return static_cast<unsigned>(mGroups.size());
    return static_cast<unsigned>(
        std::count_if(mGroups.begin(), mGroups.end(), [&](const auto& g) { return g->mName == name; }));
}

NDynamicSetupGroup* NDynamicSetupGroup::GetGroup(unsigned position) const
{
    Guard guard(*mLock);
    return position < mGroups.size() ? mGroups[position].get() : nullptr;
}

// Compares addresses, not names, among direct children. The caller holds the lock.
NDynamicSetupGroup* NDynamicSetupGroup::FindLinked(const NUtils::NParamGroup& group) const
{
    for (const auto& stored : mGroups)
        if (stored->mParamGroup == &group)
            return stored.get();
    return nullptr;
}

NDynamicSetupGroup* NDynamicSetupGroup::GetGroup(const NUtils::NParamGroup& group) const
{
    Guard guard(*mLock);
    if (NDynamicSetupGroup* stored = FindLinked(group))
        return stored;
    throw NUtils::NWException("NDynamicSetupGroup:GetGroup() Can't find group with NParamGroup");
}

// Looks exactly one level further down than GetGroup: among the children of each child, not among
// the children themselves.
NDynamicSetupGroup* NDynamicSetupGroup::GetSubGroup(const NUtils::NParamGroup& group) const
{
    Guard guard(*mLock);
    for (const auto& child : mGroups)
        if (NDynamicSetupGroup* stored = child->FindLinked(group))
            return stored;
    throw NUtils::NWException("NDynamicSetupGroup:GetGroup() Can't find group with NParamGroup");
}

void NDynamicSetupGroup::Remove(const NUtils::NParamGroup& group)
{
    Guard guard(*mLock);
    // The outer guard keeps the found pointer valid between lookup and removal.
    Remove(GetGroup(group));
}

void NDynamicSetupGroup::RemoveSubGroup(const NUtils::NParamGroup& group)
{
    Guard guard(*mLock);
    for (auto& child : mGroups)
        if (NDynamicSetupGroup* stored = child->FindLinked(group)) {
            child->Remove(stored);
            return;
        }
    throw NUtils::NWException("NDynamicSetupGroup:GetGroup() Can't find group with NParamGroup");
}

void NDynamicSetupGroup::Remove(NDynamicSetupGroup* group)
{
    Guard guard(*mLock);
    // Declared after the guard and so destroyed before it: the removed subtree is deleted with the
    // lock still held. Callers must not use their pointer afterwards.
    std::unique_ptr<NDynamicSetupGroup> owned;
    for (auto it = mGroups.begin(); it != mGroups.end();) {
        if (it->get() == group) {
            // If the list holds the same pointer more than once, the first entry takes over
            // deletion and the others let go of it, so the group is deleted once.
            if (!owned)
                owned = std::move(*it);
            else
                it->release();
            it = mGroups.erase(it);
        } else {
            ++it;
        }
    }
}

bool NDynamicSetupGroup::HasChanged() const
{
    Guard guard(*mLock);
    if (NDynamicSetupVectorOfData::HasChanged())
        return true;
    return std::any_of(mGroups.begin(), mGroups.end(), [](const auto& g) { return g->HasChanged(); });
}

std::string NDynamicSetupGroup::GetName() const
{
    Guard guard(*mLock);
    return mName;
}

void NDynamicSetupGroup::SetName(const std::string& name)
{
    Guard guard(*mLock);
    mName = name;
}

unsigned NDynamicSetupGroup::GetIndex() const
{
    Guard guard(*mLock);
    return mIndex;
}

void NDynamicSetupGroup::SetIndex(unsigned index)
{
    Guard guard(*mLock);
    mIndex = index;
}

NUtils::NParamGroup* NDynamicSetupGroup::GetParamGroup() const
{
    Guard guard(*mLock);
    return mParamGroup;
}

bool NDynamicSetupGroup::IsLinked() const
{
    return GetParamGroup() != nullptr;
}

// A node without a parameter group, such as a root built by name, keeps its own values and passes
// the call on to its children. A linked node synchronises its values first, then its groups.
void NDynamicSetupGroup::UpdateParamGroupStructure(bool erase)
{
    Guard guard(*mLock);
    if (!mParamGroup) {
        for (auto& group : mGroups)
            group->UpdateParamGroupStructure(erase);
        return;
    }
    SyncData(*mParamGroup, erase);
    SyncGroup(erase);
}

void NDynamicSetupGroup::SyncGroup(bool erase)
{
    Guard guard(*mLock);
    if (!mParamGroup)
        return;
    // Same mark and sweep as for values: children the parameter group still has are unmarked
    // below, and the rest go at the end.
    if (erase)
        MarkGroupsToErase();
    for (unsigned i = 0; i < mParamGroup->GetNumberOfGroup(); ++i) {
        NUtils::NParamGroup& sub = mParamGroup->GetGroup(i);
        NDynamicSetupGroup* stored = FindGroup(sub.GetName(), sub.GetIndex());
        if (stored) {
            // Matched by name and index, then pointed at the present object, since a node read
            // from a file has no parameter group yet.
            stored->mParamGroup = &sub;
            stored->mMarkedToErase = false;
        } else {
            // The new node is still empty; the UpdateParamGroupStructure call below fills it.
            auto fresh = std::make_unique<NDynamicSetupGroup>(sub);
            fresh->AdoptTreeLock(mLock);
            mGroups.push_back(std::move(fresh));
            stored = mGroups.back().get();
        }
        stored->UpdateParamGroupStructure(erase);
    }
    if (erase)
        DeleteMarkedGroups();
}

void NDynamicSetupGroup::MarkGroupsToErase()
{
    Guard guard(*mLock);
    for (auto& group : mGroups)
        group->mMarkedToErase = true;
}

void NDynamicSetupGroup::DeleteMarkedGroups()
{
    Guard guard(*mLock);
    mGroups.erase(std::remove_if(mGroups.begin(), mGroups.end(), [](const auto& g) { return g->mMarkedToErase; }),
                  mGroups.end());
}

// Counts earlier siblings of the same name. With children a, b, a the last one gets index 1. A
// node that is unnamed or not a child of parent gives 0.
unsigned NDynamicSetupGroup::GetNodeIndex(const XMLNode& parent, const XMLNode& child)
{
    const int position = parent.positionOfChildNode(child);
    const char* name = child.getName();
    if (position < 0 || !name)
        return 0;
    unsigned index = 0;
    const int count = parent.nChildNode();
    for (int i = 0; i < count; ++i) {
        XMLNode sibling = parent.getChildNode(i);
        if (parent.positionOfChildNode(sibling) >= position)
            break;
        const char* siblingName = sibling.getName();
        if (siblingName && std::strcmp(siblingName, name) == 0)
            ++index;
    }
    return index;
}

void NDynamicSetupGroup::ImportFromXml(const XMLNode& element, bool defaults)
{
    if (element.isEmpty())
        return;
    // Refused before anything is read: a deeper tree would take as many
    // nested calls here and in every walk of the stored tree afterwards.
    if (GetDepth(element, kMaxDepth) > kMaxDepth)
        throw NUtils::NWException("NDynamicSetupGroup::ImportFromXml: the tree is more than " +
                                  std::to_string(kMaxDepth) + " levels deep.");
    Guard guard(*mLock);
    ImportChildren(element, defaults);
}

// Runs under the lock taken by ImportFromXml, which also limited the depth, so these nested calls
// stay within kMaxDepth.
void NDynamicSetupGroup::ImportChildren(const XMLNode& element, bool defaults)
{
    // The children are walked in order and looked up by name through maps
    // made once, so that a wide element costs time in proportion to its size.
    std::unordered_map<std::string, NDynamicSetupData*> dataByName;
    // emplace keeps the first of several equal names, the same choice that FindData makes.
    for (const auto& data : mData)
        dataByName.emplace(data->GetName(), data.get());
    std::map<std::pair<std::string, unsigned>, NDynamicSetupGroup*> groupByName;
    for (const auto& group : mGroups)
        groupByName.emplace(std::make_pair(group->mName, group->mIndex), group.get());
    std::unordered_map<std::string, unsigned> seen;

    for (XMLNode child = element.getFirstChildNode(); !child.isEmpty(); child = child.getNextSiblingNode()) {
        const char* text = child.getName();
        const std::string name = text ? text : "";
        // Counts all siblings of this name, values and groups alike: three groups named axis get
        // 0, 1 and 2.
        const unsigned index = seen[name]++;
        // Having child elements is what makes an element a group; any other element is read as a
        // value.
        if (!child.hasChildNode()) {
            // A reference into the map: an unknown name starts as null, and filling it in here
            // lets a repeated element find the same entry.
            NDynamicSetupData*& data = dataByName[name];
            if (!data) {
                auto fresh = std::make_unique<NDynamicSetupData>(name);
                fresh->SetTreeLock(mLock);
                mData.push_back(std::move(fresh));
                data = mData.back().get();
            }
            data->ImportFromXml(child, defaults);
        } else {
            // Also a reference, so a newly made group is entered in the map at once.
            NDynamicSetupGroup*& group = groupByName[std::make_pair(name, index)];
            if (!group) {
                auto fresh = std::make_unique<NDynamicSetupGroup>(name, index);
                fresh->AdoptTreeLock(mLock);
                mGroups.push_back(std::move(fresh));
                group = mGroups.back().get();
            }
            group->ImportChildren(child, defaults);
        }
    }
}

// Counts levels below element: no children give 0, and a root holding a group with one value gives
// 2. It stops once the limit is passed, so a larger result means "too deep" and not the true
// depth.
unsigned NDynamicSetupGroup::GetDepth(const XMLNode& element, unsigned limit)
{
    // An explicit walk: the depth to measure is the input's, not ours.
    unsigned deepest = 0;
    unsigned depth = 1;
    XMLNode node = element.getFirstChildNode();
    while (!node.isEmpty()) {
        deepest = std::max(deepest, depth);
        if (deepest > limit)
            return deepest;
        XMLNode child = node.getFirstChildNode();
        if (!child.isEmpty()) {
            node = child;
            ++depth;
            continue;
        }
        while (true) {
            XMLNode next = node.getNextSiblingNode();
            if (!next.isEmpty()) {
                node = next;
                break;
            }
            // No sibling left, so climb. From a value at depth 2 the way leads to its group at 1
            // and then to element at 0, where the walk must end; going on would reach the siblings
            // of element itself.
            node = node.getParentNode();
            if (--depth == 0)
                return deepest;
        }
    }
    return deepest;
}

void NDynamicSetupGroup::ImportGroupFromXml(const XMLNode& element, unsigned index, bool defaults)
{
    Guard guard(*mLock);
    const char* name = element.getName();
    GetGroup(name ? name : "", index, true)->ImportFromXml(element, defaults);
}

// Values come before groups. The index is not written; import finds it again by counting siblings
// of the same name.
void NDynamicSetupGroup::ExportToXml(XMLNode& element, NDynamicSetupExported* exported)
{
    Guard guard(*mLock);
    for (auto& data : mData)
        data->ExportToXml(element, exported);
    for (auto& group : mGroups) {
        XMLNode child = element.addChild(group->mName.c_str());
        group->ExportToXml(child, exported);
    }
}

// Walks the present tree and uses the recorded pointers as keys alone, so a value deleted since
// the export does no harm. A new value at the same address has another generation and keeps its
// flag.
void NDynamicSetupGroup::ClearExported(const NDynamicSetupExported& exported)
{
    Guard guard(*mLock);
    for (auto& data : mData) {
        auto it = exported.find(data.get());
        if (it != exported.end())
            data->ClearHasChangedAt(it->second);
    }
    for (auto& group : mGroups)
        group->ClearExported(exported);
}

uint32_t NDynamicSetupGroup::GetCRC(const XMLNode& element)
{
    if (element.isEmpty())
        return 0;
    // G(e) adds, modulo kCrcModulo, S of e's name and for each child either
    // G(child) (a child with child elements) or V(child). Taken apart, that is
    // S of the name of e and of every element below it that has children,
    // plus V of every element below it without children, so the tree is
    // walked without nested calls, however deep the file.
    const char* name = element.getName();
    // For a group g holding a value a with the text 1: 103 for the name g plus 146 for the value
    // gives 249 before the remainder.
    uint64_t c = NDynamicSetupData::GetCRC(std::string(name ? name : ""));
    unsigned depth = 1;
    XMLNode node = element.getFirstChildNode();
    while (!node.isEmpty()) {
        XMLNode child = node.getFirstChildNode();
        if (!child.isEmpty()) {
            const char* nodeName = node.getName();
            // The name of an inner group is added on the way down, so climbing back adds nothing.
            c = (c + NDynamicSetupData::GetCRC(std::string(nodeName ? nodeName : ""))) % NDynamicSetupData::kCrcModulo;
            node = child;
            ++depth;
            continue;
        }
        c = (c + NDynamicSetupData::GetCRC(node)) % NDynamicSetupData::kCrcModulo;
        while (true) {
            XMLNode next = node.getNextSiblingNode();
            if (!next.isEmpty()) {
                node = next;
                break;
            }
            node = node.getParentNode();
            // Back at the starting element: its siblings, such as the crc element of a file, stay
            // out of the sum.
            if (--depth == 0)
                return static_cast<uint32_t>(c);
        }
    }
    return static_cast<uint32_t>(c);
}

void NDynamicSetupGroup::ResetToDefaultData()
{
    Guard guard(*mLock);
    NDynamicSetupVectorOfData::ResetToDefaultData();
    for (auto& group : mGroups)
        group->ResetToDefaultData();
}

// Without recursive the children are listed by name and index alone; with it each one prints its
// whole subtree, indented one space more.
std::string NDynamicSetupGroup::ToDebugString(bool recursive, unsigned level) const
{
    Guard guard(*mLock);
    const std::string pad(level, ' ');
    std::string out = Cut(Printf("%s>%s #%u\n", pad.c_str(), mName.c_str(), mIndex));
    out += NDynamicSetupVectorOfData::ToDebugString(level);
    for (const auto& group : mGroups) {
        if (recursive)
            out += group->ToDebugString(true, level + 1);
        else
            out += Cut(Printf("%s >%s #%u\n", pad.c_str(), group->mName.c_str(), group->mIndex));
    }
    return out;
}

void NDynamicSetupGroup::DebugPrint(bool recursive, unsigned level) const
{
    std::fputs(ToDebugString(recursive, level).c_str(), stdout);
}
