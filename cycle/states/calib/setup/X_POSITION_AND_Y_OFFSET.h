#pragma once
// The main spindle's X position and Y offset, measured with the X-axis
// fixture in the spindle and a dial indicator: the operator enters the
// fixture's number, centres the lens shaft in the fixture's pocket (the
// machine records X there), and reads the indicator 12.5 mm to either side
// with the chuck turned by 90 degrees. The offsets are shown at step 19 and
// written at step 24, once the machine is back together.

#include "cycle/states/NEdgerCalibrationCycleState.h"
#include "nutils/text/NWLanguage.h"

namespace NEdgerCycleStates {

class X_POSITION_AND_Y_OFFSET_Language : public NUtils::NWLanguageDefinition {
public:
    X_POSITION_AND_Y_OFFSET_Language() : NWLanguageDefinition("Kv4", "X_POSITION_AND_Y_OFFSET") { LoadText(); }
    void DefineText() override;
};

class X_POSITION_AND_Y_OFFSET : public NEdgerCalibrationCycleState, public NUtils::NWLanguage {
public:
    X_POSITION_AND_Y_OFFSET(NEdgerCycleStatus* status, NMachine* machine);

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
    void PreCalibrationStep(NCycleMessage* message) override;
    void PostCalibrationStep(NCycleMessage* message) override;
    void CancelCalibration(NCycleMessage* message) override;

    void GetXEncoderPosition(unsigned step);
    void RotateCAxis(unsigned step);
    void SendCalibrationValues(unsigned step);
    void ShowXYCalibrationResults(unsigned step, NCycleMessage* message);

    double GetXCalibration() const { return mXCalibration; }
    double GetYa() const { return mYa; }

private:
    double mSavedSpindleXOffset = 0.0;
    double mSavedSpindleYOffset = 0.0;
    bool mSendValues = true;
    double mFixtureNumber = 0.0;
    double mXEncoderPosition = 0.0;
    double mIndicatorRight = 0.0;
    double mIndicatorLeft = 0.0;
    double mXCalibration = 0.0;
    double mYa = 0.0;
};

} // namespace NEdgerCycleStates
