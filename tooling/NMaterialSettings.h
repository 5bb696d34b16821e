#pragma once
// Cutting settings blocks of one phase for one tool type and one lens
// material: the common base, the general block and the spiral tool settings
// with their spiral-in, spiral, spiral-out and two-phase blocks.
//
// Every block is a named parameter group whose parameters are public members.
// Copies are self-contained snapshots: each is built like a new block (its own
// group and parameters, the same names, labels and units) and then takes the
// source's values, ranges, defaults and visibility. A copy observes nothing.

#include "nutils/param/NObserver.h"
#include "nutils/param/NParamGroup.h"
#include "nutils/param/NUIAngleParam.h"
#include "nutils/param/NUIButtonParam.h"
#include "nutils/param/NUIDoubleParam.h"
#include "nutils/param/NUIIntParam.h"
#include "nutils/param/NUIListParam.h"
#include "nutils/text/NWLanguage.h"

#include <string>

class NMaterialSettings {
public:
    explicit NMaterialSettings(const std::string& groupName);
    // A fresh group of the same name (no parent) and the visibility flag's value.
    NMaterialSettings(const NMaterialSettings& other);
    NMaterialSettings& operator=(const NMaterialSettings&) = delete;
    virtual ~NMaterialSettings() = default;

    std::string GetName() const { return mGroup.GetName(); }
    NUtils::NParamGroup* GetGroup() { return &mGroup; }
    const NUtils::NParamGroup* GetGroup() const { return &mGroup; }
    void Add(NUtils::NParam& param) { mGroup.Add(param); }
    void Add(NUtils::NParamGroup& group) { mGroup.Add(group); }
    void SetGroupName(const std::string& name) { mGroup.Rename(name); }

protected:
    NUtils::NParamGroup mGroup;

public:
    // Bound by the process-settings page to the visibility of the block's widget group.
    NUtils::NBoolParam MaterialSettingsGroupVisible{true};
};

// Helpers shared by the blocks: a real, integer or angle parameter with its
// decoration. A precision below 0 keeps the parameter's own, a null label sets none.
namespace NMaterialSettingsInit {
void Real(NUtils::NUIDoubleParam& param, const char* name, double value, double minimum, double maximum, int unit,
          int precision, const char* label);
void Int(NUtils::NUIIntParam& param, const char* name, int value, int minimum, int maximum, int unit, int precision,
         const char* label);
void Angle(NUtils::NUIAngleParam& param, const char* name, double degrees, double minDegrees, double maxDegrees,
           int unit, int precision, const char* label);
// Items (id, label) in order, enabled, no image; selects and defaults to the given id.
void List(NUtils::NUIListParam& param, const char* name, std::initializer_list<std::pair<int, std::string>> items,
          int selected, const char* label);
// Value, range, default, validity and decoration of the source.
void CopyList(NUtils::NUIListParam& to, const NUtils::NUIListParam& from);
void InitResetButton(NUtils::NUIButtonParam& button);
} // namespace NMaterialSettingsInit

class NMaterialGeneralSettings : public NMaterialSettings {
public:
    NMaterialGeneralSettings();
    NMaterialGeneralSettings(const NMaterialGeneralSettings& other);
    NMaterialGeneralSettings& operator=(const NMaterialGeneralSettings& other);

    NUtils::NUIDoubleParam toolRpm;
    NUtils::NUIDoubleParam takeOff;
    NUtils::NUIIntParam fragments;
};

class NMaterialSpiralInSettings : public NMaterialSettings {
public:
    NMaterialSpiralInSettings();
    NMaterialSpiralInSettings(const NMaterialSpiralInSettings& other);
    NMaterialSpiralInSettings& operator=(const NMaterialSpiralInSettings& other);

    NUtils::NUIDoubleParam distance;
    NUtils::NUIDoubleParam speed;
    NUtils::NUIAngleParam angle;
    NUtils::NUIAngleParam contactAngle;
};

class NMaterialSpiralSettings_Language : public NUtils::NWLanguageDefinition {
public:
    NMaterialSpiralSettings_Language() : NWLanguageDefinition("NTool", "NMaterialSpiralSettings") { LoadText(); }
    void DefineText() override;
};

class NMaterialSpiralSettings : public NMaterialSettings, public NUtils::NWLanguage {
public:
    // Spiral types offered by "method".
    static constexpr int METHOD_STANDARD = 1;
    static constexpr int METHOD_TWO_PHASE = 4;

    NMaterialSpiralSettings();
    NMaterialSpiralSettings(const NMaterialSpiralSettings& other);
    NMaterialSpiralSettings& operator=(const NMaterialSpiralSettings& other);

    NUtils::NUIDoubleParam feed;
    NUtils::NUIDoubleParam speed;
    NUtils::NUIListParam method;
};

class NMaterialSpiralOutSettings : public NMaterialSettings {
public:
    NMaterialSpiralOutSettings();
    NMaterialSpiralOutSettings(const NMaterialSpiralOutSettings& other);
    NMaterialSpiralOutSettings& operator=(const NMaterialSpiralOutSettings& other);

    NUtils::NUIDoubleParam distance;
    NUtils::NUIDoubleParam speed;
    NUtils::NUIAngleParam angle;
};

class NMaterialTwoPhaseSpiralSettings : public NMaterialSettings {
public:
    explicit NMaterialTwoPhaseSpiralSettings(bool withTakeOffZ);
    NMaterialTwoPhaseSpiralSettings(const NMaterialTwoPhaseSpiralSettings& other);
    NMaterialTwoPhaseSpiralSettings& operator=(const NMaterialTwoPhaseSpiralSettings& other);

    bool HasTakeOffZ() const { return mWithTakeOffZ; }

    NUtils::NUIDoubleParam skimCutTakeOffX;
    NUtils::NUIDoubleParam skimCutTakeOffZ;
    NUtils::NUIDoubleParam firstCutFeed;
    NUtils::NUIDoubleParam firstCutSpeed;
    NUtils::NUIDoubleParam skimCutFeed;
    NUtils::NUIDoubleParam skimCutSpeed;

private:
    bool mWithTakeOffZ;
};

class NSpiralToolMaterialSettings : public NMaterialSettings, public NUtils::NObserver {
public:
    NSpiralToolMaterialSettings(bool withTakeOffZ, bool followsTakeOff);
    // A snapshot: the source's values, visibility and flags; observes nothing.
    NSpiralToolMaterialSettings(const NSpiralToolMaterialSettings& other);
    NSpiralToolMaterialSettings& operator=(const NSpiralToolMaterialSettings&) = delete;
    ~NSpiralToolMaterialSettings() override;

    void UpdateObserver(NUtils::NObservable* source, void* data) override;

    bool mFollowsTakeOff;
    bool mWithTakeOffZ;
    NMaterialGeneralSettings mGeneral;
    NMaterialSpiralInSettings mSpiralIn;
    NMaterialSpiralSettings mSpiral;
    NMaterialSpiralOutSettings mSpiralOut;
    NMaterialTwoPhaseSpiralSettings mTwoPhase;
    NUtils::NUIButtonParam mResetButton;

private:
    void AddBlocks();
    void ApplyRules();
    bool mObserving = false;
};
