/*
 * Collects the numbers a phase's path calculation needs and later scales them for the lens.
 * Construction copies the settings first and then derives the bevel flag, the revolutions and any
 * start or end speed left at 0 from those copies, so its order matters. The reductions come
 * afterwards and change feeds and speeds in place; the revolution count stored at construction
 * stays as it was. Material values are looked up through the tool by the name taken from the lens.
 */
#include "toolpath/step/NSpiralParameters.h"

#include "edgeprofile/NLensProfile.h"
#include "job/lens/NLens.h"
#include "job/tray/NEye.h"
#include "nutils/geometry/NAngle.h"
#include "tooling/NDrillToolMaterialSettings.h"
#include "tooling/NMaterialLibrary.h"
#include "tooling/NMaterialSettings.h"
#include "tooling/NTool.h"
#include "tooling/NToolStore.h"

#include <algorithm>
#include <cmath>

namespace {
// Rimless point periods below this are raised to it (ms).
constexpr int kMinRimlessPointPeriod = 10;

// A percentage setting as a factor. A reduction nobody has set (its default
// of 0 lies below the setting's range, and a value beyond the range reads as
// that default) reduces nothing: factor 1.
double Factor(const NUtils::NDoubleParam& percentage)
{
    if (NSpiralParameters::IsUnsetPercentage(percentage))
        return 1.0;
    return percentage.GetValue() / 100.0;
}
} // namespace

NSpiralParameters::NSpiralParameters(int32_t phaseType, NJob::NLens* lens, NJob::NEye* eye,
                                     NEdgeProfile::NLensProfile* profile, NTool* tool, NCycleParams* cycleParams,
                                     NSpiralToolMaterialSettings* materialSettings, bool simulation)
    : mPhaseType(phaseType), mLens(lens), mEye(eye), mLensProfile(profile), mTool(tool),
      mMaterialSettings(materialSettings), mCycleParams(cycleParams), mSimulation(simulation)
{
    // Must run first: it resets the spiral type and revolution count that the calls below fill in.
    Initialize();
    if (mLens)
        mMaterialName = mLens->Material.GetLabel();
    if (mMaterialSettings)
        SetMaterialParameters();
    SetBeveledLens();
    // A two-phase spiral keeps the -1 from Initialize, whatever the phase type.
    if (mSpiralType != SPIRAL_TWO_PHASE)
        SetSpiralRevolutions();
    // Both calls need the spiral type and the speeds copied by SetMaterialParameters; without
    // settings those are 0 and the results stay 0.
    SetStartSpeed();
    SetEndSpeed();
}

// A full type or an unknown number comes back unchanged: 14 gives 13, and 13 stays 13, so folding
// twice does no harm.
int32_t NSpiralParameters::FoldPhaseType(int32_t rawType)
{
    switch (rawType) {
    case PARTIAL_FINISHING:
        return FINISHING;
    case PARTIAL_GROOVING:
        return GROOVING;
    case PARTIAL_DRY_POLISHING:
        return DRY_POLISHING;
    case PARTIAL_WET_POLISHING:
        return WET_POLISHING;
    case PARTIAL_BACK_SAFETY_BEVELING:
        return BACK_SAFETY_BEVELING;
    case PARTIAL_FRONT_SAFETY_BEVELING:
        return FRONT_SAFETY_BEVELING;
    default:
        return rawType;
    }
}

void NSpiralParameters::Initialize()
{
    mBeveledLens = false;
    mSpiralRevolutions = -1.0;
    mSpiralType = 0;
    // Rimless paths are timed by this period; below 10 ms the drives cannot follow.
    if (mLensProfile && mLensProfile->GetOptions()) {
        // This is a reference into the profile's own options, so the raised value stays there
        // after this object is gone. A raw value of 9 becomes 10; 10 is left alone.
        NUtils::NUIIntParam& period = mLensProfile->GetOptions()->Rimless.TimeBtwPoints;
        if (period.GetRawValue() <= kMinRimlessPointPeriod - 1)
            period.SetValue(kMinRimlessPointPeriod);
    }
}

