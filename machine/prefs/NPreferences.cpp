/*
 * Builds the cycle preference group: it sets start values, ranges and labels, fills the choice
 * lists with translated items, and makes one vacuum flag per row of a fixed table. Construction
 * only prepares the parameters; AddToSetupSystem later binds them to two files and loads the
 * stored values, and the destructor undoes that binding. After that, changes arrive through
 * UpdateObserver, which keeps the two probing defaults from both leaving their first item. That
 * check works on list ids, so the item builders must keep id 0 first.
 */
#include "machine/prefs/NPreferences.h"

#include "nutils/setup/NSetupSystem.h"

using NUtils::NListItem;
using NUtils::NListParam;
using NUtils::NObservable;

// The keys must match those passed to GetTranslatedText: the labelKey column of the phase table
// and the keys used by the two item builders.
void NPreferences_Language::DefineText()
{
    SetText("SIMULATE_PROBING", "Simulate Probing");
    SetText("OPTIMIZE_MOTION", "Optimize Motion");
    SetText("OPTIMIZE_PROBING", "Optimize Probing");
    SetText("CYCLE_LOOP", "Cycle Loop");
    SetText("Probe_LOOP", "Probe Loop");
    SetText("WHEEL_CLEANING_BRUSH_DIAMETER", "Wheel Cleaning Brush Dia.");
    SetText("SOFTWARE_UPDATE_NOTIFICATION", "Software Update Notification");
    SetText("CHECK_HOMING_ERROR", "Check Homing Error");
    SetText("FINAL_PROBE_FINISH", "Before Finish");
    SetText("FINAL_PROBE_ROUGH", "Before Rough");
    SetText("FINAL_PROBE_BOTH", "Both");
    SetText("SBBeforePolish", "Safety Bevel before Polishing");
    SetText("ShelveBeforeFinish", "Shelf Before Finishing");
    SetText("INIT_PROBE", "Initial Probing");
    SetText("ROUGHING", "Roughing");
    SetText("PROBING", "Probing");
    SetText("RECUT_PROBING", "Recut Probing");
    SetText("FINISHING", "Finishing");
    SetText("GROOVING", "Grooving");
    SetText("SHELVING", "Shelving");
    SetText("SEGMENTED_SHELVING", "Segmented Shelving");
    SetText("DRILLING", "Drilling");
    SetText("WET_POLISHING", "Wet Polishing");
    SetText("DRY_POLISHING", "Dry Polishing");
    SetText("FRONT_SAFETY_BEVELING", "Front SB");
    SetText("BACK_SAFETY_BEVELING", "Back SB");
    SetText("ADVANCED_ROUGHING", "Advanced Roughing");
    SetText("INIT_IF_NEEDED", "Initial If Needed");
    SetText("FORCE_INITIAL", "Force Initial");
    SetText("FORCE_THICK_INITIAL", "Force Thick Initial");
    SetText("FORCE_DECENTRATION", "Force Decentration");
    SetText("FORCE_THICK_DECENTRATION", "Force Thick Decentration");
}

namespace {
// One row holds what CreateVacuumPhases needs for a phase. The flag name and start value go into
// the stored parameter, the type code becomes the item's id, and labelKey selects its text. A row
// with shown set to false still gets a flag that is bound and stored, as SHELVING does.
struct VacuumPhase {
    const char* flag;
    bool value;
    int phaseType;
    const char* labelKey;
    bool shown;
};

// Phase type codes are the cycle phases' own.
constexpr VacuumPhase kVacuumPhases[] = {
    {"INITIAL_PROBING", false, 2, "INIT_PROBE", true},
    {"ROUGHING", true, 3, "ROUGHING", true},
    {"PROBING", false, 8, "PROBING", true},
    {"RECUT_PROBING", false, 31, "RECUT_PROBING", true},
    {"FINISHING", true, 13, "FINISHING", true},
    {"GROOVING", true, 15, "GROOVING", true},
    {"SHELVING", true, 17, "SHELVING", false},
    {"SEGMENTED_SHELVING", true, 18, "SEGMENTED_SHELVING", false},
    {"DRY_POLISHING", false, 19, "DRY_POLISHING", true},
    {"WET_POLISHING", true, 21, "WET_POLISHING", true},
    {"BACK_SAFETY_BEVELING", true, 23, "BACK_SAFETY_BEVELING", true},
    {"FRONT_SAFETY_BEVELING", true, 25, "FRONT_SAFETY_BEVELING", false},
    {"DRILLING", true, 27, "DRILLING", true},
    {"ADVANCED_ROUGHING", true, 30, "ADVANCED_ROUGHING", false},
};
} // namespace

