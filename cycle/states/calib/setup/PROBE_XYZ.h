#pragma once
// Calibrates the probe's two tips against the calibration disk clamped in
// the lens chuck: for each tip its X and Y offset to the C axis (from where
// it falls off the disk's outer edge and inner ring), the Z position at
// which it probes the disk, its reading offset and its dead band. Index-only
// mode keeps the X and Y offsets and measures the rest. Cancel, stop and
// error put the probe back as it was when the calibration started.

#include "cycle/states/NEdgerCalibrationCycleState.h"
#include "machine/axis/NMultiAxisMotion.h"
#include "nutils/thread/NLog.h"
#include "nutils/text/NWLanguage.h"

namespace NUtils {
class NUIDoubleParam;
}

namespace NEdgerCycleStates {

class PROBE_XYZ_Language : public NUtils::NWLanguageDefinition {
public:
    PROBE_XYZ_Language() : NWLanguageDefinition("Kv4", "PROBE_XYZ") { LoadText(); }
    void DefineText() override;
};

class PROBE_XYZ : public NEdgerCalibrationCycleState, public NUtils::NWLanguage {
public:
    static constexpr double kOuterEdgeRadius = 29.0;
    static constexpr double kEdgeThreshold = 0.0635;
    static constexpr double kLowerReference = 3.1256;
    static constexpr double kUpperReference = 6.2244;
    static constexpr double kLowerProbingZ = -24.0;
    static constexpr double kUpperProbingZ = 32.0;
    static constexpr double kClampForce = 150.0;

    // returnToReady: show the production screen and go to READY at the end
    // (the machine reset's calibration); indexOnly: keep the X/Y offsets.
    PROBE_XYZ(NEdgerCycleStatus* status, NMachine* machine, bool returnToReady, bool indexOnly);

    void ExecuteState() override;
    NCycleState* HandleStop(bool force) override;
    NCycleState* HandleError(std::string errorText) override;
    NCycleState* GetNextState(NCycleCommand* command) override;
    void PreCalibrationStep(NCycleMessage* message) override;
    void PostCalibrationStep(NCycleMessage* message) override;
    void MoveCarriagesHome(unsigned step) override;
    void CancelCalibration(NCycleMessage* message) override;

    void ShowCalibrationResults(unsigned step, NCycleMessage* message);
    void OpenProbe(unsigned step);
    void MoveX(unsigned step, double dx, bool wait);
    void MoveDiskToSafeZPosition(unsigned step, bool wait);
    void MoveDiskToSafePosition(unsigned step, bool wait);
    void MoveToProbeCalibrationPosition(unsigned step);
    void FindDisk(unsigned step);
    void FindDiskMoveZ(unsigned step);
    void FallOffOuterEdge(unsigned step, bool average);
    void FallOffInnerEdge(unsigned step, bool average);
    void InitialXCalibration(unsigned step);
    void FindZProbingPosition(unsigned step);
    void CalculateXandYOffsets(unsigned step);
    void FindDeadband(unsigned step);
    void LowerProbeCalibration(unsigned step);
    void UpperProbeCalibration(unsigned step);
    void ResetCalibrationValues();

    bool IsIndexOnly() const { return mIndexOnly; }

private:
    struct Tip {
        double diskZ = 0.0;
        double outerEdge = 0.0;
        double innerEdge = 0.0;
        double xOffset = 0.0;
        double yOffset = 0.0;
        double probingZ = 0.0;
        double readingOffset = 0.0;
        double deadband = 0.0;
        double deadbandZ = 0.0;
        double savedXOffset = 0.0;
        double savedYOffset = 0.0;
        double savedZOffset = 0.0;
        double savedDeadband = 0.0;
        double savedReadingOffset = 0.0;
    };
    Tip& Current() { return mLowerTip ? mLower : mUpper; }
    NUtils::NUIDoubleParam& TipSetting(const char* name);
    // Writes a measured value into a probe setting; a value that is not a
    // number or that the setting cannot hold ends the calibration instead
    // (stored, it would read back as the factory default).
    void WriteSetting(NUtils::NUIDoubleParam& setting, double value, const char* errorKey);
    void RefreshReading();
    void MoveAxisTo(NAxisPart* axis, double target, bool wait);
    void FallOffEdge(unsigned step, bool average, bool outer);

    NLogSource mLogSource{"PROBE_XYZ"};
    bool mReturnToReady = false;
    bool mIndexOnly = false;
    bool mLowerTip = true;
    bool mSavedHasBeenCalibrated = false;
    Tip mLower;
    Tip mUpper;
};

} // namespace NEdgerCycleStates
