/*
 * Builds a tree of tool types, materials and phases from setup files and keeps it in step with
 * them. The library makes one tool type per matching file; the tool type reads the file's groups,
 * creates a material or phase object for each, and then has the file match its stored values to
 * the parameters of these objects. Each level adds its parameter group to the group of the level
 * above, so the file reaches the whole tree through one root group. Objects are owned from the top
 * down, while lists and getters hand out plain pointers that end with their owner. Failed lookups
 * by name or uid throw, except in GetGroupWithName, which returns null.
 */
#include "tooling/NProcessDataLibrary.h"

#include "nutils/file/NFolder.h"
#include "nutils/text/NWException.h"
#include "tooling/NFileName.h"

#include <mutex>

using namespace NUtils;

namespace {
// A tool-type file: the first ".xml" ends the path, and it is no copy.
bool IsToolTypeFile(const std::string& path)
{
    // "drill.xml" passes, since 5 + 4 equals its length of 9; "drill.xml.bak" fails, since its
    // length is 13. The npos test is needed because npos + 4 wraps round to 3, which would let a
    // path of three characters pass.
    const size_t at = path.find(".xml");
    return at != std::string::npos && at + 4 == path.size() && path.find("- Copy") == std::string::npos;
}
} // namespace

// ---------------------------------------------------------------- NProcessPhase

void NProcessPhase_Language::DefineText()
{
    SetText("PHASE_TYPE_DOESNT_EXIST", "Phase type <%PHASE_TYPE_NAME%> doesn't exist.");
}

const std::vector<std::unique_ptr<NPhaseSettings>>& NProcessPhase::GetFactory()
{
    // The static is set up by a lambda because an initialiser list can only be copied from, and
    // unique_ptr cannot be copied.
    static const std::vector<std::unique_ptr<NPhaseSettings>> factory = [] {
        std::vector<std::unique_ptr<NPhaseSettings>> list;
        list.emplace_back(new NDrillMaterialSettings());
        list.emplace_back(new NFinishMaterialSettings());
        list.emplace_back(new NGrooveMaterialSettings());
        list.emplace_back(new NDryPolishMaterialSettings());
        list.emplace_back(new NWetPolishMaterialSettings());
        list.emplace_back(new NRoughMaterialSettings());
        list.emplace_back(new NFrontSafetyBevelMaterialSettings());
        list.emplace_back(new NBackSafetyBevelMaterialSettings());
        list.emplace_back(new NShelfMaterialSettings());
        list.emplace_back(new NAdvancedRoughMaterialSettings());
        return list;
    }();
    return factory;
}

// Building the temporary language object runs its LoadText, so this happens before the class ID is
// taken from it.
NProcessPhase::NProcessPhase(const std::string& phaseName) : NWLanguage(NProcessPhase_Language().GetClassID())
{
    CreateFactory();
    SetPhase(phaseName);
}

NProcessPhase::NProcessPhase(NPhaseSettings* settings)
    : NWLanguage(NProcessPhase_Language().GetClassID()), mSettings(settings)
{
    CreateFactory();
}

// Copies nothing from the old settings: the prototype with this name makes a new object, which
// replaces them. Pointers got earlier from GetGroup or GetSettings are then dangling, so a phase
// whose group is already part of a material must not be switched this way. An unknown name throws
// and leaves the old settings in place.
void NProcessPhase::SetPhase(const std::string& phaseName)
{
    for (const auto& prototype : GetFactory())
        if (prototype->GetName() == phaseName) {
            mSettings.reset(prototype->CreateNew());
            return;
        }
    throw NWException(this, "PHASE_TYPE_DOESNT_EXIST", NWStringVar("PHASE_TYPE_NAME", phaseName));
}

// ---------------------------------------------------------------- NProcessMaterial

