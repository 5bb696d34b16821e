/*
 * Keeps the tool assemblies and the record of which one sits on which spindle. The two uid
 * parameters are that record, loaded through the setup system, while the mInstalled flags of the
 * assemblies are the live state; when a flag changes, UpdateObserver adjusts record, locations and
 * the other flags. Assemblies that can do four axes belong to location 1, the others to location
 * 0. Load creates the locations, so it has to run before an assembly is placed. The methods at the
 * end present the same assemblies and their tools as selection lists under different filters.
 */
#include "tooling/NToolStore.h"

#include "nutils/setup/NSetupSystem.h"
#include "tooling/NTool.h"

#include <iostream>

using namespace NUtils;

namespace {
// Add, Load and Remove have to name the same address, so it is kept in one place.
const char* const kInstalledAddress = "toolsInstalled.xml:/";
}

NToolStoreLocation::NToolStoreLocation(const std::string& name, bool canDoFourAxes, unsigned index)
    : mGroup(GetGroupName(), nullptr, index)
{
    mName.Init(name, "name");
    mToolAssemblyUID.Init("", "toolAssemblyUID");
    mCanDoFourAxes.Init(canDoFourAxes, "canDoFourAxes");
    mGroup.Add(mName);
    mGroup.Add(mToolAssemblyUID);
    mGroup.Add(mCanDoFourAxes);
}

void NToolStore_Language::DefineText()
{
    SetText("NOT_INSTALLED", "(Not Installed)");
    SetText("MAIN SPINDLE", "MAIN SPINDLE");
    SetText("DRILL", "DRILL");
    SetText("NONE_AVAILABLE", "NONE AVAILABLE");
    SetText("NO_ASSEMBLY", "NO ASSEMBLY");
}

NToolStore::NToolStore(const std::string& folder, NProcessDataLibrary* processLibrary,
                       NMaterialLibrary* materialLibrary, const std::string& catalogueFolder)
    : NWLanguage(NToolStore_Language().GetClassID()),
      mList(&mLogSource, folder, processLibrary, materialLibrary, catalogueFolder)
{
    // "?" marks a spindle for which nothing has been recorded; while it stands,
    // SetToolLocationsList installs the next fitting assembly there. Any other text turns that
    // off.
    mMainUid.Init("?", "MainSpindleUID");
    mAuxUid.Init("?", "AuxSpindleUID");
}

NToolStore::~NToolStore()
{
    // The store takes itself off the assemblies while mList still exists.
    for (unsigned i = 0; i < mList.Size(); ++i) {
        mList.Get(i)->mInstalled.RemoveObserver(this);
        mList.Get(i)->mLocationName.RemoveObserver(this);
    }
    // The setup system was given the addresses of these two members, so they are withdrawn before
    // the members go. This is needed only if Load registered them.
    if (mRegistered) {
        NSetupSystem::Remove(kInstalledAddress, &mMainUid);
        NSetupSystem::Remove(kInstalledAddress, &mAuxUid);
    }
}

void NToolStore::Load()
{
    mMainUid.SetDefaultValue("?");
    mAuxUid.SetDefaultValue("?");
    // Load may be called again; the flag keeps the parameters from being registered twice.
    if (!mRegistered) {
        NSetupSystem::Add(kInstalledAddress, &mMainUid);
        NSetupSystem::Add(kInstalledAddress, &mAuxUid);
        mRegistered = true;
    }
    NSetupSystem::Load(kInstalledAddress);
    // Created once and kept across later loads, because assemblies are given pointers to these
    // objects. The order matters: Install and UpdateObserver rely on index 0 for the main spindle
    // and 1 for the other.
    if (mLocations.empty()) {
        mLocations.push_back(std::make_unique<NToolStoreLocation>("MAIN_SPINDLE", false, 0));
        mLocations.push_back(std::make_unique<NToolStoreLocation>("AUX_SPINDLE", true, 1));
    }
    mLocations[0]->SetToolUID(mMainUid.GetValue());
    mLocations[1]->SetToolUID(mAuxUid.GetValue());
    // Emptied first, so that a repeated Load starts from an empty list.
    mList.DeleteAll();
    mList.Load();
    // Observed before UpdateToolLocationList runs, so that installations made there reach
    // UpdateObserver and enter the uid record.
    for (unsigned i = 0; i < mList.Size(); ++i)
        mList.Get(i)->mInstalled.AddObserver(this);
    std::cout << "NToolStore::mListOfAssembly has " << mList.Size() << std::endl;
    UpdateToolLocationList();
    // Saved after the placement step, not before it, since that step may change the assemblies.
    mList.Save();
    mLoaded = true;
}

