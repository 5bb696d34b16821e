#pragma once
// What one machining phase needs from one lens material for one tool type:
// the phase key ("name") and the phase's settings blocks, all under the group
// "Phase". Ten kinds, one per phase.

#include "nutils/param/NStringParam.h"
#include "tooling/NDrillToolMaterialSettings.h"
#include "tooling/NMaterialSettings.h"

#include <string>

class NPhaseSettings : public NMaterialSettings {
public:
    explicit NPhaseSettings(const std::string& key);
    NPhaseSettings(const NPhaseSettings& other);
    ~NPhaseSettings() override = default;

    // The phase key (the group itself is named "Phase").
    std::string GetName() const { return name.GetValue(); }
    // A new object of the same kind with default values.
    virtual NPhaseSettings* CreateNew() const = 0;
    // Every value under "Phase", parameters by name, sub-groups by position.
    void CopySettingsFrom(const NPhaseSettings& other);

    NUtils::NStringParam name;
};

// A phase of spiral cutting: the spiral tool settings and, for some, one extra block.
template <class Derived, bool WithTakeOffZ, bool FollowsTakeOff>
class NSpiralPhaseSettings : public NPhaseSettings {
public:
    NSpiralPhaseSettings() : NPhaseSettings(Derived::GetPhaseName()), mSpiralToolSettings(WithTakeOffZ, FollowsTakeOff)
    {
        Add(*mSpiralToolSettings.GetGroup());
    }
    NSpiralPhaseSettings(const NSpiralPhaseSettings& other)
        : NPhaseSettings(other), mSpiralToolSettings(other.mSpiralToolSettings)
    {
        Add(*mSpiralToolSettings.GetGroup());
    }
    NPhaseSettings* CreateNew() const override { return new Derived(); }

    NSpiralToolMaterialSettings mSpiralToolSettings;
};

class NRoughMaterialSettings : public NSpiralPhaseSettings<NRoughMaterialSettings, false, false> {
public:
    static std::string GetPhaseName() { return "Roughing"; }
};

class NFinishMaterialSettings : public NSpiralPhaseSettings<NFinishMaterialSettings, false, true> {
public:
    static std::string GetPhaseName() { return "Finishing"; }
};

class NDryPolishMaterialSettings : public NSpiralPhaseSettings<NDryPolishMaterialSettings, false, true> {
public:
    static std::string GetPhaseName() { return "DryPolishing"; }
};

class NWetPolishMaterialSettings : public NSpiralPhaseSettings<NWetPolishMaterialSettings, false, true> {
public:
    static std::string GetPhaseName() { return "WetPolishing"; }
};

class NFrontSafetyBevelMaterialSettings
    : public NSpiralPhaseSettings<NFrontSafetyBevelMaterialSettings, false, true> {
public:
    static std::string GetPhaseName() { return "FrontSafetyBevelling"; }
};

class NBackSafetyBevelMaterialSettings : public NSpiralPhaseSettings<NBackSafetyBevelMaterialSettings, false, true> {
public:
    static std::string GetPhaseName() { return "BackSafetyBevelling"; }
};

class NShelfMaterialSettings : public NSpiralPhaseSettings<NShelfMaterialSettings, true, true> {
public:
    NShelfMaterialSettings();
    NShelfMaterialSettings(const NShelfMaterialSettings& other);
    static std::string GetPhaseName() { return "Shelving"; }

    NMaterialSegmentedShelfSettings mSegmentedShelfSettings;
};

class NAdvancedRoughMaterialSettings : public NSpiralPhaseSettings<NAdvancedRoughMaterialSettings, false, true> {
public:
    NAdvancedRoughMaterialSettings();
    NAdvancedRoughMaterialSettings(const NAdvancedRoughMaterialSettings& other);
    static std::string GetPhaseName() { return "AdvancedRoughing"; }

    NMaterialAdvancedRoughSettings mAdvancedRoughSettings;
};

// Grooving and drilling carry a reset button that restores the whole phase.
class NGrooveMaterialSettings : public NSpiralPhaseSettings<NGrooveMaterialSettings, false, false>,
                                public NUtils::NObserver {
public:
    NGrooveMaterialSettings();
    // A snapshot: values only, the copy's reset button is not observed.
    NGrooveMaterialSettings(const NGrooveMaterialSettings& other);
    ~NGrooveMaterialSettings() override;
    static std::string GetPhaseName() { return "Grooving"; }
    void UpdateObserver(NUtils::NObservable* source, void* data) override;

    NMaterialGrooveWideningSettings mGrooveWideningSettings;
    NUtils::NUIButtonParam mResetButton;

private:
    bool mObserving = false;
};

class NDrillMaterialSettings : public NPhaseSettings, public NUtils::NObserver {
public:
    NDrillMaterialSettings();
    NDrillMaterialSettings(const NDrillMaterialSettings& other);
    ~NDrillMaterialSettings() override;
    static std::string GetPhaseName() { return "Drilling"; }
    NPhaseSettings* CreateNew() const override { return new NDrillMaterialSettings(); }
    void UpdateObserver(NUtils::NObservable* source, void* data) override;

    NDrillToolMaterialSettings mDrillToolMaterialSettings;
    NUtils::NUIButtonParam mResetButton;

private:
    bool mObserving = false;
};
