/*
 * Keeps the lens materials, each with a regular, an AR and a thick block, and ties them to a setup
 * file. Load builds one material per stored group, merges it with the file and starts watching its
 * name; from then on a rename is either accepted or taken back by UpdateObserver. Lookups run
 * through the materials in order and return the first match, or throw if there is none. The
 * library owns the materials while the file refers to groups inside them, so adding, removing and
 * destroying have to follow a fixed order.
 */
#include "tooling/NMaterialLibrary.h"

#include "nutils/text/NWException.h"

#include <algorithm>
#include <cctype>

using namespace NUtils;

namespace {
void InitReal(NUIDoubleParam& p, const char* key, double value, double minimum, double maximum, int unit,
              const char* label)
{
    p.Init(value, minimum, maximum, key);
    // A unit of 0 means that none is set, as for the pump and solenoid percentages, which carry
    // the sign in their label.
    if (unit)
        p.SetUnit(unit);
    p.SetUILabel(label);
}
} // namespace

// ---------------------------------------------------------------- block

NCommonMaterialSettingsBlock::NCommonMaterialSettingsBlock(const std::string& name, bool thick, bool ar)
    : NParamGroup(name), mThick(thick), mAR(ar)
{
    Build();
}

// Builds its own groups first and then copies values, so the new block does not refer to
// parameters of the source. LMATID is copied as well, which makes this a full duplicate.
NCommonMaterialSettingsBlock::NCommonMaterialSettingsBlock(const NCommonMaterialSettingsBlock& other)
    : NParamGroup(other.GetName()), mThick(other.mThick), mAR(other.mAR)
{
    Build();
    LMATID = other.LMATID;
    RoughChuckPressure = other.RoughChuckPressure;
    RoughFeedPct = other.RoughFeedPct;
    RoughSpeedPct = other.RoughSpeedPct;
    FinishChuckPressure = other.FinishChuckPressure;
    PolishFeedPct = other.PolishFeedPct;
    PolishSpeedPct = other.PolishSpeedPct;
}

void NCommonMaterialSettingsBlock::Build()
{
    // Thick is tested first and wins if both flags are set. Each kind has its own key, so the
    // three ids of one material stay distinct. Changing a key would cut the link to values already
    // stored.
    const char* key = mThick ? "Thick_dcs_lmatid" : mAR ? "AR_dcs_lmatid" : "dcs_lmatid";
    const char* label = mThick ? "Thick LMATID" : mAR ? "AR LMATID" : "LMATID";
    LMATID.Init(0, 0, 32767, key);
    LMATID.SetUILabel(label);
    InitReal(RoughChuckPressure, "RoughChuckPressure", 0.1, 0.1, 200, NUIParam::UNIT_POUND, "Rough Chuck lbs");
    InitReal(RoughFeedPct, "RoughFeedPct", 0, 20, 100, NUIParam::UNIT_PERCENT, "Rough Feed %");
    InitReal(RoughSpeedPct, "RoughSpeedPct", 0, 20, 100, NUIParam::UNIT_PERCENT, "Rough Speed %");
    InitReal(FinishChuckPressure, "FinishChuckPressure", 0.1, 0.1, 200, NUIParam::UNIT_POUND, "Finish Chuck lbs");
    InitReal(PolishFeedPct, "PolishFeedPct", 0, 20, 100, NUIParam::UNIT_PERCENT, "Polish Feed %");
    InitReal(PolishSpeedPct, "PolishSpeedPct", 0, 20, 100, NUIParam::UNIT_PERCENT, "Polish Speed %");
    Roughing.Add(RoughChuckPressure);
    Roughing.Add(RoughFeedPct);
    Roughing.Add(RoughSpeedPct);
    Finishing.Add(FinishChuckPressure);
    Polishing.Add(PolishFeedPct);
    Polishing.Add(PolishSpeedPct);
    Add(LMATID);
    Add(Roughing);
    Add(Finishing);
    Add(Polishing);
}

