#pragma once
// Brings the machine into its known state after start-up, a stop or an
// error: clears the stop request, powers the safety circuit, waits for a
// pressed E-stop to be released, homes X, Z and C (only the first time after
// start-up), moves to the load position while watching the probe for a lens
// that does not pass between the tips, cycles the spindle once after
// start-up, opens the lens clamp and the operator door and ends on the
// production screen. A machine already standing at load with nothing
// running only gets the production screen (the quick reset).
//
// Next: the follow-up state given at construction; without one the probe
// calibration when the probe has never been calibrated (real machine, not
// UL mode), else READY on the home screen.

#include "cycle/states/NEdgerCycleState.h"
#include "nutils/text/NWLanguage.h"

#include <string>

class NAxisPart;

namespace NEdgerCycleStates {

class RESET_Language : public NUtils::NWLanguageDefinition {
public:
    RESET_Language() : NWLanguageDefinition("Kv4", "RESET") { LoadText(); }
    void DefineText() override;
};

class RESET : public NEdgerCycleState, public NUtils::NWLanguage {
public:
    // Pushes of the probe by the lens before the reset gives up.
    static constexpr int kMaxProbePushes = 12;
    // The probe reading below which the lens pushes the tip (mm).
    static constexpr double kProbePushedReading = -2.0;
    // A slow descent past the probe is logged this often...
    static constexpr unsigned long kSlowDescentLogMs = 10000;
    // ...and given up after this long.
    static constexpr unsigned long kDescentLimitMs = 120000;
    // Longest wait for the door handling and the scheduler to settle.
    static constexpr unsigned long kSettleLimitMs = 30000;

    // followUp (may be null) belongs to this state until GetNextState hands it on.
    RESET(NEdgerCycleStatus* status, NMachine* machine, NEdgerCycleState* followUp);
    ~RESET() override;

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;

    void ConfigureObserver();
    void InitializeAndHomeXAxis();
    void InitializeAndHomeZAxis();
    void InitializeAndHomeCAxis();
    void MoveToLoadPosition();
    void OpenOperatorDoor();
    void RemoveLensFromChuck();
    bool IsAtLoad();
    void SendResetMessage(const char* text);
    void DelayIfSimulation(int milliseconds);

    // The machine stands at the load position with nothing running: axes at
    // load (the targets of the load position are set for the test), spindle
    // still, drill parked, vacuum and mister off, probe calibrated, door open,
    // probe rotate switch and E-stop inactive.
    static bool IsMachineAtLoad(NMachine* machine);

private:
    int Ask(int type, int buttons, const std::string& text);
    void InitializeAndHome(NAxisPart* axis, const char* textKey, bool modulo);
    void WaitForMachineToSettle();
    // Waits (kMotorPowerLimitMs at most) for the daemon to read the 24 V of
    // the power stage on; throws ERR_NO_MOTOR_POWER past it.
    void WaitForMotorPower();
    static constexpr unsigned long kMotorPowerLimitMs = 3000;

    NEdgerCycleState* followUpState;
};

} // namespace NEdgerCycleStates
