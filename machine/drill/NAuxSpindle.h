#pragma once
// The drill (auxiliary spindle): a small second spindle on a slide that
// extends it towards the lens and retracts it again; it drills and grooves
// the lens while the X, Z and C axes move. On the machine the slide and the
// motor belong to the I/O daemon, which exposes them either as one logic
// object "drill" (combined: one state for slide and motor) or, from daemon
// 1.3 on, as "drill-position" (the slide) and "drill-spindle" (the motor),
// each with its own state (separate). The mode is fixed for the part's life.
//
// This base holds what both variants share: statuses, settings, the texts,
// the mapping of the daemon's states to the statuses, and the coordinate
// system of drill and groove profiles. The hardware variant talks to the
// daemon through the data tree, the simulated one through the simulator.
//
// The part observes the state strings before any command does, so a new
// state has updated the statuses before a command re-evaluates its goal.

#include "data/DataGroup.h"
#include "machine/axis/NMultiAxisMotion.h"
#include "machine/drill/NAuxSpindleCoordinateSystem.h"
#include "nutils/param/NObserver.h"
#include "nutils/param/NUIParam.h"
#include "nutils/setup/NSetupAddress.h"
#include "nutils/text/NWLanguage.h"

#include <string>

class NMultiAxisPvtProfile;
class NPartCommand;
class NTechnosoftGroup;

class NAuxSpindle_Language : public NUtils::NWLanguageDefinition {
public:
    NAuxSpindle_Language() : NWLanguageDefinition("Kv4", "NAuxSpindle") { LoadText(); }
    void DefineText() override;
};

class NAuxSpindle : public NUtils::NWLanguage, public NMultiAxisMotion, public DataGroup, public NUtils::NObserver {
public:
    static constexpr const char* UID = "DRILL";
    static constexpr const char* SETUP_ADDRESS = "aux_spindle.xml:/";
    // The boards a drill profile runs on.
    static constexpr const char* PROFILE_BOARDS = "XYZABCD";

    // revision "A" (hardware) or "Simulated"; separate: the daemon's two objects.
    NAuxSpindle(const std::string& revision, NMotionSystem* motionSystem, NTechnosoftGroup* group, bool separate);
    ~NAuxSpindle() override;

    // A state string changed: the statuses follow.
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;
    NCoordinateSystem* GetCoordinateSystem() override;
    // Hands the profile to the motion system in the drill's coordinates.
    void SetPvtProfile(NMultiAxisPvtProfile* profile) override;

    bool IsSeparate() const { return mSeparate; }
    NAuxSpindleCoordinateSystem& GetAuxSpindleCoordinateSystem() { return mCoordinateSystem; }

    NPartCommand* mCommandEngage = nullptr;
    NPartCommand* mCommandPark = nullptr;
    NPartCommand* mCommandTurnOff = nullptr;
    NPartCommand* mCommandTurnOn = nullptr;
    NPartCommand* mCommandReset = nullptr;
    NPartCommand* mCommandJogP = nullptr;
    NPartCommand* mCommandJogN = nullptr;

    NUtils::NUIBoolParam mIsEngaged;
    NUtils::NUIBoolParam mIsRetracted;
    NUtils::NUIBoolParam mIsOn;
    // Combined mode: the daemon's state and the edger's request.
    NUtils::NUIStringParam mCurrentState;
    NUtils::NUIStringParam mRequestedState;
    // Separate mode: the slide's and the motor's states and requests.
    NUtils::NUIStringParam mPositionCurrentState;
    NUtils::NUIStringParam mPositionRequestedState;
    NUtils::NUIStringParam mSpindleCurrentState;
    NUtils::NUIStringParam mSpindleRequestedState;
    // Slide motor currents (percent) of the strong and weak phases.
    NUtils::NUIDoubleParam mExtendStrong;
    NUtils::NUIDoubleParam mExtendWeak;
    NUtils::NUIDoubleParam mRetractStrong;
    NUtils::NUIDoubleParam mRetractWeak;

protected:
    // Loads aux_spindle.xml into the parameters and writes it back.
    void LoadSetup();

    NSetupAddress mSetupAddress{SETUP_ADDRESS};
    NAuxSpindleCoordinateSystem mCoordinateSystem;
    DataGroup mPositionGroup{"drill-position"};
    DataGroup mSpindleGroup{"drill-spindle"};

private:
    void MapState();

    const bool mSeparate;
};
