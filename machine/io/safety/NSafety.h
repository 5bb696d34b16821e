#pragma once
// The machine's safety circuit as the I/O daemon's logic object "safety"
// reports it: the emergency stop, the operator door's switch, the software
// safety switch and the switched 24 V supply of the power stage. The circuit
// is either "LOGIC_ONLY" (logic powered) or "ALL_ON" (24 V on as well); the
// part reports the inputs and the state and requests either state.
//
// The part acts on none of its inputs: the machine's event manager and the
// cycle do. Nothing of it is saved.

#include "data/DataGroup.h"
#include "machine/io/common/NIoPartLink.h"
#include "machine/part/NPart.h"
#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"

#include <string>

class NPartCommand;

class NSafety_Language : public NUtils::NWLanguageDefinition {
public:
    NSafety_Language() : NWLanguageDefinition("Kv4", "NSafety") { LoadText(); }
    void DefineText() override;
};

class NSafety : public NUtils::NWLanguage, public NPart, public DataGroup {
public:
    static constexpr const char* UID = "SAFETY";
    static constexpr const char* LOGIC_ONLY = "LOGIC_ONLY";
    static constexpr const char* ALL_ON = "ALL_ON";

    explicit NSafety(const std::string& revision);
    ~NSafety() override;

    NIoPartLink& GetLink() { return mLink; }

    NPartCommand* mCommandTurnLogicOn = nullptr;
    NPartCommand* mCommandTurnAllOn = nullptr;
    NPartCommand* mCommandRequestAllOn = nullptr;
    NPartCommand* mCommandReset = nullptr;
    NUtils::NUIBoolParam mSoftwareSwitch;
    NUtils::NUIBoolParam mEStop;
    NUtils::NUIBoolParam mDoorSwitch;
    NUtils::NUIBoolParam m24vOk;
    NUtils::NUIStringParam mCurrentState;
    NUtils::NUIStringParam mRequestedState;
    NLogSource mSafetyLog{"safety"};

protected:
    NIoPartLink mLink;
};