// Takes over the process values but not LMATID. The target keeps its own id, so a lookup by id
// still leads to the same block afterwards.
void NCommonMaterialSettingsBlock::CopySettingsFromMaterial(const NCommonMaterialSettingsBlock& other)
{
    mThick = other.mThick;
    mAR = other.mAR;
    RoughChuckPressure = other.RoughChuckPressure;
    RoughFeedPct = other.RoughFeedPct;
    RoughSpeedPct = other.RoughSpeedPct;
    FinishChuckPressure = other.FinishChuckPressure;
    PolishFeedPct = other.PolishFeedPct;
    PolishSpeedPct = other.PolishSpeedPct;
}

// ---------------------------------------------------------------- material

NMaterial::NMaterial(const std::string& materialName, unsigned index)
    : mGroup("Material", nullptr, index),
      regular("Regular", false, false),
      ar("AR", false, true),
      thick("Thick", true, false)
{
    name.Init(materialName, "name");
    name.SetUILabel("Name");
    // Starts equal to the name but does not follow later renames, which is why IsRemovable can
    // rely on it.
    defaultName.Init(materialName, "Default_Name");
    lmatType.Init(0, 0, 32767, "dcs_lmattype");
    lmatType.SetUILabel("LMATTYPE");
    lmatType.SetEnabled(false);
    activatePolish.Init(false, "activatePolish");
    activatePolish.SetUILabel("Active Polish");
    activateBackSafetyBevel.Init(false, "activateBackSafetyBevel");
    activateBackSafetyBevel.SetUILabel("Back SB ");
    InitReal(defaultBSBWidth, "DefaultBSBWidth", 0.5, 0, 1, 0, "Default BSB Width");
    activateFrontSafetyBevel.Init(false, "activateFrontSafetyBevel");
    activateFrontSafetyBevel.SetUILabel("Front SB");
    activateFrontSafetyBevel.SetVisible(false);
    InitReal(roughTriggerThick, "roughTriggerThick", 0, 0, 30, NUIParam::UNIT_MM, "Rough Trigger Thick");
    InitReal(polishTriggerThick, "polishTriggerThick", 0, 0, 30, NUIParam::UNIT_MM, "Polish Trigger Thick");
    InitReal(polishWaterPumpPct, "PolishWaterPumpPct", 20, 0, 100, 0, "Polish Pump %");
    InitReal(polishWaterSolenoidPct, "POlishWaterSolenoidPct", 5, 0, 100, 0, "Polish Solenoid %");
    InitReal(boxOffset, "MaterialSpecificBoxOffset", 0, -1, 1, 0, "Box Offset");
    // Only parameters listed here become part of the material's group. A new member that is
    // initialised but missing from this list would not be stored with the material.
    for (NParam* p : std::initializer_list<NParam*>{&name, &defaultName, &lmatType, &activatePolish,
                                                   &activateBackSafetyBevel, &defaultBSBWidth,
                                                   &activateFrontSafetyBevel, &roughTriggerThick, &polishTriggerThick,
                                                   &polishWaterPumpPct, &polishWaterSolenoidPct, &boxOffset})
        mGroup.Add(p);
    lensType.Add(regular);
    lensType.Add(ar);
    lensType.Add(thick);
    mGroup.Add(lensType);
}

// Any of the three blocks may match. LMATID starts at 0, so asking for 0 matches a material that
// has a block with no id entered.
bool NMaterial::HasLmatId(unsigned id) const
{
    for (const NCommonMaterialSettingsBlock* block : {&regular, &ar, &thick})
        if (static_cast<unsigned>(block->LMATID.GetValue()) == id)
            return true;
    return false;
}

// Fills a gap but never overrides: empty with true becomes true, empty with false stays empty, and
// a parameter that has a value is left alone.
void NMaterial::SetIfEmpty(NBoolParam& param, bool value)
{
    if (param.IsEmpty() && value)
        param.SetValue(true);
}