NPreferences::NPreferences() : NParamGroup("root"), NWLanguage(NPreferences_Language().GetClassID())
{
    SetDescription("Cycle");

    SimulateProbing.Init(false, "SimulateProbing");
    SimulateProbing.SetUILabel("SimulateProbing");
    CycleLoop.Init(false, "CycleLoop");
    CycleLoop.SetUILabel("LoopCycle");
    checkHomingError.Init(false, "checkHomingError");
    checkHomingError.SetUILabel("Check Homing Error");
    ProbeLoop.Init(0, 0, 99999, "ProbeLoop");
    ProbeLoop.SetUILabel("ProbeLoop#");
    WheelCleaningBrushDia.Init(50.0, 25.0, 75.0, "WheelCleaningBrushDia");
    WheelCleaningBrushDia.SetUnit(NUtils::NUIParam::UNIT_MM);
    WheelCleaningBrushDia.SetUILabel("WheelCleanDia");
    softwareUpdateNotification.Init(false, "softwareUpdateNotification");
    softwareUpdateNotification.SetUILabel("SoftwareUpdateNotification");
    RimPolishDryTakeoff.Init(0.01, 0.01, 0.1, "RimPolishDryTakeoff");
    RimPolishDryTakeoff.SetUILabel("Rimless Polish Cal Dry Takeoff");
    BevelPolishBevelTakeoff.Init(0.01, 0.01, 0.1, "BevelPolishBevelTakeoff");
    BevelPolishBevelTakeoff.SetUILabel("Bevel Polish Cal Dry Takeoff");

    // The two Active lists get the same items and ids as their defaults, so an id from one is
    // valid in the other. They are not passed to Add below, which keeps the job's choice out of
    // preferences.xml.
    ActiveProbeOrder.SetName("ActiveProbeOrder");
    ActiveProbeOrder.SetUILabel("ProbeOrder");
    AddProbeOrderItems(ActiveProbeOrder);
    ProbeOrder.SetName("ProbeOrder");
    ProbeOrder.SetUILabel("Default Probe Order");
    AddProbeOrderItems(ProbeOrder);
    ActiveInitProbeStyle.SetName("InitProbeStyle");
    ActiveInitProbeStyle.SetUILabel("Init Probe Style");
    AddInitProbeStyleItems(ActiveInitProbeStyle);
    InitProbeStyle.SetName("InitProbeStyle");
    InitProbeStyle.SetUILabel("Init Probe Style");
    AddInitProbeStyleItems(InitProbeStyle);

    AutoAcceptToolpathQuestions.Init(false, "AutoAcceptToolpathQuestions");
    AutoAcceptToolpathQuestions.SetUILabel("Auto Accept Toolpath Adjustments");
    SBBeforePolish.Init(false, "SBBeforePolish");
    SBBeforePolish.SetUILabel("SB Before Polish");
    SBBeforePolish.SetVisible(false);
    ShelveBeforeFinish.Init(false, "ShelveBeforeFinish");
    ShelveBeforeFinish.SetUILabel("Shelving Before Finishing");
    ShelveBeforeFinish.SetVisible(false);
    INC_CAL_CHANGE.Init(true, "INC_CAL_CHANGE");
    INC_CAL_CHANGE.SetUILabel("Save Inc Cal");
    OnlineBackup.Init(false, "OnlineBackup");
    OnlineBackup.SetUILabel("Online Backup");
    CleanGrooves.Init(true, "CleanGrooves");
    CleanGrooves.SetUILabel("Clean Groove");
    CleanGrooves.SetVisible(false);
    AllowSlowdown.Init(false, "AllowSlowdown");
    AllowSlowdown.SetUILabel("Allow Slowdown (Test)");

    CreateVacuumPhases();

    Add(SimulateProbing);
    Add(CycleLoop);
    Add(ProbeLoop);
    Add(checkHomingError);
    Add(WheelCleaningBrushDia);
    Add(softwareUpdateNotification);
    softwareUpdateNotification.SetVisible(false);
    Add(ProbeOrder);
    Add(InitProbeStyle);
    Add(CleanGrooves);
    Add(AutoAcceptToolpathQuestions);
    Add(INC_CAL_CHANGE);
    Add(RimPolishDryTakeoff);
    Add(BevelPolishBevelTakeoff);
    // The next three lists are added while this constructor has given them no items. The items
    // have to be there before AddToSetupSystem loads the file, because a stored choice can only
    // select an item that exists.
    DefaultGrooveTool.SetName("DefaultGrooveTool");
    DefaultGrooveTool.SetUILabel("DefaultGrooveTool");
    Add(DefaultGrooveTool);
    InstalledChuck.SetName("InstalledChuck");
    InstalledChuck.SetUILabel("InstalledChuck");
    Add(InstalledChuck);
    InstalledClamp.SetName("InstalledClamp");
    InstalledClamp.SetUILabel("InstalledClamp");
    Add(InstalledClamp);
    Add(OnlineBackup);
    Add(AllowSlowdown);
}