void NProcessMaterial_Language::DefineText()
{
    SetText("PHASE_NOT_FOUND", "Phase <%PHASE_NAME%> doesn't exist.");
    // FillPhaseList looks these texts up by the name of the phase, so a new phase kind needs an
    // entry here with its name as the key, besides its prototype in GetFactory.
    SetText("Drilling", "Drilling");
    SetText("Finishing", "Finishing");
    SetText("Grooving", "Grooving");
    SetText("DryPolishing", "Dry Polishing");
    SetText("WetPolishing", "Wet Polishing");
    SetText("Roughing", "Roughing");
    SetText("FrontSafetyBevelling", "Front Safety Bevelling");
    SetText("BackSafetyBevelling", "Back Safety Bevelling");
    SetText("Shelving", "Shelving");
    SetText("AdvancedRoughing", "Advanced Roughing");
}

// Name and default name start out equal, which marks a new material as its own base until the
// default name is changed.
NProcessMaterial::NProcessMaterial(const std::string& name) : NWLanguage(NProcessMaterial_Language().GetClassID())
{
    mName.Init(name, "name");
    mDefaultName.Init(name, "Default_Name");
    mGroup.Add(mName);
    mGroup.Add(mDefaultName);
}

NProcessMaterial::~NProcessMaterial()
{
    // The phases own the groups that were added to mGroup, and they go while mGroup still exists.
    mPhases.clear();
}

// An unknown phase name throws while the phase is being made, before the group or the list has
// changed. Moving the unique_ptr does not move the phase, so the group just added keeps its
// address.
void NProcessMaterial::AddPhase(const std::string& phaseName)
{
    auto phase = std::make_unique<NProcessPhase>(phaseName);
    mGroup.Add(phase->GetGroup());
    mPhases.push_back(std::move(phase));
}

NProcessPhase* NProcessMaterial::GetPhase(const std::string& phaseName) const
{
    for (const auto& phase : mPhases)
        if (phase->GetName() == phaseName)
            return phase.get();
    throw NWException(this, "PHASE_NOT_FOUND", NWStringVar("PHASE_NAME", phaseName));
}

void NProcessMaterial::FillPhaseList(NListParam& list) const
{
    // The item shows the translated name but carries the index and the phase itself, so callers
    // need not search by the translated text.
    for (size_t i = 0; i < mPhases.size(); ++i)
        list.AddItem(std::make_unique<NListItem>(GetTranslatedText(mPhases[i]->GetName()).Str(), "",
                                                 static_cast<int>(i), true, mPhases[i].get()));
}

// Expects a material without phases of these names, since GetPhase returns the first match and
// would pick an older phase over the one just added. The source must be another object, because
// AddPhase grows the list that the loop walks through.
void NProcessMaterial::CopySettingsFrom(const NProcessMaterial& other)
{
    for (const auto& phase : other.mPhases) {
        AddPhase(phase->GetName());
        GetPhase(phase->GetName())->CopySettingsFrom(*phase);
    }
}

// ---------------------------------------------------------------- NProcessToolType

void NProcessToolType_Language::DefineText()
{
    SetText("MATERIAL_NOT_FOUND", "Material <%MATERIAL_NAME%> is not defined for this tool");
}

// Name and uid stay empty until Load; adding mGroup to the file is what ties the parameters to it.
NProcessToolType::NProcessToolType(const std::string& fileName, const std::string& defaultFileName)
    : NWLanguage(NProcessToolType_Language().GetClassID()),
      mFile(std::make_unique<NDynamicSetupFile>(fileName, defaultFileName))
{
    mName.Init("", "name");
    mUid.Init("", "uid");
    mGroup.Add(mUid);
    mGroup.Add(mName);
    mFile->Add(mGroup);
}

NProcessToolType::~NProcessToolType()
{
    // Done first, so that the system no longer knows the file by the time it is taken apart.
    if (mRegistered)
        NDynamicSetupSystem::Remove(mFile.get());
    // The stored values let go of the parameters before these go.
    mFile->DeleteAllGroup();
    // Must be explicit: mFile is declared before mGroup and mMaterials, so without this line it
    // would be destroyed after the parameters it works with.
    mFile.reset();
    mMaterials.clear();
}

// The materials and phases are created first, from the groups found in the file, because only then
// do parameters exist that the stored values can be matched to.
void NProcessToolType::Load()
{
    mFile->Load();
    NDynamicSetupGroup* toolType = mFile->GetGroup("ToolType", 0, true);
    LoadMaterials(*toolType);
    mFile->UpdateParamGroupStructure(false);
    mFile->Save(true);
    // The flag keeps a repeated Load from registering the file twice, and tells the destructor
    // whether there is anything to remove.
    if (!mRegistered) {
        NDynamicSetupSystem::Add(mFile.get());
        mRegistered = true;
    }
}

