/*
 * Turns one drill feature into tool-path points and a motion profile by running a chain of three
 * tasks: a path finder chosen by the feature's type and size, a tilt step and a conversion that
 * fills mToolPath. The constructor first puts the tool's radius and height into the parameter
 * block, because the tasks read that block and not the phase. The tasks hold plain pointers to the
 * block, the drill settings and the feature, so all three have to outlive the calculation system.
 */
#include "toolpath/phase/drill/NDrillingPhase.h"

#include "job/drill/NDrillFeature.h"
#include "job/tray/NEye.h"
#include "nutils/text/NWException.h"
#include "tooling/NDrillToolMaterialSettings.h"
#include "tooling/NTool.h"
#include "toolpath/drill/NFindDrillPath.h"
#include "toolpath/drill/NFindDrillPathRectangle.h"
#include "toolpath/drill/NFindDrillPathSlot.h"
#include "toolpath/drill/NFindDrillPathSlotWide.h"
#include "toolpath/drill/NFindDrillPathWide.h"
#include "toolpath/edge/NFindTiltDrilling.h"
#include "toolpath/step/NConvertToPVTDrilling.h"
#include "toolpath/step/NSpiralParameters.h"

#include <string>

void NDrillingPhase_Language::DefineText()
{
    SetText("ERR_UNKNOWN_DRILL_FEATURE", "The drill feature is neither a hole, a slot nor a rectangle.");
}

NDrillingPhase::NDrillingPhase(NSpiralParameters* parameters, NJob::NShape* shape, NJob::NDrillFeature* feature,
                               NDrillToolMaterialSettings* settings)
    : NCyclePhase(parameters),
      NWLanguage(NDrillingPhase_Language().GetClassID()),
      mDrillFeature(feature),
      mDrillSettings(settings != nullptr ? std::make_unique<NDrillToolMaterialSettings>(*settings)
                                         : std::make_unique<NDrillToolMaterialSettings>()),
      mOwnedParameters(parameters)
{
    mShape = shape;
    if (mTool != nullptr) {
        mBladeRadius = GetCuttingRadius();
        mCuttingZ = GetCuttingZ();
        if (mParameters != nullptr) {
            mParameters->SetBladeRadius(mBladeRadius);
            mParameters->SetZOffset(mCuttingZ);
        }
        mFeedRate = mDrillSettings->mDrill.speed.GetValue();
        mMotorSpeed = mDrillSettings->mGeneral.toolRpm.GetValue();
        mTiltReduction = 0.0;
    } else {
        // Without a tool the radius, height, feed and motor speed stay unset here, so the phase is
        // taken out of execution; Calculate tests mTool again and returns before it builds any
        // task.
        NLog::Log(&mDrillingLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Nothing to do ... no tool.");
        mNeedToExecute = false;
    }
}

NDrillingPhase::~NDrillingPhase()
{
    // The steps keep pointers into the parameter block and the settings:
    // they go first.
    StopTaskSystem();
    // Members of the base class are destroyed after this class's own. Without this reset the tasks
    // would outlive the settings and the parameter block they point to.
    mCalculationSystem.reset();
}

int NDrillingPhase::GetFeatureIndex() const
{
    int index = 0;
    if (mEye == nullptr || mDrillFeature == nullptr)
        return index;
    const NJob::NDrill& drill = mEye->Drill;
    // The loop runs on after a match, so of equal features at 1 and 3 the result is 3. A result of
    // 0 can mean the first feature or no match.
    for (int i = 0; i < drill.GetNumFeatures(); ++i)
        if (drill.GetFeature(i) == *mDrillFeature)
            index = i;
    return index;
}

bool NDrillingPhase::IsWideFeature() const
{
    if (mDrillFeature == nullptr || mTool == nullptr)
        return false;
    const double diameter = mDrillFeature->Diameter.GetValue();
    // Both limits are strict. With a 1.0 mm drill, a 1.04 mm feature is larger than the drill but
    // not above 1.05, so it is not wide; a 1.2 mm one is.
    return diameter > 2.0 * mTool->GetRadius() && diameter > kMinWideDiameter;
}

void NDrillingPhase::Calculate()
{
    UsePreviousShapeAndToolPaths();
    // Nothing to drill with, or nothing to drill.
    if (mTool == nullptr || mDrillFeature == nullptr || mParameters == nullptr)
        return;
    const int index = GetFeatureIndex();
    NPhaseCalculationSystem* system = CreateCalculationSystem("Drilling\\" + std::to_string(index));

    const double diameter = mDrillFeature->Diameter.GetValue();
    NLog::Log(&mDrillingLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Feature Diameter: %0.6f Drill Diameter: %0.6f",
              diameter, 2.0 * mTool->GetRadius());
    const bool wide = IsWideFeature();
    if (wide)
        NLog::Log(&mDrillingLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "WIDE Feature");

    NDrillToolMaterialSettings* settings = mDrillSettings.get();
    NPoint5DTaskProcessor* finder = nullptr;
    switch (mDrillFeature->Type.GetId()) {
    case NJob::NDrillFeature::TYPE_HOLE:
        NLog::Log(&mDrillingLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, wide ? "WIDE Drill Hole" : "Drill Hole");
        // The two finder classes are different pointer types, so one branch is cast to the common
        // base to give the conditional a single type.
        finder = wide ? static_cast<NPoint5DTaskProcessor*>(
                            new NFindDrillPathWide(nullptr, mParameters, mDrillFeature, settings))
                      : new NFindDrillPath(nullptr, mParameters, mDrillFeature, settings);
        break;
    case NJob::NDrillFeature::TYPE_SLOT:
        NLog::Log(&mDrillingLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, wide ? "WIDE Drill Slot" : "Drill Slot");
        finder = wide ? static_cast<NPoint5DTaskProcessor*>(
                            new NFindDrillPathSlotWide(nullptr, mParameters, mDrillFeature, settings))
                      : new NFindDrillPathSlot(nullptr, mParameters, mDrillFeature, settings);
        break;
    case NJob::NDrillFeature::TYPE_RECT:
        NLog::Log(&mDrillingLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Drill Shape");
        // A rectangle has one finder for both sizes; here the wide flag changes only the log.
        finder = new NFindDrillPathRectangle(nullptr, mParameters, mDrillFeature, settings);
        break;
    default:
        // Skipping it would hand back a lens without its hole as if drilled.
        throw NUtils::NWException(GetStringID("ERR_UNKNOWN_DRILL_FEATURE"));
    }
    system->AddTaskProcessor(finder);
    // Each task is given the one before it as its source, so they are created and added in the
    // order finder, tilt, conversion.
    auto* tilt = new NFindTiltDrilling(finder, mParameters, mDrillFeature);
    system->AddTaskProcessor(tilt);
    system->AddTaskProcessor(new NConvertToPVTDrilling(tilt, &mToolPath, mParameters, mDrillFeature));
    system->RunSequentially();

    // After a stop the path may be incomplete, so no motion profile is made from it and nothing is
    // exported.
    if (IsTerminating())
        return;
    if (!mToolPath.empty())
        CreateMotionProfile();
    system->ExportTaskData(0);
    NLog::Log(&mDrillingLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Created tool path (%d points).",
              static_cast<int>(mToolPath.size()));
}
