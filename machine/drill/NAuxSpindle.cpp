/*
 * Sets up what the drill's variants share and turns the reported state texts into status flags.
 * The constructor names the parameters, lists them as statuses and settings, registers the stored
 * ones with the setup system and observes the state strings last. From then on a changed state
 * string calls UpdateObserver, and MapState works the flags out again. Loading the setup file is
 * left to a derived class, and profiles go to the motion system together with this part's
 * coordinate system.
 */
#include "machine/drill/NAuxSpindle.h"

#include "machine/axis/NMotionSystem.h"
#include "nutils/setup/NSetupSystem.h"

#include <vector>

// The keys are looked up by name, here through GetStringID and in the commands through the keys
// they are given, so a renamed key must change at its users too; a text can change alone.
void NAuxSpindle_Language::DefineText()
{
    SetText("TITLE", "Drill");
    SetText("REVISION", "Rev.");
    SetText("COMMAND_TURN_AUX_SPINDLE_ON", "Turn ON");
    SetText("COMMAND_TURN_AUX_SPINDLE_OFF", "Turn OFF");
    SetText("COMMAND_ENGAGE_AUX_SPINDLE", "Engage");
    SetText("COMMAND_PARK_AUX_SPINDLE", "Park");
    SetText("COMMAND_RESET", "Reset");
    SetText("UNABLE_TO_TURN_AUX_SPINDLE_ON", "Unable to Turn Drill ON");
    SetText("UNABLE_TO_TURN_AUX_SPINDLE_OFF", "Unable to Turn Drill OFF");
    SetText("UNABLE_TO_ENGAGE_AUX_SPINDLE", "Unable to Engage Drill");
    SetText("UNABLE_TO_PARK_AUX_SPINDLE", "Unabke to Park Drill");
    SetText("TIMEOUT_TO_TURN_AUX_SPINDLE_ON", "Timeout turning Drill ON");
    SetText("TIMEOUT_TO_TURN_AUX_SPINDLE_OFF", "Timeout turning Drill OFF");
    SetText("TIMEOUT_TO_ENGAGE_AUX_SPINDLE", "Timeout engaging Drill");
    SetText("TIMEOUT_TO_PARK_AUX_SPINDLE", "Timeout parking Drill");
    SetText("ERROR_TO_TURN_AUX_SPINDLE_ON", "Error turning Drill ON");
    SetText("ERROR_TO_TURN_AUX_SPINDLE_OFF", "Error turning Drill OFF");
    SetText("ERROR_TO_ENGAGE_AUX_SPINDLE", "Error engaging Drill");
    SetText("ERROR_TO_PARK_AUX_SPINDLE", "Error parking Drill");
    SetText("IS_ON", "Is On");
    SetText("IS_ENGAGED", "Is Engaged");
    SetText("IS_RETRACTED", "Is Retracted");
    SetText("CURRENT_STATE", "Current State");
    SetText("REQUESTED_STATE", "Requested State");
    // The suffix 1 stands for the slide and 2 for the motor in separate mode; the keys without a
    // suffix belong to combined mode.
    SetText("CURRENT_STATE1", "Pos Current State");
    SetText("REQUESTED_STATE1", "PosRequested State");
    SetText("CURRENT_STATE2", "Spd Current State");
    SetText("REQUESTED_STATE2", "Spd Requested State");
    // The letter in a CAL key is that of the offset it edits, not the one in the label: CAL_X
    // edits the X offset although the label speaks of the Y size.
    SetText("CAL_X", "(Y-Size) calibration");
    SetText("CAL_Y", "Vertical Offset (Drill) calibration");
    SetText("CAL_G_Y", "Vertical Offset (Groove) calibration");
    SetText("CAL_Z", "(X-Bevel) calibration");
    SetText("CAL_C", "C calibration");
    SetText("COMMAND_TURN_AUX_SPINDLE_JOGP", "Jog +");
    SetText("COMMAND_TURN_AUX_SPINDLE_JOGN", "Jog -");
    // Keys the settings and the commands raise.
    SetText("EXTEND_STRONG", "Extend current, strong phase (%)");
    SetText("EXTEND_WEAK", "Extend current, weak phase (%)");
    SetText("RETRACT_STRONG", "Retract current, strong phase (%)");
    SetText("RETRACT_WEAK", "Retract current, weak phase (%)");
    SetText("ERR_NOT_ON", "The drill is not in the requested state.");
    SetText("ERR_NOT_OFF", "The drill is not in the requested state.");
    SetText("ERR_NOT_RESET", "The drill is not reset.");
    SetText("ERR_UNABLE_TO_ENGAGE_AUX_SPINDLE", "Unable to Engage Drill");
    SetText("ERR_UNABLE_TO_PARK_AUX_SPINDLE", "Unable to Park Drill");
    SetText("ERR_UNABLE_TO_TURN_AUX_SPINDLE_ON", "Unable to Turn Drill ON");
    SetText("ERR_UNABLE_TO_TURN_AUX_SPINDLE_OFF", "Unable to Turn Drill OFF");
    SetText("ERR_UNABLE_TO_RESET", "Unable to reset the drill");
    SetText("TIMEOUT_TO_RESET", "Timeout resetting the drill");
}

