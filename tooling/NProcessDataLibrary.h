/*
 * Declares the three levels of the process-data tree and the library that holds them, each level
 * owning the one below through unique_ptr. A parameter group at one level refers to groups owned
 * by the next, so copying is switched off and the order of destruction counts. Each level has a
 * small language class beside it that supplies its message texts.
 */
#pragma once
// The process-data library: per tool type (one version-2 setup file each),
// the lens materials the tool type can work and, per material, the phases it
// can do with their phase settings.

#include "nutils/setup/NDynamicSetupFile.h"
#include "nutils/param/NListParam.h"
#include "nutils/thread/NLog.h"
#include "nutils/param/NParamGroup.h"
#include "nutils/param/NStringParam.h"
#include "nutils/text/NWLanguage.h"
#include "tooling/NPhaseSettings.h"

#include <memory>
#include <string>
#include <vector>

class NProcessPhase_Language : public NUtils::NWLanguageDefinition {
public:
    // LoadText is called here and not in the base constructor, because a virtual call made there
    // would not reach this class's DefineText. The other language classes do the same.
    NProcessPhase_Language() : NWLanguageDefinition("NTool", "NProcessPhase") { LoadText(); }
    void DefineText() override;
};

// One phase of a material: a thin owner around the settings object, whose concrete type is picked
// by the phase name.
class NProcessPhase : private NUtils::NWLanguage {
public:
    explicit NProcessPhase(const std::string& phaseName);
    // Takes ownership of the settings.
    explicit NProcessPhase(NPhaseSettings* settings);
    ~NProcessPhase() override = default;
    NProcessPhase(const NProcessPhase&) = delete;
    NProcessPhase& operator=(const NProcessPhase&) = delete;

    void SetPhase(const std::string& phaseName);
    // Belongs to the current settings, so the pointer is good until SetPhase replaces them or the
    // phase is destroyed.
    NUtils::NParamGroup* GetGroup() { return mSettings->GetGroup(); }
    std::string GetName() const { return mSettings->GetName(); }
    NPhaseSettings* GetSettings() { return mSettings.get(); }
    const NPhaseSettings* GetSettings() const { return mSettings.get(); }
    // Both phases should be of the same kind; NProcessMaterial sees to this by first adding a
    // phase with the same name.
    void CopySettingsFrom(const NProcessPhase& other) { mSettings->CopySettingsFrom(*other.mSettings); }

    // The prototypes, one per phase kind in the order of the phase table. Built
    // once (thread-safe) and kept for the life of the process, so that a phase
    // made on one thread never meets a factory torn down by another.
    static const std::vector<std::unique_ptr<NPhaseSettings>>& GetFactory();
    // Lets the constructors force the prototypes to be built without using the list.
    static void CreateFactory() { GetFactory(); }

private:
    // Must not be null: the accessors above use it without a check, so the constructor that takes
    // a pointer needs a real object.
    std::unique_ptr<NPhaseSettings> mSettings;
};

class NProcessMaterial_Language : public NUtils::NWLanguageDefinition {
public:
    NProcessMaterial_Language() : NWLanguageDefinition("NTool", "NProcessMaterial") { LoadText(); }
    void DefineText() override;
};

// A material as one tool type works it. The same material under another tool type is a separate
// object with its own phases.
class NProcessMaterial : private NUtils::NWLanguage {
public:
    explicit NProcessMaterial(const std::string& name);
    ~NProcessMaterial() override;
    NProcessMaterial(const NProcessMaterial&) = delete;
    NProcessMaterial& operator=(const NProcessMaterial&) = delete;

    NUtils::NParamGroup* GetGroup() { return &mGroup; }
    std::string GetName() const { return mName.GetValue(); }
    std::string GetDefaultName() const { return mDefaultName.GetValue(); }
    NUtils::NStringParam& GetNameParam() { return mName; }
    // Gives access to the parameter itself, so that NProcessData can leave it out when it copies
    // defaults between materials.
    NUtils::NStringParam& GetDefaultNameParam() { return mDefaultName; }
    // Links this material to the one it takes its defaults from. NProcessData evaluates the link
    // while loading, so a change made later has no effect on the defaults by itself.
    void SetDefaultName(const std::string& name) { mDefaultName.SetValue(name); }

