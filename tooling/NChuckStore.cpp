/*
 * Keeps the chucks and top-side clamps that can be fitted, and which one of each is marked
 * installed. The store owns both sets, fills UI lists from them and then observes those lists, so
 * that a move of a list's current item comes back through UpdateObserver and sets the installed
 * flags. Chucks are param groups registered with NSetupSystem under a file-like key; clamps live
 * in memory alone. The store keeps plain pointers to the followed lists, so a list must stay alive
 * until another replaces it or Unfollow runs.
 */
#include "tooling/NChuckStore.h"

#include "nutils/setup/NSetupSystem.h"
#include "nutils/text/NWException.h"
#include "tooling/NToolStoreListOfAssembly.h"

#include <climits>
#include <cmath>

using namespace NUtils;

namespace {
// Polar radius of an ellipse with full axes a (at 0°) and b (at 90°), plus 0.5. With a = 19 and b
// = 17, 0° gives (1 + 19) / 2 = 10 and 90° gives (1 + 17) / 2 = 9.
double RadiusAt(double a, double b, const NAngle& angle)
{
    const double s = std::sin(angle.GetRadians()), c = std::cos(angle.GetRadians());
    return (1 + a * b / std::sqrt(a * a * s * s + b * b * c * c)) / 2;
}

std::string ChuckFileNameOf(const std::string& path)
{
    const size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}
} // namespace

// ---------------------------------------------------------------- chuck

std::string NChuck::KeyOf(const std::string& folder, const std::string& name)
{
    std::string key = folder + name;
    if (key.find(".xml") == std::string::npos)
        key += ".xml";
    // Spaces in the folder part are replaced too: "ChuckStore/" with "3 Pin" gives
    // "ChuckStore/3_Pin.xml".
    for (char& c : key)
        if (c == ' ')
            c = '_';
    return key;
}

// The key takes the file name as it is, without KeyOf, so spaces and extension stay. The 20x20
// size, uid 0 and empty name are what the chuck holds before Build loads its group.
NChuck::NChuck(const std::string& path) : NParamGroup("root"), mKey("ChuckStore/" + ChuckFileNameOf(path))
{
    Build("", 20, 20, 0, false);
}

NChuck::NChuck(const std::string& name, const std::string& folder, unsigned a, unsigned b, unsigned uid,
               bool installed)
    : NParamGroup("root"), mKey(KeyOf(folder, name))
{
    Build(name, a, b, uid, installed);
}

void NChuck::Build(const std::string& name, unsigned a, unsigned b, unsigned uid, bool installed)
{
    mName.Init(name, "name");
    mASize.Init(static_cast<int>(a), 0, INT_MAX, "ASize");
    mBSize.Init(static_cast<int>(b), 0, INT_MAX, "BSize");
    mImage.Init("", "image");
    mUID.Init(static_cast<int>(uid), 0, 1000, "uid");
    mInstalled.Init(installed, "Installed");
    mInstalled.SetDefaultValue(installed);
    Add(mName);
    Add(mUID);
    Add(mImage);
    Add(mASize);
    Add(mBSize);
    Add(mInstalled);
    // The group is registered once its params are added, and loaded last under the same key, after
    // the Init values are in place. NSetupSystem gets a plain pointer to this chuck, which the
    // destructor withdraws by mKey, so the key must not change in between.
    NSetupSystem::AddParamGroup(mKey, this, true);
    NSetupSystem::LoadParamGroup(mKey);
}

NChuck::~NChuck()
{
    NSetupSystem::RemoveParamGroup(mKey);
}

double NChuck::GetRadiusAtAngle(const NAngle& angle) const
{
    return RadiusAt(GetASize(), GetBSize(), angle);
}

void NChuck::GetListOfChuck(NUIListParam& list)
{
    // The item carries this chuck's address, which UpdateObserver casts back to NChuck*.
    list.AddItem(std::make_unique<NListItem>(GetName(), GetImage(), GetUID(), true, this));
}

// ---------------------------------------------------------------- clamp

NTopSideClamp::NTopSideClamp(const std::string& name, unsigned uid, unsigned a, unsigned b)
{
    mName.Init(name, "name");
    mASize.Init(static_cast<int>(a), 0, INT_MAX, "ASize");
    mBSize.Init(static_cast<int>(b), 0, INT_MAX, "BSize");
    mImage.Init("", "image");
    mUID.Init(static_cast<int>(uid), 0, 1000, "uid");
    mInstalled.Init(false, "Installed");
}

double NTopSideClamp::GetRadiusAtAngle(const NAngle& angle) const
{
    return RadiusAt(GetASize(), GetBSize(), angle);
}

void NTopSideClamp::GetListOfClamp(NListParam& list)
{
    list.AddItem(std::make_unique<NListItem>(GetName(), GetImage(), GetUID(), true, this));
}

// ---------------------------------------------------------------- store