bool NMaterial::IsRemovable() const
{
    // The factory materials are known by what the operator cannot change:
    // the name they were made with and their LMATTYPE, which a material
    // added on the pages never has (it starts at 0). A renamed one stays
    // built in; a copy (its default name is the source's) is not.
    const std::string original = GetDefaultName();
    // Compared exactly, letter case included, unlike the name lookups: a default name of "poly"
    // does not count as a factory name.
    const bool factoryName = original == "CR-39" || original == "Poly" || original == "Hi-Idx" || original == "Trivex";
    return !(factoryName && lmatType.GetValue() != 0);
}

// ---------------------------------------------------------------- library

void NMaterialLibrary_Language::DefineText()
{
    // The word between the percent signs must match the NWStringVar name used where the exception
    // is thrown, and the first argument must match the key passed there.
    SetText("MATERIAL_NOT_FOUND", "Material <%MATERIAL_NAME%> doesn't exist.");
    SetText("MATERIAL_ID_NOT_FOUND", "Material Id <%ID%> doesn't exist.");
    SetText("MATERIAL_LMATID_NOT_FOUND", "Material LmatId <%LMATID%> doesn't exist.");
    SetText("MATERIAL_NAME_IN_USE", "Material <%MATERIAL_NAME%> exists already.");
}

// Only creates the file object. No material exists until Load is called.
NMaterialLibrary::NMaterialLibrary(const std::string& fileName, const std::string& defaultFileName)
    : NWLanguage(NMaterialLibrary_Language().GetClassID()),
      mFile(std::make_unique<NDynamicSetupFile>(fileName, defaultFileName))
{
}

// Observers are detached while the materials still exist. The file is then emptied and destroyed
// before the materials, because the groups it was given live inside them.
NMaterialLibrary::~NMaterialLibrary()
{
    for (const auto& material : mMaterials)
        material->name.RemoveObserver(this);
    // Only a library that has been loaded is registered, so there may be nothing to take back.
    if (mRegistered)
        NDynamicSetupSystem::Remove(mFile.get());
    mFile->DeleteAllGroup();
    mFile.reset();
    mMaterials.clear();
}

void NMaterialLibrary::Load()
{
    NLog::Log(&mLogSource, NLog::LOG_INIT, 6, "Loading file.");
    mFile->Load();
    const unsigned n = mFile->GetNbrOfGroup("Material");
    for (unsigned i = 0; i < n; ++i) {
        NDynamicSetupGroup* stored = mFile->GetGroup("Material", i, false);
        auto material = std::make_unique<NMaterial>(stored->GetData("name")->GetData(), i);
        // The constructor has just put the current name here. The stored default name replaces it,
        // so a "Poly" renamed to "House" is still known as "Poly" by IsRemovable.
        material->defaultName.SetValue(stored->GetData("Default_Name")->GetData());
        mMaterials.push_back(std::move(material));
        // The group handed to the file is that of the material on the heap, whose address does not
        // change when the vector grows in later rounds.
        mFile->Merge(*mMaterials.back()->GetGroup());
        // Watching starts after the merge, so values coming from the file are not checked as if
        // someone had renamed the material.
        Watch(mMaterials.back().get());
    }
    // Defaults were found but no saved values, as on a first start: the materials begin with their
    // defaults, and the save below writes them out.
    if (mFile->AreDefaultsLoaded() && !mFile->AreValuesLoaded())
        ResetAllMaterials();
    mFile->Save(true);
    // The flag keeps the file from being registered twice and tells the destructor to unregister
    // it.
    if (!mRegistered) {
        NDynamicSetupSystem::Add(mFile.get());
        mRegistered = true;
    }
}

void NMaterialLibrary::Save()
{
    mFile->Save(true);
}

