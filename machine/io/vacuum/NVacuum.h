#pragma once
// The machine's vacuum, which the I/O daemon switches through a relay of its
// logic object "vacuum": turn on, turn off, reset the logic; an on flag and
// the current and requested states. Nothing of it is saved.

#include "data/DataGroup.h"
#include "machine/io/common/NIoPartLink.h"
#include "machine/part/NPart.h"
#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"

#include <string>

class NPartCommand;

class NVacuum_Language : public NUtils::NWLanguageDefinition {
public:
    NVacuum_Language() : NWLanguageDefinition("Kv4", "NVacuum") { LoadText(); }
    void DefineText() override;
};

class NVacuum : public NUtils::NWLanguage, public NPart, public DataGroup {
public:
    static constexpr const char* UID = "VACUUM";

    explicit NVacuum(const std::string& revision);
    ~NVacuum() override;

    NPartCommand* mCommandTurnOn = nullptr;
    NPartCommand* mCommandTurnOff = nullptr;
    NPartCommand* mCommandReset = nullptr;
    NUtils::NUIBoolParam mIsOn;
    NUtils::NUIStringParam mCurrentState;
    NUtils::NUIStringParam mRequestedState;
    NLogSource mVacuumLog{"vacuum"};

    NIoPartLink& GetLink() { return mLink; }

protected:
    NIoPartLink mLink;
};
