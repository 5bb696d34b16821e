#pragma once
// The parameter block of one cycle phase's path calculation. Built by the
// planner from the phase type, the eye's lens, eye and edge profile, the
// phase's tool, the cycle record, the spiral settings the tool's process data
// gives for the lens material, and the simulation flag. It copies the cutting
// values into plain numbers, derives what depends on the phase type (beveled
// lens, spiral revolutions, start and end speeds) and answers what depends on
// the lens material and coating (feed and speed reductions for AR-coated and
// thick lenses, trigger thicknesses, chuck pressures).
//
// Units are those of the settings: feeds in mm, speeds in m/min (the
// segmented feeds' speeds in mm/s), RPM in kRPM, angles in degrees.

#include "nutils/thread/NLog.h"

#include <cstdint>
#include <string>
#include <vector>

class NCommonMaterialSettingsBlock;
class NCycleParams;
class NMaterial;
class NMaterialAdvancedRoughSettings;
class NMaterialGrooveWideningSettings;
class NMaterialSegmentedShelfSettings;
class NSpiralToolMaterialSettings;
class NTool;

namespace NUtils {
class NAngle;
class NDoubleParam;
}

namespace NJob {
class NEye;
class NLens;
} // namespace NJob

namespace NEdgeProfile {
class NLensProfile;
}

class NSpiralParameters {
public:
    // Phase types as the planner numbers them; partial variants fold onto
    // their full type (GetPhaseType).
    enum PhaseType {
        INITIAL_PROBING = 2,
        ROUGHING = 3,
        PROBING = 8,
        FINISHING = 13,
        PARTIAL_FINISHING = 14,
        GROOVING = 15,
        PARTIAL_GROOVING = 16,
        SHELVING = 17,
        SEGMENTED_SHELVING = 18,
        DRY_POLISHING = 19,
        PARTIAL_DRY_POLISHING = 20,
        WET_POLISHING = 21,
        PARTIAL_WET_POLISHING = 22,
        BACK_SAFETY_BEVELING = 23,
        PARTIAL_BACK_SAFETY_BEVELING = 24,
        FRONT_SAFETY_BEVELING = 25,
        PARTIAL_FRONT_SAFETY_BEVELING = 26,
        DRILLING = 27,
        ADVANCED_ROUGHING = 30,
        RECUT_PROBING = 31,
    };

    // Spiral types of the settings' "method".
    static constexpr int SPIRAL_STANDARD = 1;
    static constexpr int SPIRAL_TWO_PHASE = 4;

    // The material settings may be null (the drilling phase has none).
    NSpiralParameters(int32_t phaseType, NJob::NLens* lens, NJob::NEye* eye, NEdgeProfile::NLensProfile* profile,
                      NTool* tool, NCycleParams* cycleParams, NSpiralToolMaterialSettings* materialSettings,
                      bool simulation);
    NSpiralParameters(const NSpiralParameters&) = delete;
    NSpiralParameters& operator=(const NSpiralParameters&) = delete;
    virtual ~NSpiralParameters() = default;

    static int32_t FoldPhaseType(int32_t rawType);
    int32_t GetPhaseType() const { return FoldPhaseType(mPhaseType); }
    int32_t GetRawPhaseType() const { return mPhaseType; }
    NJob::NLens* GetLens() const { return mLens; }
    NJob::NEye* GetEye() const { return mEye; }
    NEdgeProfile::NLensProfile* GetLensProfile() const { return mLensProfile; }
    NTool* GetTool() const { return mTool; }
    NCycleParams* GetCycleParams() const { return mCycleParams; }
    const std::string& GetMaterialName() const { return mMaterialName; }
    bool IsSimulation() const { return mSimulation; }
    // Whether the phase's tool sits on a store location that can tilt it.
    bool ToolHasFourAxes() const;

    void SetGrooveSettings(const NMaterialGrooveWideningSettings* settings);
    void SetSegmentedShelvingSettings(const NMaterialSegmentedShelfSettings* settings);
    void SetAdvancedRoughSettings(const NMaterialAdvancedRoughSettings* settings);

