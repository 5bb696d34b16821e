#pragma once
// The base of every state of the edger. It binds a state to the edger's
// status record and to the machine and gives the machine-mode states (start-
// up, ready screens, reset, diagnostics, cleaning, setup, host download)
// their contract with the engine:
//  - an exit only re-enables the menu;
//  - the operator's stop leads to the diagnostics screen; a stop forced by a
//    machine-initialisation error marks the machine for a reset, has every
//    part repeat its initialisation where needed and leads to WAIT_FOR_RESET;
//  - any other error leads to WAIT_FOR_RESET.
// It also turns the HMI's screen commands into states (GetNextScreen), asks
// the HMI to show a screen (ShowScreen) and looks up the materials of the
// tray's lenses in the material library.
//
// Concrete states live in the namespace NEdgerCycleStates; their class name
// in capitals is their state ID. The successors named here are made by the
// status's state maker (NEdgerStateMaker).

#include "cycle/engine/NCycleState.h"
#include "cycle/engine/NEdgerCycleStatus.h"

class NCycleCommand;
class NEdgerStateMaker;
class NMachine;
namespace NJob {
class NLens;
}

class NEdgerCycleState : public NCycleState {
public:
    // Screen numbers of the HMI.
    enum SCREEN : unsigned {
        SCREEN_PRODUCTION = 1,
        SCREEN_CYCLE_READY = 2,
        SCREEN_TOOL = 3,
        SCREEN_CALIBRATION = 4,
        SCREEN_DIAGNOSTIC = 5,
        SCREEN_CLEANING = 6,
        SCREEN_HOME = 7,
        SCREEN_CYCLE_MESSAGE = 8,
    };
    static constexpr int kShowScreenCommand = 0;
    static constexpr int kCalAutoSelectCommand = 10;

    NEdgerCycleState(NEdgerCycleStatus* status, NMachine* machine);
    NEdgerCycleState(const NEdgerCycleState& other);

    void HandleExit() override;
    NCycleState* HandleStop(bool force) override;
    NCycleState* HandleError(std::string errorText) override;
    NMachine* GetMachinePointer() override { return machine; }
    void DisableMenu() override;
    void EnableMenu() override;
    void SendStopToMachine() override;

    // Asks the HMI to show the screen and waits for its acknowledgement (a
    // stop during the wait throws NCycleStopException; no HMI ends the cycle).
    void ShowScreen(unsigned screen);
    // The successor for a screen command (code 0) or the calibration
    // auto-select (code 10, which this marks processed); null for any other
    // command or screen. A screen command is left for the caller to mark.
    NCycleState* GetNextScreen(NCycleCommand* command);
    // The machine may produce: start-up and homing done, and a calibrated
    // probe, simulation or UL mode. Otherwise it needs its start-up again.
    bool IsMachineReady() const;
    // Waits in 100 ms steps while the machine is stopping (a stop request
    // ends the wait; after kPartsStopLimitMs it fails with
    // ERR_PARTS_NOT_STOPPED), then clears the machine's stop request.
    void WaitForPartsToStop();
    static constexpr unsigned long kPartsStopLimitMs = 30000;

    // Looks up the materials of the tray's right and left lens; the flags
    // tell per lens whether the look-up ran without an exception. A lens
    // whose LMATID this machine does not know takes the material of its
    // LMATTYPE when that is known (the job's log names both codes).
    void UpdateTrayMaterials(bool& rightOk, bool& leftOk);
    // Whether the lens gives an LMATTYPE.
    static bool HasLmattype(const NJob::NLens& lens);
    void UpdateLensFromLmatid(NJob::NLens* lens);
    void UpdateLensFromLmattype(NJob::NLens* lens);
    void UpdateMaterialListParam();

protected:
    NEdgerStateMaker& Maker() const;
    // Every part repeats its initialisation where needed (after a forced stop).
    void ResetPartsInitFlags();

    NEdgerCycleStatus* status;
    NMachine* machine;
};
