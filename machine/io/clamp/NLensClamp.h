#pragma once
// The lens clamp, which presses the lens against the chuck while it is probed
// and cut. The I/O daemon's logic object "chuck" moves it (a boost phase,
// then a phase at normal speed; soft moves on a stepper). The part requests
// those moves, hands the daemon its speeds, times and soft positions, turns a
// clamping force in pounds into the close-speed percentage, and tells the Z
// axis whether the clamp is open.
//
// Settings are saved in lensClamp.xml, group forceCalculationData.

#include "data/DataGroup.h"
#include "machine/io/clamp/NClampOpenFlag.h"
#include "machine/io/common/NIoPartLink.h"
#include "machine/part/NPart.h"
#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"

#include <atomic>
#include <string>

class NPartCommand;

class NLensClamp_Language : public NUtils::NWLanguageDefinition {
public:
    NLensClamp_Language() : NWLanguageDefinition("Kv4", "NLensClamp") { LoadText(); }
    void DefineText() override;
};

class NLensClamp : public NUtils::NWLanguage, public NPart, public DataGroup {
public:
    static constexpr const char* UID = "LENS CLAMP";
    static constexpr const char* SETUP_ADDRESS = "lensClamp.xml:/forceCalculationData/";
    static constexpr int TABLE_ROWS = 20;

    explicit NLensClamp(const std::string& revision);
    ~NLensClamp() override;

    // Calibration table (the clamp-force calibration fills it).
    void StoreClampReading(int row, double percent, double pounds);
    void ClearTable();
    // All 40 entries non-zero.
    bool IsTableSet() const;

    double ConvertLbsToPercentage(double pounds) const;
    double ConvertLbsToPercentageTable(double pounds) const;
    double ConvertPerToLbs(double percent) const;
    // Within one pound either side, bounds excluded.
    static bool IsAtForce(double requested, double current);
    // Sets the close speed from the requested force, unless a calibration runs.
    void ApplyCloseSpeedForForce();

    NIoPartLink& GetLink() { return mLink; }

    NUtils::NUIDoubleParam mCurrentForce;
    NUtils::NUIDoubleParam mRequestedForce;
    NUtils::NUIBoolParam mIsOpen;
    NUtils::NUIBoolParam mIsClosed;
    NUtils::NUIBoolParam mIsSoftClosed;
    NUtils::NUIBoolParam mIsSoftOpen;
    NUtils::NUIBoolParam mHomed;
    NUtils::NUIDoubleParam mCloseSpeed;
    NUtils::NUIIntParam mCloseTime;
    NUtils::NUIDoubleParam mOpenSpeed;
    NUtils::NUIIntParam mOpenTime;
    NUtils::NUIDoubleParam mCloseBoostSpeed;
    NUtils::NUIIntParam mCloseBoostTime;
    NUtils::NUIDoubleParam mOpenBoostSpeed;
    NUtils::NUIIntParam mOpenBoostTime;
    NUtils::NUIIntParam mSoftCloseSpeed;
    NUtils::NUIIntParam mSoftClosePosition;
    NUtils::NUIIntParam mSoftCloseTimeout;
    NUtils::NUIIntParam mSoftOpenSpeed;
    NUtils::NUIIntParam mSoftOpenPosition;
    NUtils::NUIIntParam mSoftOpenTimeout;
    NUtils::NUIIntParam mChangeForceTimeout;
    NUtils::NUIStringParam mCurrentState;
    NUtils::NUIStringParam mRequestedState;
    NPartCommand* mCommandOpen = nullptr;
    NPartCommand* mCommandClose = nullptr;
    NPartCommand* mCommandChangeForce = nullptr;
    NPartCommand* mCommandReset = nullptr;
    NPartCommand* mCommandSoftClose = nullptr;
    NPartCommand* mCommandSoftOpen = nullptr;
    NUtils::NUIDoubleParam mLbPerPercentage;
    NUtils::NUIDoubleParam mLbOffset;
    NUtils::NUIDoubleParam mPercentTable[TABLE_ROWS];
    NUtils::NUIDoubleParam mForceTable[TABLE_ROWS];
    // Set while the clamp-force calibration runs: a close keeps the close speed it set.
    std::atomic<bool> mForceCalibrationActive{false};

protected:
    // Registers the settings in lensClamp.xml, loads the file and saves it back.
    void RegisterSetup();

    NIoPartLink mLink;

private:
    std::vector<NUtils::NParam*> SavedParams();
    bool mSetupRegistered = false;
};
