#pragma once
// Brings one drive board (one axis) into a usable state and tells whether
// that state still holds: checks and, when needed, reprograms the drive
// software; resets the drive once per program run when the machine
// configuration asks for it ("ForceTechnosoftReset"), and whenever the drive
// has lost its initialisation; writes the drive's user variables and starts
// its program (ENDINIT); clears faults, resets once more when faults persist;
// keeps the axis where it stands and turns it on. It also records whether the
// drive software was reprogrammed, so that the machine knows it must reboot.
//
// Runs on the thread of the axis's init command; drive access goes through
// that thread's own channel. Pauses go through the drive layer's clock.

#include "nutils/text/NWException.h"
#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"

#include <atomic>

class NPartCommand;
class NTechnosoftBoard;

class NTechnosoftInitializer_Language : public NUtils::NWLanguageDefinition {
public:
    NTechnosoftInitializer_Language() : NWLanguageDefinition("Kv4", "NTechnosoftInitializer") { LoadText(); }
    void DefineText() override;
};

class NTechnosoftInitializer : public NUtils::NWLanguage {
public:
    NTechnosoftInitializer(NTechnosoftBoard* board, NLogSource* logSource, NUtils::NWLanguage* ownerTexts);
    ~NTechnosoftInitializer() override = default;
    NTechnosoftInitializer(const NTechnosoftInitializer&) = delete;
    NTechnosoftInitializer& operator=(const NTechnosoftInitializer&) = delete;

    void HoldPositionAfterInit() { mHoldPositionAfterInit = true; }
    void TurnOnAfterInit() { mTurnOnAfterInit = true; }
    bool NeedMachineShutdown() const { return mMachineShutdownNeeded.load(); }
    // Sets the flag when the drive software was reprogrammed; never clears it.
    void UpdatePartFlags(bool& needsReboot) const;
    bool HasBeenReset() const { return mHasBeenReset.load(); }

    void DoProperBoardInitialization(NPartCommand* command, bool aForceTechnosoftReset);
    // Resets and initialises the board again, whatever was done before.
    void ResetAndInit(NPartCommand* command);
    // The board's readiness: ENDINIT, faults with the power line on, and the
    // axis on when it is turned on after init. Raises the board's error.
    void CheckBoardInitialization(NPartCommand* command);
    // True when the board may have been reset by something else.
    bool ResetInitFlagsIfNeeded();

    void InitFirmwareAndSoftware(bool aForceTechnosoftReset);
    void ClearFaults();
    void WaitForFaultToBeCleared();
    void ResetIfNeeded();
    void KeepAxisAtPositionIfNeeded();
    void TurnAxisOnIfNeeded();
    void InitVariables();
    void InitHomingVariables();
    void InitProbeAndHomeVariables();
    void InitRegisterWatch();

private:
    bool IsEndInitPerformed();
    void Log(int level, const char* format, ...) const __attribute__((format(printf, 3, 4)));

    NTechnosoftBoard* mBoard;
    NLogSource* mLogSource;
    NUtils::NWLanguage* mOwnerTexts;
    bool mHoldPositionAfterInit = false;
    bool mTurnOnAfterInit = false;
    std::atomic<bool> mHasBeenReset{false};
    std::atomic<bool> mMachineShutdownNeeded{false};
};
