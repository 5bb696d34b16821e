#pragma once
// Lens materials and the material library, kept in one version-2 setup file
// (values in setup/, factory defaults in defaults/).

#include "nutils/setup/NDynamicSetupFile.h"
#include "nutils/thread/NLog.h"
#include "nutils/param/NObserver.h"
#include "nutils/param/NParamGroup.h"
#include "nutils/param/NUIBoolParam.h"
#include "nutils/param/NUIDoubleParam.h"
#include "nutils/param/NUIIntParam.h"
#include "nutils/param/NUIListParam.h"
#include "nutils/param/NUIStringParam.h"
#include "nutils/text/NWLanguage.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class NCommonMaterialSettingsBlock : public NUtils::NParamGroup {
public:
    NCommonMaterialSettingsBlock(const std::string& name, bool thick, bool ar);
    // A self-contained copy: its own groups and parameters with the source's values.
    NCommonMaterialSettingsBlock(const NCommonMaterialSettingsBlock& other);
    ~NCommonMaterialSettingsBlock() override = default;

    bool IsThick() const { return mThick; }
    bool IsAr() const { return mAR; }
    void CopySettingsFromMaterial(const NCommonMaterialSettingsBlock& other);

    bool mThick;
    bool mAR;
    NUtils::NUIIntParam LMATID;
    NUtils::NParamGroup Roughing{"Roughing"};
    NUtils::NParamGroup Finishing{"Finishing"};
    NUtils::NParamGroup Polishing{"Polishing"};
    NUtils::NUIDoubleParam RoughChuckPressure;
    NUtils::NUIDoubleParam RoughFeedPct;
    NUtils::NUIDoubleParam RoughSpeedPct;
    NUtils::NUIDoubleParam FinishChuckPressure;
    NUtils::NUIDoubleParam PolishFeedPct;
    NUtils::NUIDoubleParam PolishSpeedPct;

private:
    void Build();
};

class NMaterial {
public:
    NMaterial(const std::string& name, unsigned index);
    virtual ~NMaterial() = default;
    NMaterial(const NMaterial&) = delete;
    NMaterial& operator=(const NMaterial&) = delete;

    std::string GetName() const { return name.GetValue(); }
    std::string GetDefaultName() const { return defaultName.GetValue(); }
    NUtils::NParamGroup* GetGroup() { return &mGroup; }
    bool HasLmatId(unsigned id) const;
    static void SetIfEmpty(NUtils::NBoolParam& param, bool value);
    bool IsRemovable() const;

    NUtils::NParamGroup mGroup;
    NUtils::NUIStringParam name;
    NUtils::NStringParam defaultName;
    NUtils::NUIIntParam lmatType;
    NUtils::NUIBoolParam activatePolish;
    NUtils::NUIBoolParam activateBackSafetyBevel;
    NUtils::NUIDoubleParam defaultBSBWidth;
    NUtils::NUIBoolParam activateFrontSafetyBevel;
    NUtils::NUIDoubleParam roughTriggerThick;
    NUtils::NUIDoubleParam polishTriggerThick;
    NUtils::NUIDoubleParam polishWaterPumpPct;
    NUtils::NUIDoubleParam polishWaterSolenoidPct;
    NUtils::NUIDoubleParam boxOffset;
    NCommonMaterialSettingsBlock regular;
    NCommonMaterialSettingsBlock ar;
    NCommonMaterialSettingsBlock thick;
    NUtils::NParamGroup lensType{"LensType"};
};

class NMaterialLibrary_Language : public NUtils::NWLanguageDefinition {
public:
    NMaterialLibrary_Language() : NWLanguageDefinition("NTool", "NMaterialLibrary") { LoadText(); }
    void DefineText() override;
};

// Material names are unique (letter case aside): a new material needs a name
// no other has, and a rename to a taken or blank name is taken back.
class NMaterialLibrary : private NUtils::NWLanguage, private NUtils::NObserver {
public:
    NMaterialLibrary(const std::string& fileName, const std::string& defaultFileName);
    ~NMaterialLibrary() override;
    NMaterialLibrary(const NMaterialLibrary&) = delete;
    NMaterialLibrary& operator=(const NMaterialLibrary&) = delete;

    void Load();
    void Save();
    NMaterial* AddNewMaterial(const std::string& name);
    NMaterial* GetMaterialByName(const std::string& name) const;
    NMaterial* GetMaterialById(int id) const;
    NMaterial* GetMaterialByLMatId(int lmatId) const;
    NCommonMaterialSettingsBlock GetMaterialSettingsBlockByLMatId(unsigned lmatId) const;
    void UpdateMaterialList(NUtils::NUIListParam& list) const;
    void ResetAllMaterials();
    void RemoveMaterial(NMaterial* material);
    static bool IsSameMaterial(const std::string& a, const std::string& b);

    unsigned GetNumberOfMaterials() const { return static_cast<unsigned>(mMaterials.size()); }
    NMaterial* GetMaterial(unsigned index) const { return mMaterials.at(index).get(); }
    NDynamicSetupFile& GetFile() { return *mFile; }

    // Lists that must never offer a removed material (the job's lens
    // material lists, which the planner and the cycle read): RemoveMaterial
    // takes the material's item out of each at once. A list is followed until
    // StopFollowing; it must not go before that.
    void FollowRemovals(NUtils::NListParam* list);
    void StopFollowing(NUtils::NListParam* list);

    // Whether another material than the given one has this name.
    bool IsNameTaken(const std::string& name, const NMaterial* except = nullptr) const;

private:
    void Watch(NMaterial* material);
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

    std::vector<std::unique_ptr<NMaterial>> mMaterials;
    std::unique_ptr<NDynamicSetupFile> mFile;
    NLogSource mLogSource{"Material Library"};
    bool mRegistered = false;
    // The last accepted name of each material, to take a refused rename back.
    std::map<const NMaterial*, std::string> mNames;
    std::recursive_mutex mNamesMutex;
    std::vector<NUtils::NListParam*> mFollowers;
    std::mutex mFollowersMutex;
    bool mRestoringName = false;
};
