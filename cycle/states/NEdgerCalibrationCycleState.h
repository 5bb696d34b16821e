#pragma once
// The base of every guided calibration of the machine.
//
// A calibration is a numbered sequence of operator steps: each step is one
// dialog whose text is the key "1", "2", ... of the calibration's own text
// table (the steps end at the first key without English text), usually with
// a picture and OK / Cancel. The machine's actions are tied to step numbers:
// PreCalibrationStep runs before a step's dialog is shown, PostCalibrationStep
// after the operator confirmed it, and both call the step operations of this
// base, each of which acts only when its step argument is the current step.
// CancelCalibration reacts to Cancel: it restores what the calibration
// changed, or jumps to a clean-up step by moving mStep and turning the answer
// into OK. A Cancel that stands ends the calibration and requires a machine
// reset before the next calibration run.
//
// A calibration that needs a cut test lens loads a calibration job, throws
// NCalibrationStartEdgingException from its step hook, catches it in its
// ExecuteState and parks a continuation of itself in the status
// (pendingCalibration) from GetNextState; the edging run takes it over
// (activeCalibration), and a stop during that cut calls CancelCalibration.
//
// Each calibration writes its result straight into the machine objects that
// use it; the base writes no result.
//
// While calibrations run the preference CanInitialProbeInsideShape is set
// (the test lenses are small and flat); it is cleared again whenever a
// calibration ends, stops or fails, also when that happens in the edging run
// of its test cut, so a production run never probes with it.

#include "cycle/states/NEdgerCycleState.h"
#include "nutils/text/NWLanguage.h"

#include <atomic>
#include <cstdint>
#include <string>

class NCycleMessage;
class NPreferences;

class NEdgerCalibrationCycleState_Language : public NUtils::NWLanguageDefinition {
public:
    NEdgerCalibrationCycleState_Language() : NWLanguageDefinition("Kv4", "NEdgerCalibrationCycleState")
    {
        LoadText();
    }
    void DefineText() override;
};

class NEdgerCalibrationCycleState : public NEdgerCycleState {
public:
    // Door closing attempts before DOOR_ERROR.
    static constexpr int kDoorAttempts = 3;
    static constexpr unsigned long kDoorPollMs = 100;
    // Longest wait for the door handling and the scheduler to settle after a close.
    static constexpr unsigned long kSettleLimitMs = 30000;
    // Items of the runout dialog (degrees of C rotation; 0 is "Done").
    static constexpr int kLargeRight = 30;
    static constexpr int kSmallRight = 5;
    static constexpr int kLargeLeft = -30;
    static constexpr int kSmallLeft = -5;
    static constexpr int kRunoutDone = 0;
    static constexpr const char* kCalibrationJobFolder = "CalibrationJobs";
    static constexpr const char* kRunoutPicture = "CalImages/RotateForMaxRunout.png";
    static constexpr const char* kPressOkToStartText = "Press Ok To Start (operator door will close)";

    NEdgerCalibrationCycleState(NEdgerCycleStatus* status, NMachine* machine);
    NEdgerCalibrationCycleState(const NEdgerCalibrationCycleState& other) = default;
    ~NEdgerCalibrationCycleState() override = default;

    // Exit re-enables the menu; a stop leads to DIAGNOSTICS_READY; any other
    // error leads to WAIT_FOR_RESET. All three end the calibration probing
    // (EndCalibrationProbing).
    void HandleExit() override;
    NCycleState* HandleStop(bool force) override;
    NCycleState* HandleError(std::string errorText) override;
    void DisableMenu() override;
    void EnableMenu() override;

    // ---- Hooks of the calibrations (all called on the cycle thread).
    // Before the step's dialog: may set its picture, enable a value field or
    // set buttons to 0 (the step passes as if confirmed with OK).
    virtual void PreCalibrationStep(NCycleMessage* message) { (void)message; }
    // After OK (or Yes / No): reads the answer, acts, may move mStep.
    virtual void PostCalibrationStep(NCycleMessage* message) { (void)message; }
    virtual void AutoSelectToolsForJob(unsigned step) { (void)step; }
    virtual void SetCalibrationStartSize(unsigned step, NCycleMessage* message) { (void)step, (void)message; }
    virtual void GetCalibrationStartSize(unsigned step, NCycleMessage* message) { (void)step, (void)message; }
    // Load position: Z first, then X and C together.
    virtual void MoveCarriagesHome(unsigned step);
    // Restores what the calibration changed, or moves on to its clean-up
    // step; the record is the dialog of the step being cancelled.
    virtual void CancelCalibration(NCycleMessage* message) = 0;

    // The step loop over the texts "1" ... "N" of the given text object.
    void ShowCalibrationSteps(NUtils::NWLanguage* texts);
    // The number of steps: the last key "n" with an English text.
    static unsigned CountSteps(const NUtils::NWLanguage& texts);

    // ---- Step operations: each does nothing unless step == mStep.
    void LoadCalibrationImage(unsigned step, NCycleMessage* message, const std::string& path);
    void EnableDoubleValueEntry(unsigned step, NCycleMessage* message, double value, double minimum, double maximum,
                                int unit, double decimals);
    void EnableIntValueEntry(unsigned step, NCycleMessage* message, int value, int minimum, int maximum, int unit);
    void GetDoubleValue(unsigned step, NCycleMessage* message, double* value);
    void ShowBusyMessage(unsigned step, const std::string& text);
    void PressOkToStart(unsigned step);
    void CloseFrontDoor(unsigned step);
    void OpenFrontDoor(unsigned step);
    void CloseClamp(unsigned step, double pounds);
    void OpenClamp(unsigned step);
    void MoveXAxis(unsigned step, double millimetres);
    void RaiseZ(unsigned step, double millimetres);
    void MoveCarriagesHomeXFirst(unsigned step);
    void RotateRunoutTowardsFront(unsigned step, NCycleMessage* message);

    // The test job of that name from "CalibrationJobs" into the status's tray.
    void LoadCalibrationJob(const std::string& jobName);
    // Empties the tray after a calibration and switches simulated probing off.
    void ClearCalibrationJob();

    // The calibration is over (stopped or failed, here or in the edging run
    // of its test cut): SimulateProbing back to the machine's simulation mode
    // and the calibration probing preference cleared, so the next production
    // lens is probed as usual.
    void EndCalibrationProbing();

    // The test cut's lens stays clamped (door closed) when the run finishes.
    virtual bool KeepFinishedLensClamped() const { return mKeepFinishedLensClamped; }
    uint32_t GetStep() const { return mStep; }
    void SetStep(uint32_t step) { mStep = step; }

    // The pause the machine takes before it moves after the operator's
    // choice, and after a simulated door has closed (1000 ms; tests shorten it).
    static void SetPauseMs(unsigned long milliseconds);
    static unsigned long GetPauseMs();

protected:
    NPreferences* Preferences() const;
    // Polls until the event manager no longer clears a stop request and the
    // scheduler has no task left (bounded by kSettleLimitMs).
    void WaitForDoorToSettle();
    // Sets or clears the preference that lets the initial probing go inside the shape.
    void SetCalibrationProbing(bool on);

    uint32_t mStep = 1;
    bool mKeepFinishedLensClamped = false;
    // This base's own texts (door errors, runout dialog).
    NUtils::NWLanguage mBaseTexts;

private:
    static std::atomic<unsigned long> sPauseMs;
};