// Takes copies, so a later change to the settings does not reach these fields. Needs non-null
// settings, which the constructor checks.
void NSpiralParameters::SetMaterialParameters()
{
    const NSpiralToolMaterialSettings& s = *mMaterialSettings;
    mMotorRPM = s.mGeneral.toolRpm.GetValue();
    mRoughDifferential = s.mGeneral.takeOff.GetValue();
    mStartDistance = s.mSpiralIn.distance.GetValue();
    mStartSpeed = s.mSpiralIn.speed.GetValue();
    mStartAngle = s.mSpiralIn.angle.GetDegrees();
    mEntryAngle = s.mSpiralIn.contactAngle.GetDegrees();
    mFeed = s.mSpiral.feed.GetValue();
    mFeedRate = s.mSpiral.speed.GetValue();
    mSpiralType = s.mSpiral.method.GetId();
    mEndDistance = s.mSpiralOut.distance.GetValue();
    mEndSpeed = s.mSpiralOut.speed.GetValue();
    mEndAngle = s.mSpiralOut.angle.GetDegrees();
    mFinalShapeBuffer = s.mTwoPhase.skimCutTakeOffX.GetValue();
    mFinalShapeZBuffer = s.mTwoPhase.skimCutTakeOffZ.GetValue();
    mPhaseOneFeed = s.mTwoPhase.firstCutFeed.GetValue();
    mPhaseOneSpeed = s.mTwoPhase.firstCutSpeed.GetValue();
    mPhaseTwoFeed = s.mTwoPhase.skimCutFeed.GetValue();
    mPhaseTwoSpeed = s.mTwoPhase.skimCutSpeed.GetValue();
}

// Switches on the raw type because partial variants answer differently from their full type:
// FINISHING follows the eye's edge style, PARTIAL_FINISHING is beveled regardless, and the partial
// safety bevels are not beveled at all. Folding the type first would lose this.
void NSpiralParameters::SetBeveledLens()
{
    switch (mPhaseType) {
    case ROUGHING:
    case GROOVING:
    case PARTIAL_BACK_SAFETY_BEVELING:
    case PARTIAL_FRONT_SAFETY_BEVELING:
        mBeveledLens = false;
        break;
    case PARTIAL_FINISHING:
    case PARTIAL_DRY_POLISHING:
    case PARTIAL_WET_POLISHING:
        mBeveledLens = true;
        break;
    default: {
        const int style = mEye ? mEye->EdgeStyle.Type.GetId() : 0;
        mBeveledLens = style == NJob::FRAME_PLASTIC || style == NJob::FRAME_METAL;
        break;
    }
    }
}

// Uses the folded type, so PARTIAL_FINISHING gets the finishing count. It runs during construction
// and therefore sees the feed before any reduction.
void NSpiralParameters::SetSpiralRevolutions()
{
    switch (GetPhaseType()) {
    case FINISHING:
        mSpiralRevolutions = CalcFinishingSpiralRevs();
        break;
    case GROOVING:
        mSpiralRevolutions = CalcGroovingSpiralRevs();
        break;
    case DRY_POLISHING:
        mSpiralRevolutions = CalcDryPolishingSpiralRevs();
        break;
    case WET_POLISHING:
        mSpiralRevolutions = CalcWetPolishingSpiralRevs();
        break;
    default:
        mSpiralRevolutions = -1.0;
        break;
    }
}

// A start speed of 0 counts as not set and takes the speed of the cut that begins the path: the
// first cut of a two-phase spiral, otherwise the spiral speed. A start speed of 0 with a spiral
// speed of 4 becomes 4.
void NSpiralParameters::SetStartSpeed()
{
    if (mStartSpeed == 0.0)
        mStartSpeed = mSpiralType == SPIRAL_TWO_PHASE ? mPhaseOneSpeed : mFeedRate;
}

// Works like SetStartSpeed, except that a two-phase path ends with the skim cut and so takes the
// second phase's speed.
void NSpiralParameters::SetEndSpeed()
{
    if (mEndSpeed == 0.0)
        mEndSpeed = mSpiralType == SPIRAL_TWO_PHASE ? mPhaseTwoSpeed : mFeedRate;
}

bool NSpiralParameters::ToolHasFourAxes() const
{
    const NToolStoreLocation* location = mTool ? mTool->GetLocation() : nullptr;
    return location != nullptr && location->HasFourAxes();
}