// A taken name throws before anything has changed. The returned pointer belongs to the library and
// is valid until RemoveMaterial or the library's end.
NMaterial* NMaterialLibrary::AddNewMaterial(const std::string& name)
{
    if (IsNameTaken(name))
        throw NWException(this, "MATERIAL_NAME_IN_USE", NWStringVar("MATERIAL_NAME", name));
    mMaterials.push_back(std::make_unique<NMaterial>(name, static_cast<unsigned>(mMaterials.size())));
    NMaterial* material = mMaterials.back().get();
    mFile->Add(*material->GetGroup());
    // Values that only joined the file count as unchanged: touch one so that
    // the autosave writes the new material.
    material->name.SetValue(name);
    // Done after the SetValue above, so that writing the name does not start the rename check.
    Watch(material);
    return material;
}

// Null and lists already known are ignored. A list must be taken out with StopFollowing before it
// is destroyed, since RemoveMaterial calls it through this pointer.
void NMaterialLibrary::FollowRemovals(NListParam* list)
{
    std::lock_guard<std::mutex> lock(mFollowersMutex);
    if (list != nullptr && std::find(mFollowers.begin(), mFollowers.end(), list) == mFollowers.end())
        mFollowers.push_back(list);
}

// Does nothing for a list that was never added, so it can be called without checking.
void NMaterialLibrary::StopFollowing(NListParam* list)
{
    std::lock_guard<std::mutex> lock(mFollowersMutex);
    mFollowers.erase(std::remove(mFollowers.begin(), mFollowers.end(), list), mFollowers.end());
}

// Records the present name as the last accepted one before observing starts, so UpdateObserver has
// a name to go back to from the first change on.
void NMaterialLibrary::Watch(NMaterial* material)
{
    std::lock_guard<std::recursive_mutex> lock(mNamesMutex);
    mNames[material] = material->GetName();
    material->name.AddObserver(this);
}

// The material in "except" is skipped, so a rename from "Poly" to "POLY" does not collide with
// itself.
bool NMaterialLibrary::IsNameTaken(const std::string& name, const NMaterial* except) const
{
    for (const auto& material : mMaterials)
        if (material.get() != except && IsSameMaterial(material->GetName(), name))
            return true;
    return false;
}

// A material is renamed only to a name no other material has (letter case
// aside) and that is not blank; any other new name is taken back.
void NMaterialLibrary::UpdateObserver(NObservable* source, void*)
{
    // Recursive because restoring the name below can notify this same method on the same thread
    // while the lock is held.
    std::lock_guard<std::recursive_mutex> lock(mNamesMutex);
    // That nested call is the restoring itself and must not be judged as another rename.
    if (mRestoringName)
        return;
    for (const auto& owned : mMaterials) {
        NMaterial* material = owned.get();
        if (source != &material->name)
            continue;
        const std::string wanted = material->GetName();
        // Empty text counts as blank too, since the search then finds nothing.
        const bool blank = wanted.find_first_not_of(" \t") == std::string::npos;
        if (!blank && !IsNameTaken(wanted, material)) {
            mNames[material] = wanted;
            return;
        }
        NLog::Log(&mLogSource, NLog::LOG_INIT, NLog::LEVEL_ERR, "Material name \"%s\" refused: %s", wanted.c_str(),
                  blank ? "blank" : "in use");
        mRestoringName = true;
        // By now the parameter already holds the refused text, so the old name comes from mNames:
        // "Poly" changed to "trivex" while Trivex exists goes back to "Poly".
        material->name.SetValue(mNames[material]);
        mRestoringName = false;
        return;
    }
}