// AppendMaterial comes before LoadPhases, which finds the material by its name. If the third of
// four phases has an unknown name, the material keeps the first two and the fourth is not read.
void NProcessToolType::LoadMaterials(NDynamicSetupGroup& fileGroup)
{
    for (unsigned i = 0; i < fileGroup.GetNbrOfGroup("Material"); ++i) {
        try {
            NDynamicSetupGroup* material = fileGroup.GetGroup("Material", i, false);
            const std::string name = material->GetData("name")->GetData();
            AppendMaterial(name);
            LoadPhases(*material, name);
        } catch (const NWException&) {
            // This material stays as far as it loaded; the next one is tried.
        }
    }
}

// Leaves the matching of stored values to Load, which does it once after the last material.
void NProcessToolType::LoadPhases(NDynamicSetupGroup& fileMaterialGroup, const std::string& materialName)
{
    NProcessMaterial* material = GetProcessMaterial(materialName);
    for (unsigned j = 0; j < fileMaterialGroup.GetNbrOfGroup("Phase"); ++j)
        material->AddPhase(fileMaterialGroup.GetGroup("Phase", j, false)->GetData("name")->GetData());
}

void NProcessToolType::Save()
{
    mFile->Save(true);
}

// The returned pointer survives later additions, since a growing vector moves the unique_ptrs and
// not the materials.
NProcessMaterial* NProcessToolType::AppendMaterial(const std::string& name)
{
    auto material = std::make_unique<NProcessMaterial>(name);
    mGroup.Add(material->GetGroup());
    mMaterials.push_back(std::move(material));
    mFile->UpdateParamGroupStructure(false);
    return mMaterials.back().get();
}

void NProcessToolType::AddMaterial(const std::string& name)
{
    // Values that only joined the file count as unchanged; touching the name
    // makes the autosave write the new material instead of losing it.
    AppendMaterial(name)->GetNameParam().SetValue(name);
}

void NProcessToolType::AddNewPhase(const std::string& materialName, const std::string& phaseName)
{
    NProcessMaterial* material = GetProcessMaterial(materialName);
    material->AddPhase(phaseName);
    mFile->UpdateParamGroupStructure(false);
    // Sets the name to the value it already has, for the same reason as in AddMaterial: the new
    // phase has to count as a change.
    material->GetNameParam().SetValue(material->GetName());
}

NProcessMaterial* NProcessToolType::GetProcessMaterial(const std::string& name) const
{
    for (const auto& material : mMaterials)
        if (material->GetName() == name)
            return material.get();
    throw NWException(this, "MATERIAL_NOT_FOUND", NWStringVar("MATERIAL_NAME", name));
}

void NProcessToolType::FillMaterialList(NListParam& list) const
{
    for (size_t i = 0; i < mMaterials.size(); ++i)
        list.AddItem(std::make_unique<NListItem>(mMaterials[i]->GetName(), "", static_cast<int>(i), true,
                                                 mMaterials[i].get()));
}

NProcessPhase* NProcessToolType::GetPhaseProcessData(const std::string& materialName,
                                                     const std::string& phaseName) const
{
    return GetProcessMaterial(materialName)->GetPhase(phaseName);
}

// Turns the exceptions of the two lookups into an answer, so an unknown material and an unknown
// phase both give false.
bool NProcessToolType::CanDoPhase(const std::string& materialName, const std::string& phaseName) const
{
    try {
        GetPhaseProcessData(materialName, phaseName);
        return true;
    } catch (...) {
        return false;
    }
}