double NSpiralParameters::CalcFinishingSpiralRevs() const
{
    // The feed test also guards the division below. A take-off of 1.0 at a feed of 0.4 gives 2.5
    // revolutions; the fraction is kept, unlike in PolishRevolutions.
    if (ToolHasFourAxes() || mFeed <= 0.0)
        return -1.0;
    const double revolutions = mRoughDifferential / mFeed;
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2, "Calcualted Finishing Revolutions %f", revolutions);
    return revolutions;
}

double NSpiralParameters::CalcGroovingSpiralRevs() const
{
    return -1.0;
}

double NSpiralParameters::PolishRevolutions() const
{
    if (!mMaterialSettings || mFeed <= 0.0)
        return -1.0;
    // Rounding up keeps the take-off per revolution at or below the set feed: 0.5 / 0.2 = 2.5
    // becomes 3.
    return std::ceil(mMaterialSettings->mGeneral.takeOff.GetValue() / mFeed);
}

double NSpiralParameters::CalcDryPolishingSpiralRevs() const
{
    return PolishRevolutions();
}

double NSpiralParameters::CalcWetPolishingSpiralRevs() const
{
    return PolishRevolutions();
}

void NSpiralParameters::SetEndAngle(const NUtils::NAngle& angle)
{
    mEndAngle = angle.GetDegrees();
}

void NSpiralParameters::SetGrooveSettings(const NMaterialGrooveWideningSettings* settings)
{
    mGrooveWideningFeed = settings->wideningFeed.GetValue();
}

void NSpiralParameters::SetSegmentedShelvingSettings(const NMaterialSegmentedShelfSettings* settings)
{
    mForwardFeed = settings->cwFeed.GetValue();
    mBackwardFeed = settings->ccwFeed.GetValue();
    mForwardSpeed = settings->cwSpeed.GetValue();
    mBackwardSpeed = settings->ccwSpeed.GetValue();
    mShelfEndExtension = settings->pathExtension.GetValue();
    mZFeed = settings->feedZOffset.GetValue();
}

// Writes the same forward and backward fields as SetSegmentedShelvingSettings, so the later call
// wins; the shelf extension and Z feed are left alone.
void NSpiralParameters::SetAdvancedRoughSettings(const NMaterialAdvancedRoughSettings* settings)
{
    mForwardFeed = settings->cwFeed.GetValue();
    mBackwardFeed = settings->ccwFeed.GetValue();
    mForwardSpeed = settings->cwSpeed.GetValue();
    mBackwardSpeed = settings->ccwSpeed.GetValue();
}

// ------------------------------------------------------ lens material

NMaterial* NSpiralParameters::Material() const
{
    if (!mTool)
        throw NUtils::NWException("Material library pointer not set.");
    return mTool->GetMaterialSettings(mMaterialName);
}

double NSpiralParameters::GetTriggerThick() const
{
    return Material()->roughTriggerThick.GetValue();
}

double NSpiralParameters::GetPolishTriggerThick() const
{
    return Material()->polishTriggerThick.GetValue();
}

bool NSpiralParameters::IsUnsetPercentage(const NUtils::NDoubleParam& percentage)
{
    const double value = percentage.GetValue();
    // The finite test is needed because comparisons with NaN are false and would let it pass as
    // set. Values exactly on either limit count as set.
    return !std::isfinite(value) || value < percentage.GetMin() || value > percentage.GetMax();
}

std::vector<std::string> NSpiralParameters::UnsetReductions(const NMaterial& material)
{
    std::vector<std::string> unset;
    for (const NCommonMaterialSettingsBlock* block : {&material.regular, &material.ar, &material.thick}) {
        for (const NUtils::NUIDoubleParam* percentage :
             {&block->RoughFeedPct, &block->RoughSpeedPct, &block->PolishFeedPct, &block->PolishSpeedPct}) {
            if (IsUnsetPercentage(*percentage))
                unset.push_back(block->GetName() + " " + percentage->GetName());
        }
    }
    return unset;
}

