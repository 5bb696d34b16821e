#pragma once
// Where the bottom face of the main-spindle tool assembly lies along Z: the
// operator rests a smart disk (4 mm) against the face, the machine takes
// the Z position, adds the disk and the assembly's length, shows both, and
// once the disk is out stores the sum as the spindle's Z offset.

#include "cycle/states/NEdgerCalibrationCycleState.h"
#include "nutils/text/NWLanguage.h"

#include <vector>

namespace NCalibSetup {
struct ToolAssemblyPlace;
}

namespace NEdgerCycleStates {

class ROUGH_CUTTER_Z_Language : public NUtils::NWLanguageDefinition {
public:
    ROUGH_CUTTER_Z_Language() : NWLanguageDefinition("Kv4", "ROUGH_CUTTER_Z") { LoadText(); }
    void DefineText() override;
};

class ROUGH_CUTTER_Z : public NEdgerCalibrationCycleState, public NUtils::NWLanguage {
public:
    ROUGH_CUTTER_Z(NEdgerCycleStatus* status, NMachine* machine);

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
    void PreCalibrationStep(NCycleMessage* message) override;
    void PostCalibrationStep(NCycleMessage* message) override;
    void CancelCalibration(NCycleMessage* message) override;

    void ShowCalibrationResults(unsigned step, NCycleMessage* message);
    void UpdateCalibration(unsigned step);

    double GetZAtBottomOfTool() const { return mZAtBottomOfTool; }
    bool IsCalibrationValid() const { return mCalibrationValid; }

private:
    // The length of the tool assembly installed at the main spindle (0 when none).
    double MainSpindleAssemblyLength() const;

    double mSavedSpindleZOffset = 0.0;
    bool mCalibrationValid = true;
    double mZAtBottomOfTool = 0.0;
};

} // namespace NEdgerCycleStates
