#pragma once
// The machine's cycle preferences: simulated probing, cycle and probe loops,
// homing-error check, wheel-cleaning brush diameter, the default probe order
// and initial-probe style (with the copies the current job uses), the default
// groove tool, the installed chuck and clamp, calibration take-offs, online
// backup and one vacuum flag per cycle-phase type.
//
// The group is kept in preferences.xml, the vacuum flags in
// vacuumpreferences.xml. The machine fills the groove-tool, chuck and clamp
// lists before it registers the group. At most one of the two defaults
// (probe order, initial-probe style) differs from its first item: choosing
// one resets the other.

#include "nutils/param/NParamGroup.h"
#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"

#include <memory>
#include <vector>

class NPreferences_Language : public NUtils::NWLanguageDefinition {
public:
    NPreferences_Language() : NWLanguageDefinition("Kv4", "NPreferences") { LoadText(); }
    void DefineText() override;
};

class NPreferences : public NUtils::NParamGroup, public NUtils::NWLanguage {
public:
    static constexpr const char* SETUP_FILE = "preferences.xml";
    static constexpr const char* VACUUM_SETUP_ADDRESS = "vacuumpreferences.xml:/";

    NPreferences();
    // Forgets both files.
    ~NPreferences() override;
    NPreferences(const NPreferences&) = delete;
    NPreferences& operator=(const NPreferences&) = delete;

    // Builds the vacuum list and its flags (once, from the constructor).
    void CreateVacuumPhases();
    // Binds and loads both files; vacuumpreferences.xml is written back at once.
    void AddToSetupSystem();
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

    NUtils::NUIBoolParam SimulateProbing;
    NUtils::NUIBoolParam CycleLoop;
    NUtils::NUIBoolParam checkHomingError;
    NUtils::NUIIntParam ProbeLoop;
    NUtils::NUIDoubleParam WheelCleaningBrushDia;
    NUtils::NUIBoolParam softwareUpdateNotification;
    NUtils::NUIListParam DefaultGrooveTool;
    NUtils::NUIListParam InstalledChuck;
    NUtils::NUIListParam InstalledClamp;
    // The job's initial-probe style (not stored; named like the default).
    NUtils::NUIListParam ActiveInitProbeStyle;
    // The default initial-probe style (stored).
    NUtils::NUIListParam InitProbeStyle;
    // The job's probe order (not stored).
    NUtils::NUIListParam ActiveProbeOrder;
    // The default probe order (stored).
    NUtils::NUIListParam ProbeOrder;
    NUtils::NUIBoolParam AutoAcceptToolpathQuestions;
    // Lets the initial probing go inside the shape; every calibration sets it.
    NUtils::NUIBoolParam CanInitialProbeInsideShape;
    NUtils::NUIBoolParam SBBeforePolish;
    NUtils::NUIBoolParam INC_CAL_CHANGE;
    NUtils::NUIBoolParam ShelveBeforeFinish;
    NUtils::NUIBoolParam OnlineBackup;
    NUtils::NUIBoolParam CleanGrooves;
    NUtils::NUIDoubleParam RimPolishDryTakeoff;
    NUtils::NUIDoubleParam BevelPolishBevelTakeoff;
    NUtils::NUIBoolParam AllowSlowdown;
    // One item per phase type (id = phase type code, user pointer = its flag).
    NUtils::NUIListParam VacuumPhases;
    std::vector<NUtils::NBoolParam*> VacuumFlags;

private:
    void AddProbeOrderItems(NUtils::NUIListParam& list);
    void AddInitProbeStyleItems(NUtils::NUIListParam& list);

    std::vector<std::unique_ptr<NUtils::NBoolParam>> mOwnedFlags;
    bool mRegistered = false;
};