double NSpiralParameters::ReductionFactor(bool thick, Percentage percentage) const
{
    const NMaterial* material = Material();
    auto factor = [percentage](const NCommonMaterialSettingsBlock& block) {
        switch (percentage) {
        case ROUGH_FEED:
            return Factor(block.RoughFeedPct);
        case ROUGH_SPEED:
            return Factor(block.RoughSpeedPct);
        case POLISH_FEED:
            return Factor(block.PolishFeedPct);
        case POLISH_SPEED:
        default:
            return Factor(block.PolishSpeedPct);
        }
    };
    const bool ar = mLens && mLens->AR.GetValue();
    // The stronger reduction wins; the two are not multiplied. 80 and 70 percent give 0.7, not
    // 0.56. An unset percentage counts as 1, so the other block then decides.
    if (thick && ar)
        return std::min(factor(material->ar), factor(material->thick));
    if (ar)
        return factor(material->ar);
    if (thick)
        return factor(material->thick);
    return factor(material->regular);
}

// The forward, backward and groove widening feeds are not reduced here.
void NSpiralParameters::ScaleFeeds(double factor)
{
    mFeed *= factor;
    mPhaseOneFeed *= factor;
    mPhaseTwoFeed *= factor;
}

// Start and end speeds were settled at construction, possibly as copies of the feed rate, so they
// must be scaled along with it. With a factor of 0.8, a feed rate and start speed of 4 both become
// 3.2.
void NSpiralParameters::ScaleSpeeds(double factor)
{
    mFeedRate *= factor;
    mStartSpeed *= factor;
    mPhaseOneSpeed *= factor;
    mPhaseTwoSpeed *= factor;
    mEndSpeed *= factor;
}

void NSpiralParameters::AdjustFeedForARThick(bool thick)
{
    ScaleFeeds(ReductionFactor(thick, ROUGH_FEED));
}

void NSpiralParameters::AdjustFeedRateForARThick(bool thick)
{
    ScaleSpeeds(ReductionFactor(thick, ROUGH_SPEED));
}

void NSpiralParameters::AdjustPolishFeedForARThick(bool thick)
{
    ScaleFeeds(ReductionFactor(thick, POLISH_FEED));
}

void NSpiralParameters::AdjustPolishFeedRateForARThick(bool thick)
{
    ScaleSpeeds(ReductionFactor(thick, POLISH_SPEED));
}

void NSpiralParameters::AdjustRoughingParamsForARThick()
{
    const double diameter = mLens ? mLens->Diameter.GetValue() : 0.0;
    const double thickness = mLensProfile ? mLensProfile->GetMaxThickness(diameter / 2.0) : 0.0;
    // A thickness equal to the trigger is not yet thick, and without a profile only the lens flag
    // can make it so. The trigger is read first, so a tool is needed even when the flag is set.
    const bool thick = thickness > GetTriggerThick() || (mLens && mLens->Thick.GetValue());
    AdjustFeedForARThick(thick);
    AdjustFeedRateForARThick(thick);
}

// Decides as the roughing variant does, but with the polish trigger and percentages, and it asks
// the profile with -1 instead of half the lens diameter.
void NSpiralParameters::AdjustPolishingParamsForARThick()
{
    const double thickness = mLensProfile ? mLensProfile->GetMaxThickness(-1.0) : 0.0;
    const bool thick = thickness > GetPolishTriggerThick() || (mLens && mLens->Thick.GetValue());
    AdjustPolishFeedForARThick(thick);
    AdjustPolishFeedRateForARThick(thick);
}

// AR takes precedence over thick, with no mixing of the two blocks. Only the lens flag counts as
// thick here; the profile's thickness is not consulted, unlike for the feed and speed reductions.
const NCommonMaterialSettingsBlock& NSpiralParameters::PressureBlock() const
{
    const NMaterial* material = Material();
    const bool ar = mLens && mLens->AR.GetValue();
    const bool thick = mLens && mLens->Thick.GetValue();
    if (ar)
        return material->ar;
    if (thick)
        return material->thick;
    return material->regular;
}

double NSpiralParameters::GetChuckPressure() const
{
    // A phase built without a tool is switched off; it has no material to
    // take a clamp pressure from.
    if (!mTool)
        return 0.0;
    // Compares the exact type, so ADVANCED_ROUGHING gets the finish pressure.
    return mPhaseType == ROUGHING ? GetRoughChuckPressure() : GetFinishChuckPressure();
}

double NSpiralParameters::GetRoughChuckPressure() const
{
    return PressureBlock().RoughChuckPressure.GetValue();
}

double NSpiralParameters::GetFinishChuckPressure() const
{
    return PressureBlock().FinishChuckPressure.GetValue();
}