void NProcessToolType::RemoveMaterial(const std::string& name)
{
    try {
        NProcessMaterial* material = GetProcessMaterial(name);
        // The group belongs to the material, so it leaves the file and the parent group before the
        // material is erased.
        mFile->RemoveSubGroup(*material->GetGroup());
        mGroup.Remove(*material->GetGroup());
        for (auto it = mMaterials.begin(); it != mMaterials.end(); ++it)
            if (it->get() == material) {
                mMaterials.erase(it);
                break;
            }
        // Number the remaining material groups again (in the file as well), so
        // that a material added later cannot take the index of one that stays
        // and be left without stored values.
        for (size_t k = 0; k < mMaterials.size(); ++k) {
            // With materials 0, 1 and 2, removing 1 leaves 0 and 2, and 2 becomes 1. Going
            // upwards, each material takes a number that has already been freed. The file's entry
            // is looked up before the group changes its own index.
            NParamGroup* group = mMaterials[k]->GetGroup();
            try {
                mFile->GetSubGroup(*group)->SetIndex(static_cast<unsigned>(k));
            } catch (const NWException&) {
            }
            group->SetIndex(static_cast<unsigned>(k));
        }
        mFile->Save(false);
    } catch (...) {
        // Nothing to remove.
    }
}

// Looks at the direct subgroups only. A group whose name cannot be read is passed over and does
// not end the search.
NParamGroup* NProcessToolType::GetGroupWithName(const std::string& name) const
{
    for (unsigned i = 0; i < mGroup.GetNumberOfGroup(); ++i) {
        NParamGroup& group = mGroup.GetGroup(i);
        try {
            if (group.GetParam("name")->ToString() == name)
                return &group;
        } catch (...) {
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------- NProcessDataLibrary

void NProcessDataLibrary_Language::DefineText()
{
    SetText("TOOL_TYPE_DOESNT_EXIST", "Tool type <%TOOL_TYPE_NAME%> doesn't exist");
}

NProcessDataLibrary::NProcessDataLibrary(const std::string& setupFolder, const std::string& defaultsFolder)
    : NWLanguage(NProcessDataLibrary_Language().GetClassID()), mSetupFolder(setupFolder), mDefaultsFolder(defaultsFolder)
{
}

NProcessDataLibrary::~NProcessDataLibrary()
{
    DeleteToolType();
}

// Starts by dropping the old tool types, so loading again gives no duplicates, but pointers to
// earlier tool types, materials or phases become invalid.
void NProcessDataLibrary::Load()
{
    DeleteToolType();
    NFolder folder(mSetupFolder);
    for (const std::string& path : folder.GetFileList(false))
        ImportFileIfMatch(path);
    mLoaded = true;
}

void NProcessDataLibrary::ImportFileIfMatch(const std::string& path)
{
    if (IsToolTypeFile(path)) {
        NLog::Log(&mLogSource, NLog::LOG_TOOLS, 4, "Loading file <%s>", path.c_str());
        // Setup and default file are paired by file name: "drill.xml" in the setup folder goes
        // with "drill.xml" in the defaults folder.
        ImportFile(path, NFolder::AddSlash(mDefaultsFolder) + NToolingDetail::FileNameOf(path));
    } else {
        NLog::Log(&mLogSource, NLog::LOG_TOOLS, 2, "Ignoring file <%s>", path.c_str());
    }
}

void NProcessDataLibrary::ImportFile(const std::string& path, const std::string& defaultsPath)
{
    mToolTypes.push_back(std::make_unique<NProcessToolType>(path, defaultsPath));
    mToolTypes.back()->Load();
    mToolTypes.back()->Save();
}

void NProcessDataLibrary::Save()
{
    for (const auto& toolType : mToolTypes)
        toolType->Save();
}

void NProcessDataLibrary::DeleteToolType()
{
    mToolTypes.clear();
}

// Searches by uid, while FillToolTypeList shows the name; the two are separate parameters and must
// not be swapped.
NProcessToolType* NProcessDataLibrary::GetToolType(const std::string& uid) const
{
    for (const auto& toolType : mToolTypes)
        if (toolType->GetUID() == uid)
            return toolType.get();
    throw NWException(this, "TOOL_TYPE_DOESNT_EXIST", NWStringVar("TOOL_TYPE_NAME", uid));
}

void NProcessDataLibrary::FillToolTypeList(NListParam& list) const
{
    for (size_t i = 0; i < mToolTypes.size(); ++i)
        list.AddItem(std::make_unique<NListItem>(mToolTypes[i]->GetName(), "", static_cast<int>(i), true,
                                                 mToolTypes[i].get()));
}