NChuckStore::NChuckStore(const std::string& folder) : mFolder(folder) {}

NChuckStore::~NChuckStore()
{
    // Stops observing before the chucks and clamps go, so no list can call back into a store whose
    // items are already destroyed.
    Unfollow();
    DeleteAll();
}

void NChuckStore::Unfollow()
{
    if (mChuckList)
        mChuckList->RemoveObserver(this);
    if (mClampList)
        mClampList->RemoveObserver(this);
    mChuckList = mClampList = nullptr;
}

void NChuckStore::Load()
{
    mChucks.push_back(std::make_unique<NChuck>("Pelmor 3-Pin 20x20", "ChuckStore/", 20, 20, 0, true));
    mChucks.push_back(std::make_unique<NChuck>("Pelmor 3-Pin 17x19", "ChuckStore/", 19, 17, 2, false));
    mClamps.push_back(std::make_unique<NTopSideClamp>("19x19", 1, 19, 19));
    mClamps.push_back(std::make_unique<NTopSideClamp>("17x17", 2, 17, 17));
}

void NChuckStore::ImportFileIfMatch(const std::string& path)
{
    if (NToolStoreListOfAssembly::Qualifies(path)) {
        NLog::Log(&mLogSource, NLog::LOG_TOOLS, 4, "Loading file <%s>", path.c_str());
        ImportFile(path);
    } else {
        NLog::Log(&mLogSource, NLog::LOG_TOOLS, 2, "Ignoring file <%s>", path.c_str());
    }
}

void NChuckStore::ImportFile(const std::string& path)
{
    mChucks.push_back(std::make_unique<NChuck>(path));
}

NChuck* NChuckStore::GetCurrentlyInstalledChuck(bool noneAllowed) const
{
    // The first installed chuck in list order wins. The store keeps ownership of the pointer
    // returned.
    for (const auto& chuck : mChucks)
        if (chuck->IsInstalled())
            return chuck.get();
    if (noneAllowed)
        return nullptr;
    throw NWException("No Chuck Is Installed");
}

NTopSideClamp* NChuckStore::GetCurrentlyInstalledClamp(bool noneAllowed) const
{
    for (const auto& clamp : mClamps)
        if (clamp->IsInstalled())
            return clamp.get();
    if (noneAllowed)
        return nullptr;
    throw NWException("No Clamp Is Installed");
}

void NChuckStore::SetChuckInstalled(NChuck* chuck)
{
    // Marks one chuck and clears the others; a null pointer matches none and so clears them all.
    for (const auto& c : mChucks)
        c->SetInstalled(c.get() == chuck);
}

void NChuckStore::SetClampInstalled(NTopSideClamp* clamp)
{
    for (const auto& c : mClamps)
        c->SetInstalled(c.get() == clamp);
}

void NChuckStore::GetListOfChuck(NUIListParam& list)
{
    if (mChuckList)
        mChuckList->RemoveObserver(this);
    for (const auto& chuck : mChucks)
        chuck->GetListOfChuck(list);
    mChuckList = &list;
    // Observing starts after the filling, so adding items does not reach UpdateObserver from this
    // list.
    list.AddObserver(this, OBSERVER_NORMAL);
}

void NChuckStore::GetListOfClamp(NUIListParam& list)
{
    // The list's current item names the installed clamp by its uid.
    const int selected = list.GetItemCount() ? list.GetId() : -1;
    // Leaving the old list first also keeps the store from being added twice when the same list is
    // passed again.
    if (mClampList)
        mClampList->RemoveObserver(this);
    for (const auto& clamp : mClamps) {
        clamp->GetListOfClamp(list);
        // With uid 2 current on entry, the 17x17 clamp becomes the installed one. An empty list
        // gives -1, outside the uid range of 0 to 1000, and leaves the flags alone.
        if (selected != -1 && clamp->GetUID() == selected)
            SetClampInstalled(clamp.get());
    }
    mClampList = &list;
    list.AddObserver(this, OBSERVER_NORMAL);
}

void NChuckStore::UpdateObserver(NObservable* source, void* hint)
{
    if (NObservable::CodeOf(hint) != NListParam::CURRENT_MOVED)
        return;
    // Both sides are compared as NObservable pointers, the cast through NParam naming which base
    // to take. A list without a current item, if GetItem() gives null, clears every chuck's flag.
    if (mChuckList && source == static_cast<NObservable*>(static_cast<NParam*>(mChuckList)))
        SetChuckInstalled(static_cast<NChuck*>(mChuckList->GetItem()));
    else if (mClampList && source == static_cast<NObservable*>(static_cast<NParam*>(mClampList)))
        SetClampInstalled(static_cast<NTopSideClamp*>(mClampList->GetItem()));
}

void NChuckStore::DeleteAll()
{
    // Destroying a chuck also removes its group from NSetupSystem.
    mChucks.clear();
    mClamps.clear();
}
