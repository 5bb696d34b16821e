/*
 * Drives the step dialogue of a rimless test-cut calibration and leaves the cut itself and the
 * storing of the correction to subclasses. The step loop calls PreCalibrationStep to fill a dialog
 * and PostCalibrationStep to act on its answer, and mStep decides which helper calls take effect.
 * LoadJob leaves the loop by exception at step 3, after which GetNextState parks a follow-up that
 * carries the target radius. That follow-up unclamps, takes the measurement and either finishes or
 * sets mStep back for another cut.
 */
#include "cycle/states/calib/setup/RimlessDiameterCalibration.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "cycle/states/calib/setup/CalibSetupEntry.h"
#include "cycle/states/calib/setup/CalibSetupMath.h"
#include "cycle/states/calib/setup/SetupSuccessors.h"
#include "machine/part/NCycleExceptions.h"
#include "nutils/param/NListParam.h"
#include "nutils/text/NWException.h"
#include "nutils/text/NWString.h"
#include "tooling/NTool.h"

#include <cmath>
#include <iostream>

using namespace NUtils;

namespace NEdgerCycleStates {

namespace {
constexpr double kRimlessClampForce = 150.0;
constexpr double kSmallestLens = 50.0;
} // namespace

NRimlessDiameterCalibration::NRimlessDiameterCalibration(NEdgerCycleStatus* status, NMachine* machine,
                                                         const Course& course, const NWClassID& languageClass,
                                                         const char* logSource, bool singleTool)
    : NEdgerCalibrationCycleState(status, machine), NWLanguage(languageClass), mCourse(course),
      mLogSource(logSource), mCalibrationRadius(course.startRadius), mSingleTool(singleTool)
{
}

void NRimlessDiameterCalibration::ExecuteState()
{
    if (mStep == 1) {
        NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "----------");
        NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "%s", mCourse.startLine);
    }
    try {
        ShowCalibrationSteps(this);
    } catch (const NCalibrationStartEdgingException&) {
        // The test cut is edged by the next state.
    }
}

NCycleState* NRimlessDiameterCalibration::GetNextState(NCycleCommand* command)
{
    if (command != nullptr && !command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    // PostCalibrationStep turns step 2 into 3 before LoadJob throws, so the cut of a new lens and
    // the cut of the same lens both arrive here with mStep 3.
    if (mStep == 3) {
        std::unique_ptr<NRimlessDiameterCalibration> next = MakeFollowUp();
        next->mStep = 4;
        next->mCalibrationRadius = mCalibrationRadius;
        // release() gives up the unique_ptr's ownership, because the status holds the follow-up as
        // a raw pointer.
        return NCalibSetup::HandOverForTestCut(status, machine, next.release());
    }
    ClearCalibrationJob();
    if (mSingleTool)
        return Maker().MaterialSettingsReady(status, machine);
    return NCalibSetup::NewCalibrationRun(status, machine);
}

void NRimlessDiameterCalibration::PreCalibrationStep(NCycleMessage* message)
{
    LoadCalibrationImage(1, message, "CalImages/CalibrationStartSize.png");
    GetCalibrationStartSize(1, message);
    LoadCalibrationImage(2, message, mCourse.newLensImage);
    LoadCalibrationImage(3, message, mCourse.sameLensImage);
    LoadCalibrationImage(4, message, mCourse.unloadImage);
    LoadCalibrationImage(5, message, "CalImages/CaliperRimless.png");
    const double target = 2.0 * mCalibrationRadius;
    // The entry is a diameter, so the target radius is doubled: a 70 mm lens gives a radius of 35
    // - 3 = 32, an offered value of 64 and limits of 61 and 67.
    EnableDoubleValueEntry(5, message, target, target - 3.0, target + 3.0, NCalibSetup::kUnitMm, 2);
}

void NRimlessDiameterCalibration::PostCalibrationStep(NCycleMessage* message)
{
    SetCalibrationStartSize(1, message);
    // OK on "insert a new lens" clamps and cuts at once.
    if (mStep == 2)
        mStep = 3;
    CloseClamp(3, kRimlessClampForce);
    // Reached at other steps too, like AfterUnclamp below, so implementations have to compare the
    // argument with mStep themselves. At step 3 the exception skips the rest of this method, which
    // is why the clamp is closed before this line.
    LoadJob(3);
    OpenClamp(4);
    AfterUnclamp(4);
    AdjustCalibration(5, message);
}

void NRimlessDiameterCalibration::GetCalibrationStartSize(unsigned step, NCycleMessage* message)
{
    EnableDoubleValueEntry(step, message, mCourse.largestLens, kSmallestLens, mCourse.largestLens, NCalibSetup::kUnitMm,
                           2);
}

void NRimlessDiameterCalibration::SetCalibrationStartSize(unsigned step, NCycleMessage* message)
{
    if (step == mStep)
        mCalibrationRadius = NCalibSetup::StartRadiusFromEntry(*this, *this, *message);
}

void NRimlessDiameterCalibration::AdjustCalibration(unsigned step, NCycleMessage* message)
{
    if (step != mStep)
        return;
    const double c = NCalibSetup::RimlessRadiusCorrection(mCalibrationRadius, message->doubleValueA.GetValue());
    // Stored before the checks below, so GetRadiusCorrection also reports a zero or a refused
    // correction.
    mRadiusCorrection = c;
    // On target: 99 lies beyond the last step, 5, and nothing is written. NaN compares unequal to
    // zero and falls through to the finite check below.
    if (c == 0.0) {
        mStep = 99;
        return;
    }
    if (!std::isfinite(c))
        RefuseResult(c);
    NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Manually adjusting Radius calibration by %0.4f.",
              c);
    ApplyCorrection(c);
    const NCalibSetup::NextCut next = NCalibSetup::NextTestCut(mCalibrationRadius, NCalibSetup::kRimlessShrink);
    mCalibrationRadius = next.radius;
    // The step loop adds one afterwards, so 2 leads to step 3 with the same lens and 0 to step 1,
    // where the size entered next replaces the radius just set.
    mStep = next.sameLens ? 2 : 0;
}