NAuxSpindle::NAuxSpindle(const std::string& revision, NMotionSystem* motionSystem, NTechnosoftGroup* group,
                         bool separate)
    : NWLanguage(NAuxSpindle_Language().GetClassID()),
      NMultiAxisMotion(UID, NUtils::NWStringID(NAuxSpindle_Language().GetClassID(), "TITLE"), revision, group,
                       motionSystem, true),
      DataGroup("drill"),
      mSeparate(separate)
{
    // The observers are attached at the end of the constructor, so these starting values do not
    // run MapState.
    mCurrentState.Init("OFF", "CurrentState");
    mRequestedState.Init("OFF", "RequestedState");
    mIsOn.Init(false, "IsOn");
    mIsEngaged.Init(false, "IsEngaged");
    mIsRetracted.Init(false, "IsRetracted");
    // Named and bounded in both modes: the setup file holds them either way,
    // and a nameless entry could not be read back.
    mExtendStrong.Init(100.0, 0.0, 100.0, "ExtendStrong");
    mExtendWeak.Init(60.0, 0.0, 100.0, "ExtendWeak");
    mRetractStrong.Init(100.0, 0.0, 100.0, "RetractStrong");
    mRetractWeak.Init(60.0, 0.0, 100.0, "RetractWeak");

    AddStatus(new NPartStatus(GetStringID("REVISION"), &mRevision));
    AddStatus(new NPartStatus(GetStringID("IS_ON"), &mIsOn));
    AddStatus(new NPartStatus(GetStringID("IS_ENGAGED"), &mIsEngaged));
    AddStatus(new NPartStatus(GetStringID("IS_RETRACTED"), &mIsRetracted));
    // The currents can be edited in separate mode only, yet they are registered for the setup file
    // in both modes.
    if (mSeparate) {
        AddStatus(new NPartStatus(GetStringID("CURRENT_STATE1"), &mPositionCurrentState));
        AddStatus(new NPartStatus(GetStringID("REQUESTED_STATE1"), &mPositionRequestedState));
        AddStatus(new NPartStatus(GetStringID("CURRENT_STATE2"), &mSpindleCurrentState));
        AddStatus(new NPartStatus(GetStringID("REQUESTED_STATE2"), &mSpindleRequestedState));
        AddSetting(new NPartSetting(GetStringID("EXTEND_STRONG"), &mExtendStrong));
        AddSetting(new NPartSetting(GetStringID("EXTEND_WEAK"), &mExtendWeak));
        AddSetting(new NPartSetting(GetStringID("RETRACT_STRONG"), &mRetractStrong));
        AddSetting(new NPartSetting(GetStringID("RETRACT_WEAK"), &mRetractWeak));
    } else {
        AddStatus(new NPartStatus(GetStringID("CURRENT_STATE"), &mCurrentState));
        AddStatus(new NPartStatus(GetStringID("REQUESTED_STATE"), &mRequestedState));
    }

    mRevision.SetEnabled(false);
    for (NUtils::NUIBoolParam* flag : {&mIsOn, &mIsEngaged, &mIsRetracted})
        flag->SetEnabled(false);
    for (NUtils::NUIStringParam* state : {&mCurrentState, &mRequestedState, &mPositionCurrentState,
                                          &mPositionRequestedState, &mSpindleCurrentState, &mSpindleRequestedState})
        state->SetEnabled(false);

    // The operator gets the heights of the drill and the groove only; the shelf, mill and B
    // offsets are still stored, because the whole group is registered below.
    AddSetting(new NPartSetting(GetStringID("CAL_X"), &mCoordinateSystem.mXOffset));
    AddSetting(new NPartSetting(GetStringID("CAL_Y"), &mCoordinateSystem.mDrillYOffset));
    AddSetting(new NPartSetting(GetStringID("CAL_G_Y"), &mCoordinateSystem.mGrooveYOffset));
    AddSetting(new NPartSetting(GetStringID("CAL_Z"), &mCoordinateSystem.mZOffset));
    AddSetting(new NPartSetting(GetStringID("CAL_C"), &mCoordinateSystem.mCOffset));

    for (NUtils::NParam* param : {&mExtendStrong, &mExtendWeak, &mRetractStrong, &mRetractWeak})
        NSetupSystem::Add(SETUP_ADDRESS, static_cast<NUtils::NParam*>(param));
    NSetupSystem::Add(SETUP_ADDRESS, mCoordinateSystem.GetSettings());

    // First of all observers: the statuses follow a state before any command hears of it.
    mCurrentState.AddObserver(this);
    // All three strings are observed in both modes; MapState chooses by mode which one it reads.
    mPositionCurrentState.AddObserver(this);
    mSpindleCurrentState.AddObserver(this);
}

