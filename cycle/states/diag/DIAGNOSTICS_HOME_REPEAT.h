#pragma once
// The home repeatability test of one axis (X, Z or C), from the diagnostics
// page. The technician chooses the mode at the start:
//  - repeatability: every loop moves the axis to a random position within
//    +-19, homes it with the test home (which measures, and does not reset,
//    the position) and records the homing error the drive measured:
//    minimum, maximum and mean with the times they were reached, a line in
//    logs/<axis>_homerepeat.csv and a graph of the last 30 loops on the cycle
//    message screen;
//  - home plus dial indicator (X axis only): every loop moves X to -70,
//    leaves the technician time to read the dial indicator while the
//    drive's temperature is shown, then homes X.
// Only a stop ends the test; it is seen between loops (the indicator wait
// ends early on it) and leads back to the diagnostics screen.

#include "cycle/states/NEdgerCycleState.h"
#include "nutils/text/NWLanguage.h"

#include <memory>
#include <random>
#include <string>

class NAxisPart;
class NFileWriter;

namespace NEdgerCycleStates {

class HomeRepeatRecord;

class DIAGNOSTICS_HOME_REPEAT_Language : public NUtils::NWLanguageDefinition {
public:
    DIAGNOSTICS_HOME_REPEAT_Language() : NWLanguageDefinition("Kv4", "DIAGNOSTICS_HOME_REPEAT") { LoadText(); }
    void DefineText() override;
};

class DIAGNOSTICS_HOME_REPEAT : public NEdgerCycleState, public NUtils::NWLanguage {
public:
    static constexpr double kIndicatorPosition = -70.0;
    static constexpr unsigned long kIndicatorWaitMs = 100000;
    static constexpr unsigned long kIndicatorPollMs = 100;
    static constexpr int kReopenEveryLoops = 100;
    static constexpr const char* kModeQuestion =
        "Press YES to run this test as Home + Indicator, press no to measure home repeatability";

    // The axis belongs to the machine. Replaces the axis's result file of an
    // earlier run.
    DIAGNOSTICS_HOME_REPEAT(NEdgerCycleStatus* status, NMachine* machine, NAxisPart* axis);
    ~DIAGNOSTICS_HOME_REPEAT() override;

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;

    NAxisPart* GetAxis() const { return axis; }
    // "logs/" and the axis's UID with blanks as "_", then "_homerepeat.csv".
    static std::string ResultPath(const NAxisPart& axis);
    // The drive temperature in degrees Celsius from its "AD7" reading.
    static double DriveTemperature(int ad7);
    // How long the technician has to read the indicator (kIndicatorWaitMs by default).
    void SetIndicatorWait(unsigned long milliseconds) { indicatorWaitMs = milliseconds; }

private:
    void RepeatabilityLoop(HomeRepeatRecord& record);
    void IndicatorLoop(int loops);
    void ShowIndicatorTemperature();
    // True once a stop was asked for (and takes the request); an exit ends the test at once.
    bool TakeStopRequest();
    void Message(const std::string& text);

    NAxisPart* axis;
    std::unique_ptr<NFileWriter> results;
    std::minstd_rand random;
    unsigned long indicatorWaitMs = kIndicatorWaitMs;
};

} // namespace NEdgerCycleStates
