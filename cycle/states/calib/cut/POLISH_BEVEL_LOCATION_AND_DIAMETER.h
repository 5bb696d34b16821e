#pragma once
// The guided calibration of the bevel polishing wheel, with a 6-base 3 mm
// polycarbonate test lens, in two phases of test cuts:
//  - steps 1 to 6, polish position and contact: the lens is edged and
//    given a light dry polish only (special polish settings of the tool);
//    the operator says whether front and back of the bevel are equally
//    polished (Z) and how strong the contact is (radius). Repeated on the
//    same lens 3 mm smaller in radius until both entries are 0.
//  - steps 7 to 11, size with the normal process: the measured size
//    corrects the radius again until the size is right.
// All corrections go to the polishing tool that cut the lens. The polish
// settings of its process data that the first phase changes are put back
// after each special cut and on Cancel, which also reverts Z and radius.
//
// Next: PREPARE_PROCESS for a cut; at the end MATERIAL_SETTINGS_READY for a
// tool calibration that has not cut yet, else CALIBRATION_RUN.

#include "cycle/states/calib/cut/NCutCalibrationState.h"
#include "nutils/text/NWLanguage.h"

#include <optional>

class NTool;
class NSpiralToolMaterialSettings;

namespace NEdgerCycleStates {

class POLISH_BEVEL_LOCATION_AND_DIAMETER_Language : public NUtils::NWLanguageDefinition {
public:
    POLISH_BEVEL_LOCATION_AND_DIAMETER_Language()
        : NWLanguageDefinition("Kv4", "POLISH_BEVEL_LOCATION_AND_DIAMETER")
    {
        LoadText();
    }
    void DefineText() override;
};

class POLISH_BEVEL_LOCATION_AND_DIAMETER : public NCutCalibrationState, public NUtils::NWLanguage {
public:
    static constexpr const char* kJobName = "002Poly";
    // The lens material whose polish settings the calibration uses.
    static constexpr int kMaterialId = 2;
    static constexpr double kClampForce = 150.0;
    static constexpr double kStartSize = 70.0;
    static constexpr double kMinStartSize = 50.0;
    static constexpr double kMinStartRadius = 25.0;
    static constexpr double kFirstCutMargin = 3.0;
    static constexpr double kRadiusStep = 3.0;
    static constexpr double kNewLensRadius = 20.0;
    static constexpr double kStartRadius = 32.0;
    static constexpr double kMaxZEntry = 5.0;
    static constexpr double kMaxContactEntry = 2.0;
    static constexpr double kSizeTolerance = 3.0;
    static constexpr unsigned kSizeStep = 1;
    static constexpr unsigned kLoadStep = 3;
    static constexpr unsigned kUnclampStep = 4;
    static constexpr unsigned kZStep = 5;
    static constexpr unsigned kContactStep = 6;
    static constexpr unsigned kSecondSizeStep = 7;
    static constexpr unsigned kSecondLoadStep = 9;
    static constexpr unsigned kSecondUnclampStep = 10;
    static constexpr unsigned kMeasureStep = 11;
    static constexpr unsigned kPastLastStep = 99;

    POLISH_BEVEL_LOCATION_AND_DIAMETER(NEdgerCycleStatus* status, NMachine* machine, bool toolCalibration);

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
    void PreCalibrationStep(NCycleMessage* message) override;
    void PostCalibrationStep(NCycleMessage* message) override;
    void AutoSelectToolsForJob(unsigned step) override;
    void SetCalibrationStartSize(unsigned step, NCycleMessage* message) override;
    void GetCalibrationStartSize(unsigned step, NCycleMessage* message) override;
    void CancelCalibration(NCycleMessage* message) override;

    void LoadJobWithSpecialProcessParameters(unsigned step);
    void LoadJob(unsigned step);
    void ResetProcessData(unsigned step);
    void AdjustZCalibration(unsigned step, NCycleMessage* message);
    void AdjustRCalibration(unsigned step, NCycleMessage* message);
    void AdjustRCalibrationRealProcess(unsigned step, NCycleMessage* message);

    double GetCalibrationRadius() const { return mCalibrationRadius; }
    void SetCalibrationRadius(double radius) { mCalibrationRadius = radius; }

    // The polish settings of a tool for a material ("DryPolishing" or
    // "WetPolishing"); null when its process data has none.
    static NSpiralToolMaterialSettings* PolishSettings(NTool* tool, const std::string& material,
                                                      const std::string& phase);

private:
    // The test lens of both phases, up to the polish settings.
    void PrepareLens();
    // The name of the material the polish settings are taken for.
    std::string MaterialName() const;
    void RestorePolishSettings();

    NLogSource mLog{"POLISH_BEVEL_LOCATION_AND_DIAMETER"};
    double mCalibrationRadius = kStartRadius;
    bool mAdjusted = false;
    // The polish settings before the special ones (none: not saved).
    std::optional<double> mSavedDryTakeOff;
    std::optional<int> mSavedDryMethod;
    std::optional<double> mSavedWetTakeOff;
    std::optional<int> mSavedWetMethod;
};

} // namespace NEdgerCycleStates