NToolAssembly* NToolStore::FindToolAssembly(const NTool* tool) const
{
    // The first assembly that contains the tool wins; the result is null when none does, so
    // callers have to test it.
    for (unsigned i = 0; i < mList.Size(); ++i)
        if (mList.Get(i)->Exist(tool))
            return mList.Get(i);
    return nullptr;
}

void NToolStore::Follow(NToolAssembly* assembly)
{
    assembly->mInstalled.AddObserver(this);
    assembly->mLocationName.AddObserver(this);
}

void NToolStore::AddNewTool(const NToolAssembly& assembly, bool place)
{
    mList.Add(assembly);
    // From here on work is done on the assembly held by the list and not on the argument, which
    // remains the caller's.
    NToolAssembly* copy = mList.GetLastAssembly();
    // Followed before it is placed, so that its installation is recorded like any other.
    Follow(copy);
    if (place)
        SetToolLocationsList(copy);
}

void NToolStore::RemoveTool(NToolAssembly* assembly)
{
    if (!assembly)
        return;
    // Observers come off while the assembly still exists, and listeners are told after it has left
    // the list, so a listener that reads the store no longer finds it.
    assembly->mInstalled.RemoveObserver(this);
    assembly->mLocationName.RemoveObserver(this);
    mList.DeleteAssembly(assembly);
    SetChanged(true, nullptr);
    NotifyObservers(CodeArg(1));
}

void NToolStore::UpdateToolLocationList()
{
    for (unsigned i = 0; i < mList.Size(); ++i)
        SetToolLocationsList(mList.Get(i));
}

void NToolStore::Install(NToolAssembly* assembly, unsigned location)
{
    // Indexes mLocations without a check, so Load must have created the locations.
    assembly->SetInstallLocation(mLocations[location].get());
    assembly->SetLocation(mLocations[location].get());
}

void NToolStore::SetToolLocationsList(NToolAssembly* assembly)
{
    const bool four = assembly->CanDoFourAxes();
    const std::string uid = assembly->GetAssemblyUID();
    // With "?" on record, the first assembly that cannot do four axes is installed and
    // UpdateObserver writes its uid into mMainUid. The next one of its kind no longer finds "?",
    // is compared with that uid and stays off the spindle. The same holds for mAuxUid and
    // four-axis assemblies below.
    if (mMainUid.GetValue() == "?" && !four) {
        std::cout << "No MainSpindle auto install" << std::endl;
        Install(assembly, 0);
        assembly->mActiveCutter.GoToID(100, NListParam::CURRENT_MOVED);
    } else if (uid == mMainUid.GetValue()) {
        Install(assembly, 0);
    }
    if (mAuxUid.GetValue() == "?" && four) {
        std::cout << "No AuxSpindle auto install" << std::endl;
        Install(assembly, 1);
    } else if (uid == mAuxUid.GetValue()) {
        Install(assembly, 1);
    }
    // Reached by uninstalled assemblies too: it tells them which spindle they would go to, without
    // the SetLocation call that Install makes.
    assembly->SetInstallLocation(mLocations[four ? 1 : 0].get());
}

