#pragma once
// Cleaning of the polishing wheel with a brush clamped in the lens chuck,
// from the maintenance screen: the operator enters the brush diameter and
// loads the brush, the door closes, the brush is brought against the
// turning polish wheel and swept three times up and down the wheel while it
// turns one full turn backwards per sweep; then the brush goes back to the
// load position and is unclamped.
//
// Cancelling the diameter or the load dialog ends the cleaning the way a
// finished one ends (load position if clamped, unload dialog if the door is
// closed, the cleaning screen). A stop of the machine is not a cancel: it
// goes to the cycle's stop handling and nothing moves afterwards.

#include "cycle/states/NEdgerCycleState.h"
#include "machine/axis/NMultiAxisMotion.h"
#include "nutils/text/NWLanguage.h"

class NTool;
namespace NUtils {
class NAngle;
}

namespace NEdgerCycleStates {

class CLEAN_POLISH_WHEEL_Language : public NUtils::NWLanguageDefinition {
public:
    CLEAN_POLISH_WHEEL_Language() : NWLanguageDefinition("Kv4", "CLEAN_POLISH_WHEEL") { LoadText(); }
    void DefineText() override;
};

class CLEAN_POLISH_WHEEL : public NEdgerCycleState, public NUtils::NWLanguage {
public:
    static constexpr const char* kBrushPicture = "CalImages/MeasureCleaningBrush.png";
    static constexpr const char* kLoadPicture = "CalImages/LoadCleaningBrush.png";
    static constexpr int kCleaningSpeedRpm = 10000;
    // The spindle must pass this before the cleaning speed is asked for.
    static constexpr int kSpinUpRpm = 3999;
    static constexpr unsigned long kSpinUpLimitMs = 30000;
    static constexpr unsigned long kSettleLimitMs = 30000;
    // The longest wait for the wheel to spin down before the door opens.
    static constexpr unsigned long kSpinDownMs = 30000;
    static constexpr double kCleaningClampForce = 30.0;

    CLEAN_POLISH_WHEEL(NEdgerCycleStatus* status, NMachine* machine);
    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;

    void GetBrushDiameter();
    void LoadCleaningBrush();
    void ShowDoorMessage();
    void ShowCleaningStatus();
    void MoveToCleaningPosition();
    void CleanWheel();
    void UnloadMsg();
    // Relative moves from the actual position with the axis's own move command.
    void MoveXAxis(double distance, NMultiAxisMotion::SPEED_PROFILE speed, bool wait);
    void MoveZAxis(double distance, NMultiAxisMotion::SPEED_PROFILE speed, bool wait);
    void RotateCAxis(const NUtils::NAngle& angle, NMultiAxisMotion::SPEED_PROFILE speed, bool wait);

    // Polls until the spindle turns faster than kSpinUpRpm; a stop ends the
    // wait, and a spindle that does not get there is an error.
    void WaitForSpinUp();
    // The longest wait for the spindle to spin up (kSpinUpLimitMs by default).
    void SetSpinUpLimit(unsigned long milliseconds) { spinUpLimitMs = milliseconds; }

    // How far the brush travels up and down the wheel from where it touches.
    static double SweepUp(double wheelLength);
    static double SweepDown(double wheelLength);

private:
    // The installed polishing wheel for wet polishing; a keyed error without one.
    NTool* CleaningTool();
    // Polls while the event manager clears a stop after a door change or the
    // scheduler has tasks; stop-aware and bounded.
    void QuietWait();
    // Sends a dialog and returns the answer.
    int Ask(int type, int buttons, const char* key, const char* picture);

    // The last exception was the operator's Cancel, not a machine stop.
    bool cancelledByOperator = false;
    unsigned long spinUpLimitMs = kSpinUpLimitMs;
};

} // namespace NEdgerCycleStates
