#pragma once
// The motorised operator door in front of the lens chamber. The I/O daemon's
// logic object "operatorDoor" drives it; the part opens it (opening a closed
// lens clamp first), closes it (closing the clamp afterwards) and resets its
// logic. Its safety-switch flag says the door is shut; the machine's event
// manager and the cycle watch it. The door shows the safety circuit's 24 V
// flag among its statuses.

#include "data/DataGroup.h"
#include "machine/io/common/NIoPartLink.h"
#include "machine/part/NPart.h"
#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"

#include <string>

class NLensClamp;
class NPartCommand;

class NOperatorDoor_Language : public NUtils::NWLanguageDefinition {
public:
    NOperatorDoor_Language() : NWLanguageDefinition("Kv4", "NOperatorDoor") { LoadText(); }
    void DefineText() override;
};

class NOperatorDoor : public NUtils::NWLanguage, public NPart, public DataGroup {
public:
    static constexpr const char* UID = "OPERATOR DOOR";

    // The 24 V flag belongs to the safety circuit and must be given.
    NOperatorDoor(const std::string& revision, NUtils::NUIBoolParam* power24v, NLensClamp* clamp);
    ~NOperatorDoor() override;

    // This door works with the safety relay.
    bool UseSafetyRelay() const { return true; }
    NIoPartLink& GetLink() { return mLink; }
    NLensClamp* GetLensClamp() const { return mLensClamp; }

    NPartCommand* mCommandOpen = nullptr;
    NPartCommand* mCommandClose = nullptr;
    NPartCommand* mCommandReset = nullptr;
    NUtils::NUIDoubleParam mOpenSpeedPercent;
    NUtils::NUIIntParam mOpenOffDelayMs;
    NUtils::NUIDoubleParam mCloseSpeedPercent;
    NUtils::NUIIntParam mCloseOffDelayMs;
    NUtils::NUIStringParam mCurrentState;
    NUtils::NUIStringParam mRequestedState;
    NUtils::NUIBoolParam mSensorOpen;
    NUtils::NUIBoolParam mSensorClose;
    NUtils::NUIBoolParam mSensorLidOpen;
    NUtils::NUIBoolParam mSensorSafetySwitch;
    NUtils::NUIBoolParam mDoorOpenLock;
    NUtils::NUIBoolParam mDoorOpening;
    NUtils::NUIBoolParam mDoorOpenFinished;
    NUtils::NUIIntParam mOpenTimeout;
    NUtils::NUIIntParam mCloseTimeout;
    NUtils::NUIBoolParam* m24vOk;

protected:
    NLensClamp* mLensClamp;
    NIoPartLink mLink;
};
