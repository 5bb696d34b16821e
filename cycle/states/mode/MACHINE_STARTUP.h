#pragma once
// The first state of the cycle: brings the machine from power-on to where a
// reset can run. Once per run of the application (the status's startupDone)
// it tells each setup file found damaged and set aside (which file, where its
// copy went, what is used in its place), rotates oversized CSV logs, reports
// restored process-data files, waits
// for the E-stop to be released and the operator door to be closed, powers
// and initialises the drives, offers the restart a drive software update
// needs, tells the Z drive which probe is fitted, releases a lens left in
// the clamp and takes the daily backup. Every instance first checks the
// start-up counter "logs//StartupLog.log" (launches that did not complete
// start-up) and deletes it at the end.
//
// Next: MACHINE_SETUP on a real machine without serial number ("0000"),
// else the follow-up state, else WAIT_FOR_RESET. An error starts the
// start-up again.

#include "cycle/states/NEdgerCycleState.h"
#include "nutils/text/NWLanguage.h"

#include <string>

namespace NEdgerCycleStates {

class MACHINE_STARTUP_Language : public NUtils::NWLanguageDefinition {
public:
    MACHINE_STARTUP_Language() : NWLanguageDefinition("Kv4", "MACHINE_STARTUP") { LoadText(); }
    void DefineText() override;
};

class MACHINE_STARTUP : public NEdgerCycleState, public NUtils::NWLanguage {
public:
    static constexpr const char* kStartupCounterPath = "logs//StartupLog.log";
    static constexpr const char* kLogFolder = "logs";
    // A CSV log larger than this many thousand bytes is rotated.
    static constexpr unsigned long kCsvRotateKBytes = 512;
    // Failed launches (counter value) above which the error is reported.
    static constexpr int kFailedStartsReported = 2;
    // Longest wait for the door handling and the scheduler to settle.
    static constexpr unsigned long kSettleLimitMs = 30000;
    static constexpr const char* kSerialNumberNotSet = "0000";

    // followUp (may be null) belongs to this state until handed on.
    MACHINE_STARTUP(NEdgerCycleStatus* status, NMachine* machine, NEdgerCycleState* followUp);
    ~MACHINE_STARTUP() override;

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
    NCycleState* HandleError(std::string errorText) override;

    void TellToWait();
    // One dialog for each setup file set aside since the last time.
    void TellSetAsideFiles();
    void ClearOldCSV();
    void CheckDataFiles();
    void InitMotionSystem();
    void GetLensIfNeeded();

private:
    // Sends a dialog and returns its answer (RES_NONE for one without buttons).
    int Ask(int type, int buttons, const std::string& text);
    void CheckStartupCounter();
    void WaitForMachineToSettle();
    void Run(NPartCommand* command);

    NEdgerCycleState* followUpState;
};

} // namespace NEdgerCycleStates