bool NMaterialLibrary::IsSameMaterial(const std::string& a, const std::string& b)
{
    // Equal length is also what keeps b[i] in range in the loop.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Never returns null: an unknown name throws, so callers need a handler and not a null check.
NMaterial* NMaterialLibrary::GetMaterialByName(const std::string& name) const
{
    for (const auto& material : mMaterials)
        if (IsSameMaterial(material->GetName(), name))
            return material.get();
    throw NWException(this, "MATERIAL_NOT_FOUND", NWStringVar("MATERIAL_NAME", name));
}

NMaterial* NMaterialLibrary::GetMaterialById(int id) const
{
    // -1 stands for no selection, the id of the "?" entry in the material list, and gives null.
    // Any other unknown id throws.
    if (id == -1)
        return nullptr;
    for (const auto& material : mMaterials)
        if (material->lmatType.GetValue() == id)
            return material.get();
    throw NWException(this, "MATERIAL_ID_NOT_FOUND", NWStringVar("ID", std::to_string(id)));
}

NMaterial* NMaterialLibrary::GetMaterialByLMatId(int lmatId) const
{
    if (lmatId == -1)
        return nullptr;
    // Searches all three blocks of each material, so the result does not tell which block matched.
    for (const auto& material : mMaterials)
        if (material->HasLmatId(static_cast<unsigned>(lmatId)))
            return material.get();
    throw NWException(this, "MATERIAL_LMATID_NOT_FOUND", NWStringVar("LMATID", std::to_string(lmatId)));
}

// Returns a copy, so changes to it do not reach the library. There is no case for -1 here: as
// unsigned it lies far above the LMATID limit of 32767 and ends in the exception.
NCommonMaterialSettingsBlock NMaterialLibrary::GetMaterialSettingsBlockByLMatId(unsigned lmatId) const
{
    for (const auto& material : mMaterials)
        for (const NCommonMaterialSettingsBlock* block : {&material->regular, &material->ar, &material->thick})
            if (static_cast<unsigned>(block->LMATID.GetValue()) == lmatId)
                return NCommonMaterialSettingsBlock(*block);
    throw NWException(this, "MATERIAL_LMATID_NOT_FOUND", NWStringVar("LMATID", std::to_string(lmatId)));
}

void NMaterialLibrary::UpdateMaterialList(NUIListParam& list) const
{
    if (list.GetItemCount() >= mMaterials.size()) {
        list.GoToID(-1, NListParam::CURRENT_MOVED);
        return;
    }
    list.ClearItems();
    list.AddItem(std::make_unique<NListItem>("?", "", -1, false));
    list.GoToID(-1, NListParam::CURRENT_MOVED);
    // Each entry carries the address of its material, and RemoveMaterial uses that address to find
    // the entry again. A list that keeps such entries should be registered with FollowRemovals.
    for (const auto& material : mMaterials)
        list.AddItem(std::make_unique<NListItem>(material->GetName(), "", material->lmatType.GetValue(), true,
                                                 material.get()));
}

// Changes the values in memory only. Saving is up to the caller, as Load does.
void NMaterialLibrary::ResetAllMaterials()
{
    for (const auto& material : mMaterials)
        material->GetGroup()->ResetToDefault();
}

// A pointer the library does not hold is ignored. IsRemovable is not consulted here, so the caller
// has to ask first.
void NMaterialLibrary::RemoveMaterial(NMaterial* material)
{
    for (auto it = mMaterials.begin(); it != mMaterials.end(); ++it)
        if (it->get() == material) {
            try {
                mFile->Remove(*material->GetGroup());
            } catch (const NWException&) {
                // Not in the file: only the list holds it.
            }
            mFile->Save(false);
            {
                // The lists that name the material let go of it before it goes.
                std::lock_guard<std::mutex> lock(mFollowersMutex);
                // The lock is held during these calls and is not recursive, so nothing that reacts
                // to RemoveItem may call FollowRemovals or StopFollowing on this thread.
                for (NListParam* list : mFollowers)
                    list->RemoveItem(static_cast<void*>(material));
            }
            // Observing ends before the remembered name is erased. Otherwise a late notification
            // could make mNames[material] create an empty entry for it.
            material->name.RemoveObserver(this);
            {
                std::lock_guard<std::recursive_mutex> lock(mNamesMutex);
                mNames.erase(material);
            }
            // Destroys the material, so the caller's pointer is dead from here on. The iterator is
            // no longer valid either, hence the immediate return.
            mMaterials.erase(it);
            return;
        }
}