    void AddPhase(const std::string& phaseName);
    NProcessPhase* GetPhase(const std::string& phaseName) const;
    NPhaseSettings* GetPhaseSettings(const std::string& phaseName) const { return GetPhase(phaseName)->GetSettings(); }
    unsigned GetNumberOfPhases() const { return static_cast<unsigned>(mPhases.size()); }
    void FillPhaseList(NUtils::NListParam& list) const;
    void CopySettingsFrom(const NProcessMaterial& other);

private:
    // Holds the two name parameters and the group of each phase; the phases themselves are owned
    // by mPhases.
    NUtils::NParamGroup mGroup{"Material"};
    NUtils::NStringParam mName;
    NUtils::NStringParam mDefaultName;
    // Kept in the order of adding; the index is the number that FillPhaseList gives to the item.
    std::vector<std::unique_ptr<NProcessPhase>> mPhases;
};

class NProcessToolType_Language : public NUtils::NWLanguageDefinition {
public:
    NProcessToolType_Language() : NWLanguageDefinition("NTool", "NProcessToolType") { LoadText(); }
    void DefineText() override;
};

// Couples one setup file with the materials read from it. Changes to the tree go through
// AddMaterial, AddNewPhase and RemoveMaterial, because they update the file structure too.
class NProcessToolType : private NUtils::NWLanguage {
public:
    NProcessToolType(const std::string& fileName, const std::string& defaultFileName);
    ~NProcessToolType() override;
    NProcessToolType(const NProcessToolType&) = delete;
    NProcessToolType& operator=(const NProcessToolType&) = delete;

    void Load();
    void Save();
    void AddMaterial(const std::string& name);
    void AddNewPhase(const std::string& materialName, const std::string& phaseName);
    // Throws for an unknown name, so the result needs no null check.
    NProcessMaterial* GetProcessMaterial(const std::string& name) const;
    unsigned GetNumberOfMaterials() const { return static_cast<unsigned>(mMaterials.size()); }
    void FillMaterialList(NUtils::NListParam& list) const;
    std::string GetName() const { return mName.GetValue(); }
    std::string GetUID() const { return mUid.GetValue(); }
    NUtils::NParamGroup* GetGroup() { return &mGroup; }
    NProcessPhase* GetPhaseProcessData(const std::string& materialName, const std::string& phaseName) const;
    bool CanDoPhase(const std::string& materialName, const std::string& phaseName) const;
    void RemoveMaterial(const std::string& name);
    // Returns the parameter group and not the material, and null if no group has this name.
    NUtils::NParamGroup* GetGroupWithName(const std::string& name) const;
    NDynamicSetupFile& GetFile() { return *mFile; }

private:
    // Shared by loading and AddMaterial. It does not mark the material as changed, so that loading
    // a file does not count as an edit.
    NProcessMaterial* AppendMaterial(const std::string& name);
    void LoadMaterials(NDynamicSetupGroup& fileGroup);
    void LoadPhases(NDynamicSetupGroup& fileMaterialGroup, const std::string& materialName);

    NUtils::NStringParam mName;
    NUtils::NStringParam mUid;
    // Created in the constructor and kept until the destructor, which releases it by hand ahead of
    // the materials.
    std::unique_ptr<NDynamicSetupFile> mFile;
    NUtils::NParamGroup mGroup{"ToolType"};
    std::vector<std::unique_ptr<NProcessMaterial>> mMaterials;
    // True once a Load has completed and the setup system knows the file.
    bool mRegistered = false;
};

class NProcessDataLibrary_Language : public NUtils::NWLanguageDefinition {
public:
    NProcessDataLibrary_Language() : NWLanguageDefinition("NTool", "NProcessDataLibrary") { LoadText(); }
    void DefineText() override;
};

// Owns the tool types, one for each accepted file in the setup folder. Tools refer to them by uid.
class NProcessDataLibrary : private NUtils::NWLanguage {
public:
    NProcessDataLibrary(const std::string& setupFolder, const std::string& defaultsFolder);
    ~NProcessDataLibrary() override;
    NProcessDataLibrary(const NProcessDataLibrary&) = delete;
    NProcessDataLibrary& operator=(const NProcessDataLibrary&) = delete;

    void Load();
    void ImportFileIfMatch(const std::string& path);
    void ImportFile(const std::string& path, const std::string& defaultsPath);
    void Save();
    // Ends every tool type, so pointers handed out by GetToolType or FillToolTypeList must not be
    // used afterwards.
    void DeleteToolType();
    NProcessToolType* GetToolType(const std::string& uid) const;
    unsigned GetNumberOfToolTypes() const { return static_cast<unsigned>(mToolTypes.size()); }
    void FillToolTypeList(NUtils::NListParam& list) const;
    bool IsLoaded() const { return mLoaded; }

private:
    std::string mSetupFolder;
    std::string mDefaultsFolder;
    std::vector<std::unique_ptr<NProcessToolType>> mToolTypes;
    // Set at the end of Load; importing single files does not change it.
    bool mLoaded = false;
    NLogSource mLogSource{"ProcessDataLibrary"};
};