void NRimlessDiameterCalibration::RefuseResult(double value)
{
    NWStringVar vars;
    vars.Set("VALUE", value);
    throw NWException(this, NCalibSetup::kResultOutOfRange, vars);
}

void NRimlessDiameterCalibration::CorrectToolRadius(NTool& tool, double c)
{
    // Computed apart from the tool so that a refused result leaves it untouched: 11.9 + 0.2 = 12.1
    // throws, while exactly 12.0 is accepted.
    const double radius = tool.GetRadius() + c;
    // A tool cannot take a correction past its setting's range (the
    // spindle's X position is then suspect).
    if (!std::isfinite(radius) || radius < kToolRadiusMin || radius > kToolRadiusMax)
        RefuseResult(radius);
    tool.SetRadius(radius);
    NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_USR2, "Tool Radius Calibrated To %f", radius);
}

void NRimlessDiameterCalibration::WriteChecked(NUIDoubleParam& setting, double value)
{
    // The limits come from the setting itself and are inclusive. NaN would slip through both
    // comparisons, hence the separate finite check.
    if (!std::isfinite(value) || value < setting.GetMin() || value > setting.GetMax())
        RefuseResult(value);
    setting.SetValue(value);
}

void NRimlessDiameterCalibration::ChooseCalibrationTool(NListParam& list, const ToolChoice& choice)
{
    for (unsigned i = 0; i < list.GetItemCount(); ++i) {
        NListItem* item = list.GetListItem(static_cast<int>(i));
        // The cast is unchecked, so the list must hold nothing but NTool items.
        auto* tool = item != nullptr ? static_cast<NTool*>(item->GetItem()) : nullptr;
        // Without this skip an empty item would match a status that has no calibration tool yet.
        if (tool == nullptr)
            continue;
        if (choice.cylindersOnly && (!tool->IsInstalled() || tool->GetGeometry() != "CYLINDER"))
            continue;
        // The status is read again for each item, so a tool adopted earlier in this loop keeps
        // later ones from being adopted.
        if (tool == status->calibrationTool.load()) {
            if (choice.selectedLog != nullptr)
                NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "%s", choice.selectedLog);
            if (choice.printUse)
                std::cout << "Use Tool " << item->GetLabel() << std::endl;
            list.GoToID(item->GetId());
        } else if (status->calibrationTool.load() == nullptr) {
            if (choice.adoptedLog != nullptr)
                NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "%s", choice.adoptedLog);
            if (choice.printUse)
                std::cout << "Use Tool " << item->GetLabel() << std::endl;
            status->calibrationTool = tool;
            // Recorded on adoption only; a tool already in the status leaves mSavedToolRadius as
            // it was.
            mSavedToolRadius = tool->GetRadius();
        }
    }
}

} // namespace NEdgerCycleStates