// Takes back what the constructor registered while the members still exist: they are destroyed
// only after this body, and an entry left in the setup system would then refer to a dead
// parameter.
NAuxSpindle::~NAuxSpindle()
{
    mCurrentState.RemoveObserver(this);
    mPositionCurrentState.RemoveObserver(this);
    mSpindleCurrentState.RemoveObserver(this);
    for (NUtils::NParam* param : {&mExtendStrong, &mExtendWeak, &mRetractStrong, &mRetractWeak})
        NSetupSystem::Remove(SETUP_ADDRESS, static_cast<NUtils::NParam*>(param));
    // The constructor added the group as a whole, but its parameters are removed one by one, each
    // under the address with the group's name appended. The index counts up, so removing an entry
    // must leave the group's own list unchanged.
    NUtils::NParamGroup* group = mCoordinateSystem.GetSettings();
    for (unsigned i = 0; i < group->GetNumberOfParam(); ++i)
        NSetupSystem::Remove(std::string(SETUP_ADDRESS) + group->GetName(), group->NUtils::NParamGroup::GetParam(i));
}

// The parameters must be registered before this runs, which the constructor has done. Loading
// comes first: saving first would write the built-in defaults over the stored values.
void NAuxSpindle::LoadSetup()
{
    NSetupSystem::Load(SETUP_ADDRESS);
    NSetupSystem::Save(false, SETUP_ADDRESS);
}

void NAuxSpindle::UpdateObserver(NUtils::NObservable*, void*) { MapState(); }

// Only the texts named here change a flag; with any other text the flags keep their last value. In
// separate mode "ON" sets mIsOn, and it stays set until "OFF" or "ERROR" arrives. mIsRetracted is
// not written here.
void NAuxSpindle::MapState()
{
    auto set = [](NUtils::NUIBoolParam& flag, bool value) { flag.SetValue(value, false, nullptr, true, true); };
    if (mSeparate) {
        const std::string state = mSpindleCurrentState.GetValue();
        if (state == "ERROR" || state == "OFF")
            set(mIsOn, false);
        else if (state == "ON")
            set(mIsOn, true);
        return;
    }
    // One text covers slide and motor, so both flags change together: "EXTENDED" also means
    // running, and "RETRACTED" also means stopped.
    const std::string state = mCurrentState.GetValue();
    if (state == "ERROR" || state == "OFF" || state == "RETRACTED") {
        set(mIsEngaged, false);
        set(mIsOn, false);
    } else if (state == "EXTENDED") {
        set(mIsEngaged, true);
        set(mIsOn, true);
    }
}

NCoordinateSystem* NAuxSpindle::GetCoordinateSystem() { return &mCoordinateSystem; }

// The coordinate system is passed as a pointer to a member, so the part must outlive the motion
// system's use of it.
void NAuxSpindle::SetPvtProfile(NMultiAxisPvtProfile* profile)
{
    mMotionSystem->SetPvtProfile(profile, GetCoordinateSystem(), PROFILE_BOARDS);
}
