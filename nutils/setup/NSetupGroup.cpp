/*
 * Keeps the lists of a setup tree and takes setup addresses apart. A group holds plain pointers in
 * the order they were added; a search by name is linear, skips null entries and returns the first
 * match, and removing an entry leaves the object itself alive. The address methods parse their
 * text on each call: the part before ":/" is the file name, the parts after it are the folders,
 * which a caller walks with indexes from 0 to GetNumberOfFolder() - 1.
 */
#include "nutils/setup/NSetupAddress.h"
#include "nutils/setup/NSetupGroup.h"

#include <algorithm>

NSetupGroup::NSetupGroup(const std::string& name) : mName(name)
{
}

void NSetupGroup::AddGroup(NSetupGroup* group)
{
    mGroups.push_back(group);
}

void NSetupGroup::AddParam(NUtils::NParam* param)
{
    if (std::find(mParams.begin(), mParams.end(), param) == mParams.end())
        mParams.push_back(param);
}

void NSetupGroup::RemoveParam(NUtils::NParam* param)
{
    auto it = std::find(mParams.begin(), mParams.end(), param);
    if (it != mParams.end())
        mParams.erase(it);
}

void NSetupGroup::RemoveGroup(const std::string& name)
{
    auto it = std::find_if(mGroups.begin(), mGroups.end(),
                           [&](const NSetupGroup* g) { return g && g->GetName() == name; });
    if (it != mGroups.end())
        mGroups.erase(it);
}

NSetupGroup* NSetupGroup::GetGroup(const std::string& name) const
{
    for (NSetupGroup* g : mGroups)
        if (g && g->GetName() == name)
            return g;
    return nullptr;
}

NUtils::NParam* NSetupGroup::GetParam(const std::string& name) const
{
    for (NUtils::NParam* p : mParams)
        if (p && p->GetName() == name)
            return p;
    return nullptr;
}

bool NSetupGroup::HasChanged() const
{
    for (const NSetupGroup* g : mGroups)
        if (g && g->HasChanged())
            return true;
    for (const NUtils::NParam* p : mParams)
        if (p && p->HasValueChanged())
            return true;
    return false;
}

// ---------------------------------------------------------------- NSetupAddress

std::string NSetupAddress::GetFileName() const
{
    size_t at = mAddress.find(":/");
    return at == std::string::npos ? mAddress : mAddress.substr(0, at);
}

unsigned NSetupAddress::GetNumberOfFolder() const
{
    size_t at = mAddress.find(":/");
    if (at == std::string::npos)
        return 0;
    unsigned count = 0;
    // A slash at the very end opens no folder: "machine.xml:/hardware/" and
    // "machine.xml:/hardware" both count 1, "probe.xml:/" counts 0.
    for (size_t i = at + 1; i < mAddress.size(); ++i)
        if (mAddress[i] == '/' && i + 1 != mAddress.size())
            ++count;
    return count;
}

std::string NSetupAddress::GetFolder(unsigned n) const
{
    size_t at = mAddress.find(":/");
    if (at == std::string::npos)
        return "(none)";
    size_t slash = at + 1; // the first "/"
    // Slash n opens folder n. For "machine.xml:/hardware/axis/" and n = 1, one step leads from the
    // first slash to the one before "axis", and the text up to the next slash is returned.
    for (unsigned i = 0; i < n; ++i) {
        slash = mAddress.find('/', slash + 1);
        if (slash == std::string::npos)
            return "(none)";
    }
    size_t next = mAddress.find('/', slash + 1);
    return mAddress.substr(slash + 1, next == std::string::npos ? std::string::npos : next - slash - 1);
}
