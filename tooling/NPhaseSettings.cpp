#include "tooling/NPhaseSettings.h"

using namespace NUtils;

NPhaseSettings::NPhaseSettings(const std::string& key) : NMaterialSettings("Phase")
{
    name.Init(key, "name");
    Add(name);
}

NPhaseSettings::NPhaseSettings(const NPhaseSettings& other) : NMaterialSettings(other)
{
    name.Init(other.name.GetDefaultValue(), "name");
    name = other.name;
    Add(name);
}

void NPhaseSettings::CopySettingsFrom(const NPhaseSettings& other)
{
    mGroup.CopyFromGroup(other.mGroup);
}

// ---------------------------------------------------------------- shelving, advanced roughing

NShelfMaterialSettings::NShelfMaterialSettings()
{
    Add(*mSegmentedShelfSettings.GetGroup());
}

NShelfMaterialSettings::NShelfMaterialSettings(const NShelfMaterialSettings& other)
    : NSpiralPhaseSettings(other), mSegmentedShelfSettings(other.mSegmentedShelfSettings)
{
    Add(*mSegmentedShelfSettings.GetGroup());
}

NAdvancedRoughMaterialSettings::NAdvancedRoughMaterialSettings()
{
    Add(*mAdvancedRoughSettings.GetGroup());
}

NAdvancedRoughMaterialSettings::NAdvancedRoughMaterialSettings(const NAdvancedRoughMaterialSettings& other)
    : NSpiralPhaseSettings(other), mAdvancedRoughSettings(other.mAdvancedRoughSettings)
{
    Add(*mAdvancedRoughSettings.GetGroup());
}

// ---------------------------------------------------------------- reset of a whole phase

namespace {
bool IsResetPress(NObservable* source, NUIButtonParam& button)
{
    return source && source == static_cast<NObservable*>(static_cast<NParam*>(&button)) &&
           button.GetReceivedValue() == "RESET";
}
} // namespace

NGrooveMaterialSettings::NGrooveMaterialSettings()
{
    Add(*mGrooveWideningSettings.GetGroup());
    NMaterialSettingsInit::InitResetButton(mResetButton);
    mResetButton.AddObserver(static_cast<NObserver*>(this));
    mObserving = true;
    UpdateObserver(nullptr, nullptr);
}

NGrooveMaterialSettings::NGrooveMaterialSettings(const NGrooveMaterialSettings& other)
    : NSpiralPhaseSettings(other), NObserver(), mGrooveWideningSettings(other.mGrooveWideningSettings)
{
    Add(*mGrooveWideningSettings.GetGroup());
    NMaterialSettingsInit::InitResetButton(mResetButton);
}

NGrooveMaterialSettings::~NGrooveMaterialSettings()
{
    if (mObserving)
        mResetButton.RemoveObserver(static_cast<NObserver*>(this));
}

void NGrooveMaterialSettings::UpdateObserver(NObservable* source, void*)
{
    if (!mObserving || !IsResetPress(source, mResetButton))
        return;
    mResetButton.SetReceivedValue("");
    mGroup.ResetToDefault();
}

NDrillMaterialSettings::NDrillMaterialSettings() : NPhaseSettings(GetPhaseName())
{
    Add(*mDrillToolMaterialSettings.GetGroup());
    NMaterialSettingsInit::InitResetButton(mResetButton);
    mResetButton.AddObserver(static_cast<NObserver*>(this));
    mObserving = true;
    UpdateObserver(nullptr, nullptr);
}

NDrillMaterialSettings::NDrillMaterialSettings(const NDrillMaterialSettings& other)
    : NPhaseSettings(other), NObserver(), mDrillToolMaterialSettings(other.mDrillToolMaterialSettings)
{
    Add(*mDrillToolMaterialSettings.GetGroup());
    NMaterialSettingsInit::InitResetButton(mResetButton);
}

NDrillMaterialSettings::~NDrillMaterialSettings()
{
    if (mObserving)
        mResetButton.RemoveObserver(static_cast<NObserver*>(this));
}

void NDrillMaterialSettings::UpdateObserver(NObservable* source, void*)
{
    if (!mObserving || !IsResetPress(source, mResetButton))
        return;
    mResetButton.SetReceivedValue("");
    mGroup.ResetToDefault();
}