void NToolStore::UpdateObserver(NObservable* source, void*)
{
    // Stays null when the source is some other parameter, such as mLocationName. The locations are
    // then still refreshed and the observers still notified.
    NToolAssembly* changed = nullptr;
    for (unsigned i = 0; i < mList.Size(); ++i) {
        NToolAssembly* assembly = mList.Get(i);
        if (source != static_cast<NObservable*>(&assembly->mInstalled))
            continue;
        changed = assembly;
        if (assembly->IsInstalled()) {
            (assembly->CanDoFourAxes() ? mAuxUid : mMainUid).SetValue(assembly->GetAssemblyUID());
        } else if (assembly->CanDoFourAxes() && mAuxUid.GetValue() == assembly->GetAssemblyUID()) {
            // Only the assembly recorded on the spindle empties it.
            mAuxUid.SetValue("");
        }
    }
    std::cout << "Tool assembly changed location" << std::endl;
    // One installed assembly per spindle: a newly installed one replaces the
    // others of its kind; uninstalling one leaves the others alone.
    if (changed && changed->IsInstalled()) {
        for (unsigned i = 0; i < mList.Size(); ++i) {
            NToolAssembly* other = mList.Get(i);
            if (other == changed || other->CanDoFourAxes() != changed->CanDoFourAxes() || !other->IsInstalled())
                continue;
            std::cout << "Moving tool " << other->GetAssemblyUID() << " to not installed" << std::endl;
            // Clearing the flag re-enters this method for the other assembly. If B replaces A on
            // the four-axis spindle, mAuxUid already holds B's uid, so the nested call for A does
            // not touch it. As A is no longer installed, the nested call also skips this loop,
            // which ends the recursion.
            other->mInstalled.SetValue(false);
        }
    }
    // There are no locations until Load has created them, so a change arriving earlier must not
    // index the vector.
    if (mLocations.size() == 2) {
        mLocations[0]->SetToolUID(mMainUid.GetValue());
        mLocations[1]->SetToolUID(mAuxUid.GetValue());
    }
    SetChanged(true, nullptr);
    NotifyObservers();
}

void NToolStore::GetListOfToolAssembly(NListParam& list, bool installedOnly)
{
    // Appends without clearing the list. The item id is the position in mList, so with
    // installedOnly the ids can have gaps: if assemblies 0 and 2 are installed, the ids are 0 and
    // 2.
    for (unsigned i = 0; i < mList.Size(); ++i) {
        NToolAssembly* assembly = mList.Get(i);
        if (!installedOnly || assembly->IsInstalled())
            list.AddItem(std::make_unique<NListItem>(assembly->GetName(), assembly->GetImage(), static_cast<int>(i),
                                                     true, assembly));
    }
    // In a list that was empty at the start, the assemblies have taken ids 0 to Size - 1, so the
    // item count is the next free id.
    if (!installedOnly)
        list.AddItem(std::make_unique<NListItem>("NO_ASSEMBLY", "", static_cast<int>(list.GetItemCount()), true));
}

void NToolStore::GetListOfToolAssemblyByType(const std::string& typeId, NListParam& list)
{
    list.ClearItems();
    list.AddItem(std::make_unique<NListItem>(GetTranslatedText("NONE_AVAILABLE").Str(), "", -1, true));
    // Ids number the matches from 1 and are not positions in mList; the assembly itself is reached
    // through the item's pointer.
    int id = 1;
    for (unsigned i = 0; i < mList.Size(); ++i) {
        NToolAssembly* assembly = mList.Get(i);
        if (assembly->GetAssemblyID() == typeId)
            list.AddItem(std::make_unique<NListItem>(assembly->GetAssemblyUID(), assembly->GetImage(), id++, true,
                                                     assembly));
    }
    // A count of 1 means that no assembly matched and the placeholder is selected. Otherwise the
    // selection is put on the placeholder and moved one step on, which brings it to the first
    // match.
    if (list.GetItemCount() == 1) {
        list.GoToID(-1, NListParam::CURRENT_MOVED);
    } else {
        list.GoToID(-1, NListParam::CURRENT_MOVED);
        list.MoveToNext(true);
    }
}