// The setup system was given raw pointers to the flags, so they are withdrawn here, while
// mOwnedFlags still keeps them alive.
NPreferences::~NPreferences()
{
    if (mRegistered) {
        NSetupSystem::RemoveParamGroup(SETUP_FILE);
        for (NUtils::NBoolParam* flag : VacuumFlags)
            NSetupSystem::Remove(VACUUM_SETUP_ADDRESS, flag);
    }
}

// Id 0 has to stay the neutral first choice, since UpdateObserver treats any other id as a
// departure from the default.
void NPreferences::AddProbeOrderItems(NUtils::NUIListParam& list)
{
    list.AddItem(std::make_unique<NListItem>(GetTranslatedText("FINAL_PROBE_FINISH").Str(), "", 0, true, nullptr));
    list.AddItem(std::make_unique<NListItem>(GetTranslatedText("FINAL_PROBE_ROUGH").Str(), "", 1, true, nullptr));
    list.AddItem(std::make_unique<NListItem>(GetTranslatedText("FINAL_PROBE_BOTH").Str(), "", 2, true, nullptr));
}

void NPreferences::AddInitProbeStyleItems(NUtils::NUIListParam& list)
{
    const char* keys[] = {"INIT_IF_NEEDED", "FORCE_INITIAL", "FORCE_DECENTRATION", "FORCE_THICK_INITIAL",
                          "FORCE_THICK_DECENTRATION"};
    // The id is the index into keys, so 2 stands for FORCE_DECENTRATION; inserting a key in the
    // middle would shift the ids after it.
    for (int id = 0; id < 5; ++id)
        list.AddItem(std::make_unique<NListItem>(GetTranslatedText(keys[id]).Str(), "", id, true, nullptr));
}

void NPreferences::CreateVacuumPhases()
{
    if (!VacuumFlags.empty())
        return;
    VacuumPhases.SetUILabel("");
    for (const VacuumPhase& phase : kVacuumPhases) {
        auto flag = std::make_unique<NUtils::NBoolParam>(false);
        flag->Init(phase.value, phase.flag);
        // Ownership goes to mOwnedFlags; VacuumFlags and the list item hold plain pointers. The
        // flag lives on the heap, so these pointers stay valid when the vectors grow.
        VacuumFlags.push_back(flag.get());
        VacuumPhases.AddItem(std::make_unique<NListItem>(GetTranslatedText(phase.labelKey).Str(), "",
                                                         phase.phaseType, phase.shown, flag.get()));
        mOwnedFlags.push_back(std::move(flag));
    }
}

// Binding comes before loading, so that stored values have parameters to go to. The vacuum file is
// saved only after it was loaded, or the start values would overwrite the operator's choices.
// Repeated calls do nothing.
void NPreferences::AddToSetupSystem()
{
    if (mRegistered)
        return;
    mRegistered = true;
    NSetupSystem::AddParamGroup(SETUP_FILE + std::string(":/"), this, true);
    for (NUtils::NBoolParam* flag : VacuumFlags)
        NSetupSystem::Add(VACUUM_SETUP_ADDRESS, flag);
    NSetupSystem::Load(VACUUM_SETUP_ADDRESS);
    NSetupSystem::Save(false, VACUUM_SETUP_ADDRESS);
    NSetupSystem::LoadParamGroup(SETUP_FILE);
}

void NPreferences::UpdateObserver(NObservable* source, void* argument)
{
    NParamGroup::UpdateObserver(source, argument);
    // The cast goes by way of NParam, so the address compared is that of NParam's NObservable
    // part. With several base classes this can differ from the address of the list itself.
    auto is = [source](NUtils::NUIListParam& list) {
        return source == static_cast<NObservable*>(static_cast<NUtils::NParam*>(&list));
    };
    // With ProbeOrder at 2, choosing style 3 sends ProbeOrder back to 0. If that move is reported
    // here in turn, ProbeOrder's id is already 0, so neither branch acts and the two lists cannot
    // keep resetting each other. Choosing item 0 resets nothing.
    if (is(InitProbeStyle) && InitProbeStyle.GetId() != 0)
        ProbeOrder.GoToID(0, NListParam::CURRENT_MOVED);
    else if (is(ProbeOrder) && ProbeOrder.GetId() != 0)
        InitProbeStyle.GoToID(0, NListParam::CURRENT_MOVED);
}