    bool GetBeveledLens() const { return mBeveledLens; }
    double GetBladeRadius() const { return mBladeRadius; }
    void SetBladeRadius(double radius) { mBladeRadius = radius; }
    double GetFeed() const { return mFeed; }
    double GetFeedRate() const { return mFeedRate; }
    double GetMotorRPM() const { return mMotorRPM; }
    double GetZOffset() const { return mZOffset; }
    void SetZOffset(double offset) { mZOffset = offset; }
    // Negative: the block fixes no count; the spiral generator finds one.
    double GetSpiralRevolutions() const { return mSpiralRevolutions; }
    int32_t GetSpiralType() const { return mSpiralType; }
    double GetStartSpeed() const { return mStartSpeed; }
    double GetStartDistance() const { return mStartDistance; }
    double GetStartAngle() const { return mStartAngle; }
    void SetStartAngle(double degrees) { mStartAngle = degrees; }
    double GetEntryAngle() const { return mEntryAngle; }
    double GetEndSpeed() const { return mEndSpeed; }
    double GetEndDistance() const { return mEndDistance; }
    void SetEndDistance(double distance) { mEndDistance = distance; }
    double GetEndAngle() const { return mEndAngle; }
    void SetEndAngle(const NUtils::NAngle& angle);
    double GetPhaseOneSpeed() const { return mPhaseOneSpeed; }
    double GetPhaseOneFeed() const { return mPhaseOneFeed; }
    double GetPhaseTwoSpeed() const { return mPhaseTwoSpeed; }
    double GetPhaseTwoFeed() const { return mPhaseTwoFeed; }
    double GetRoughDifferential() const { return mRoughDifferential; }
    double GetFinalShapeBuffer() const { return mFinalShapeBuffer; }
    double GetFinalShapeZBuffer() const { return mFinalShapeZBuffer; }
    double GetForwardFeed() const { return mForwardFeed; }
    double GetBackwardFeed() const { return mBackwardFeed; }
    double GetForwardSpeed() const { return mForwardSpeed; }
    double GetBackwardSpeed() const { return mBackwardSpeed; }
    double GetShelfEndExtension() const { return mShelfEndExtension; }
    double GetZFeed() const { return mZFeed; }
    double GetGrooveWideningFeed() const { return mGrooveWideningFeed; }

    bool GetSpiralClockwise() const { return true; }
    double GetEndZDistance() const { return 0.5; }
    bool NeedMister() const { return false; }
    bool NeedAirOnly() const { return false; }

    // Called once by the roughing and by the polishing phase before their
    // steps run; each call multiplies again.
    void AdjustRoughingParamsForARThick();
    void AdjustPolishingParamsForARThick();
    // A feed or speed percentage left unset (outside its range, the default
    // 0 included) reduces nothing.
    static bool IsUnsetPercentage(const NUtils::NDoubleParam& percentage);
    // The unset percentages of a material, as "<block> <key>", for the log.
    static std::vector<std::string> UnsetReductions(const NMaterial& material);
    void AdjustFeedForARThick(bool thick);
    void AdjustFeedRateForARThick(bool thick);
    void AdjustPolishFeedForARThick(bool thick);
    void AdjustPolishFeedRateForARThick(bool thick);

    double GetTriggerThick() const;
    double GetPolishTriggerThick() const;
    double GetChuckPressure() const;
    double GetRoughChuckPressure() const;
    double GetFinishChuckPressure() const;

    double CalcFinishingSpiralRevs() const;
    double CalcDryPolishingSpiralRevs() const;
    double CalcWetPolishingSpiralRevs() const;
    double CalcGroovingSpiralRevs() const;

private:
    void Initialize();
    void SetMaterialParameters();
    void SetBeveledLens();
    void SetSpiralRevolutions();
    void SetStartSpeed();
    void SetEndSpeed();
    // The lens material, looked up through the tool each time.
    NMaterial* Material() const;
    enum Percentage { ROUGH_FEED, ROUGH_SPEED, POLISH_FEED, POLISH_SPEED };
    // The factor of a reduction for the lens's coating and thickness.
    double ReductionFactor(bool thick, Percentage percentage) const;
    void ScaleFeeds(double factor);
    void ScaleSpeeds(double factor);
    // Block of the lens flags for the chuck pressures.
    const NCommonMaterialSettingsBlock& PressureBlock() const;
    double PolishRevolutions() const;

    int32_t mPhaseType;
    NJob::NLens* mLens;
    NJob::NEye* mEye;
    NEdgeProfile::NLensProfile* mLensProfile;
    NTool* mTool;
    NSpiralToolMaterialSettings* mMaterialSettings;
    NCycleParams* mCycleParams;
    std::string mMaterialName;
    bool mSimulation;
    bool mBeveledLens = false;
    double mBladeRadius = 0.0;
    double mFeed = 0.0;
    double mFeedRate = 0.0;
    double mMotorRPM = 0.0;
    double mZOffset = 0.0;
    double mSpiralRevolutions = -1.0;
    int32_t mSpiralType = 0;
    double mStartSpeed = 0.0;
    double mStartDistance = 0.0;
    double mStartAngle = 0.0;
    double mEntryAngle = 0.0;
    double mEndSpeed = 0.0;
    double mEndDistance = 0.0;
    double mEndAngle = 0.0;
    double mPhaseOneSpeed = 0.0;
    double mPhaseOneFeed = 0.0;
    double mPhaseTwoSpeed = 0.0;
    double mPhaseTwoFeed = 0.0;
    double mRoughDifferential = 0.0;
    double mFinalShapeBuffer = 0.0;
    double mFinalShapeZBuffer = 0.0;
    double mForwardFeed = 0.0;
    double mBackwardFeed = 0.0;
    double mForwardSpeed = 0.0;
    double mBackwardSpeed = 0.0;
    double mShelfEndExtension = 0.0;
    double mZFeed = 0.0;
    double mGrooveWideningFeed = 0.0;
    NLogSource mLogSource{"SpiralParameters"};
};