void NToolStore::GetListOfToolLocations(NListParam& list)
{
    list.ClearItems();
    // The id equals the index that Install takes.
    for (size_t i = 0; i < mLocations.size(); ++i)
        list.AddItem(std::make_unique<NListItem>(mLocations[i]->GetName(), "", static_cast<int>(i), true,
                                                 mLocations[i].get()));
}

void NToolStore::GetListOfTool(NListParam& list, const std::string& material, const std::string& phase,
                               bool nonBevel, bool byGeometry, bool offerSpare)
{
    // Counts installed and uninstalled assemblies alike, so a count of 1 means the store holds a
    // single assembly for that spindle.
    int mainKind = 0, auxKind = 0;
    for (unsigned i = 0; i < mList.Size(); ++i)
        (mList.Get(i)->CanDoFourAxes() ? auxKind : mainKind)++;
    for (unsigned i = 0; i < mList.Size(); ++i) {
        NToolAssembly* assembly = mList.Get(i);
        if (!assembly->IsInstalled()) {
            // An uninstalled assembly contributes its tools if offerSpare is set and it has no
            // alternative of its kind. With two assemblies for the main spindle and neither
            // installed, both are skipped.
            const bool onlyOne = assembly->CanDoFourAxes() ? auxKind == 1 : mainKind == 1;
            if (!onlyOne || !offerSpare)
                continue;
        }
        NListParam tools;
        assembly->GetListOfTool(tools);
        for (unsigned j = 0; j < tools.GetItemCount(); ++j) {
            NListItem* item = tools.GetListItem(static_cast<int>(j));
            auto* tool = static_cast<NTool*>(item->GetItem());
            if (!tool || !tool->GetProcessData().CanDoPhase(material, phase))
                continue;
            // Tools that cannot do the phase were dropped above. From here on a tool stays in the
            // list and merely becomes disabled when a condition fails.
            bool enabled = tool->IsInstalled();
            // A safety bevel is cut only by an angled wheel of its side (a
            // positive angle for the front, a negative one for the back),
            // whatever else shares its process data.
            if (phase == "FrontSafetyBevelling" || phase == "BackSafetyBevelling") {
                const auto* angled = dynamic_cast<const NAngledTool*>(tool);
                // A tool that is not angled counts as 0.0, which fails both comparisons and so
                // disables it for either side.
                const double angle = angled != nullptr ? angled->GetAngle().GetDegrees() : 0.0;
                enabled = enabled && (phase == "FrontSafetyBevelling" ? angle > 0.0 : angle < 0.0);
            }
            if (byGeometry) {
                const bool bevel = tool->GetGeometry() == NBevelTool::GetGeometry();
                // The tool has to be of the kind asked for: a bevel tool needs nonBevel false, any
                // other tool needs it true.
                enabled = enabled && (bevel ? !nonBevel : nonBevel);
            }
            // The local list goes away at the end of this pass, so the caller's list receives a
            // copy, and the state is set on that copy.
            auto copy = std::make_unique<NListItem>(*item);
            copy->SetEnabled(enabled);
            copy->SetDisplayed(true);
            list.AddItem(std::move(copy));
        }
    }
}

void NToolStore::GetListOfToolInstalled(NListParam& list, const std::string& material, const std::string& phase)
{
    // Appends without clearing, so the tools of several assemblies gather in one list. Uninstalled
    // assemblies add nothing, as the spare rule of GetListOfTool does not apply here.
    for (unsigned i = 0; i < mList.Size(); ++i)
        if (mList.Get(i)->IsInstalled())
            mList.Get(i)->GetListOfTool(list, material, phase);
}

void NToolStore::GetFrameSpecificListOfToolInstalled(NListParam& list, const std::string& material,
                                                     const std::string& phase, bool cylinderOnly)
{
    // Same walk over the installed assemblies; what cylinderOnly and the frame rule out is decided
    // by the assembly.
    for (unsigned i = 0; i < mList.Size(); ++i)
        if (mList.Get(i)->IsInstalled())
            mList.Get(i)->GetFrameSpecificListOfTool(list, material, phase, cylinderOnly);
}
