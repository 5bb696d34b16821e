#pragma once
// The ordered list of front drill features of one eye, with the eye's
// Chemistrie and recut choices.

#include "job/drill/NDrillFeature.h"
#include "job/outline/NJobValidCheck.h"
#include "nutils/setup/NSetupGroup.h"
#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace NJob {

class NDrill_Language : public NUtils::NWLanguageDefinition {
public:
    NDrill_Language() : NWLanguageDefinition("NJob", "NDrill") { LoadText(); }
    void DefineText() override;
};

class NDrill : public NUtils::NWLanguage, public NUtils::NObservable {
public:
    static constexpr int APPEND = 2147483647;
    enum RecutPreference { RECUT_MODIFIED_FEATURES = 0, RECUT_ALL_FEATURES = 1 };

    NDrill(const std::string& name, NSetupGroup* parent);
    NDrill(const NDrill& other);
    ~NDrill() override;
    NDrill& operator=(const NDrill& other);
    NDrill& operator+=(const NDrill& other);

    void Initialize();
    void CheckIsJobValid(uint32_t mask) const;
    NDrillFeature& operator[](int index);
    NDrillFeature operator[](int index) const;
    NDrillFeature& GetFeature(int index) { return (*this)[index]; }
    // The stored feature itself, for reading without a copy.
    const NDrillFeature& GetFeature(int index) const;
    void SetShapePointer(NShape* shape);
    NShape* GetShapePointer() const { return mShape; }
    static std::string NameFeature(int index);
    // Renames the features from `from` on; those before it keep their names.
    void UpdateNumFeatures(int from = 0);
    void ClearFeatures();
    void Reset() { ClearFeatures(); }
    // While on, the features that ClearFeatures removes are kept aside and
    // filled again by the next features added, instead of new ones being
    // built: for a drill that is emptied and filled over and over (the
    // scratch job of a conversion). Off by default; turning it off lets the
    // kept features go.
    void KeepClearedFeatures(bool keep);
    void AllocateStorage();
    void AddFeature(const NDrillFeature& feature, bool observers = false) { InsertFeature(APPEND, feature, observers); }
    void AddFlippedFeature(const NDrillFeature& feature, bool observers = false);
    void FlipFeatures();
    void InsertFeature(int position, const NDrillFeature& feature, bool observers = false);
    void DeleteFeature(int position);
    void RotateFeatures(const NAngle& angle);
    void HandleRecutLogic();
    void UpdateInitialBridgeSize(double bridge, double unused = 0.0);
    int GetNumFeatures() const { return static_cast<int>(mFeatures.size()); }
    void ConvertChemFeaturesToCenter();
    static bool IsChemFeature(int tag) { return tag == 1; }
    void PostJobInitialize();
    void HardRemoveObservers();

    NUtils::NObservable& GetGraphicsObservable() { return mGraphicsObservable; }
    NSetupGroup* GetGroup() { return &mGroup; }
    const NSetupGroup* GetGroup() const { return &mGroup; }

private:
    NSetupGroup mGroup;
    NJobValidCheck mCheckList;
    NShape* mShape = nullptr;
    std::vector<std::unique_ptr<NDrillFeature>> mFeatures;
    // Cleared features kept for reuse (see KeepClearedFeatures); outside the group.
    std::vector<std::unique_ptr<NDrillFeature>> mSpareFeatures;
    bool mKeepCleared = false;
    NUtils::NObservable mGraphicsObservable;

    [[noreturn]] void Throw(const char* key) const;
    std::unique_ptr<NDrillFeature> CopyOf(const NDrillFeature& source, int index);

public:
    NUtils::NIntParam NumFeatures{true};
    NUtils::NIntParam SelectedIndex{true};
    NUtils::NUIListParam RecutPref;
    NUtils::NUIBoolParam EdgeChemLens;
    NUtils::NUIBoolParam EdgeChemClip;
    NUtils::NUIStringParam ChemBridgeSize;
};

} // namespace NJob
