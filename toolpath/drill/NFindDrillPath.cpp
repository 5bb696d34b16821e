/*
 * Works out the depths of one drilling cycle from the lens surfaces and the tool settings, then
 * appends the cycle's points to the task's list in cutting order. ExecuteTask is the fixed frame:
 * it gathers the data, then runs the stages that the mShould flags allow, and derived finders
 * replace single stages. Depths are offsets from the front surface, negative in front of the lens.
 * Surface heights must be known before the depths, and the depths before the bite count.
 */
#include "toolpath/drill/NFindDrillPath.h"

#include "edgeprofile/NLensProfile.h"
#include "job/drill/NDrillFeature.h"
#include "tooling/NDrillToolMaterialSettings.h"
#include "tooling/NTool.h"
#include "toolpath/step/NSpiralParameters.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

namespace {
constexpr int kPullbackYes = 1;

// Whole steps of a quotient; none when it has no finite value.
int WholeSteps(double quotient)
{
    // A bite, speed or period of 0 makes the quotient infinite or NaN; casting that, or a value
    // beyond INT_MAX, to int would be undefined.
    if (!std::isfinite(quotient) || quotient <= 0.0)
        return 0;
    return quotient >= INT_MAX ? INT_MAX : static_cast<int>(quotient);
}
} // namespace

NFindDrillPath::NFindDrillPath(NPoint5DTaskProcessor* previous, NSpiralParameters* parameters,
                               NJob::NDrillFeature* feature, NDrillToolMaterialSettings* settings)
    : NPoint5DTaskProcessor(parameters), mPrevious(previous), mFeature(feature), mSettings(settings)
{
    SetExportData(true);
    mColumnMask = COLUMN_X | COLUMN_Y | COLUMN_Z;
}

NFindDrillPath::~NFindDrillPath()
{
    mPrevious = nullptr;
}

void NFindDrillPath::ExecuteTask(unsigned long)
{
    GetDrillData();
    if (mShouldEnter)
        EnterFront();
    if (mShouldDrill)
        Drill();
    if (mShouldExit)
        ExitBack();
    // Milling follows the exit stroke, when the tool is already down at the feature's centre, and
    // precedes ExitFront, which lifts it out.
    if (mShouldDrill)
        DrillFeature();
    if (mShouldDrill || mShouldEnter)
        ExitFront();
}

void NFindDrillPath::PostExecute()
{
    mNumberOfTasks = static_cast<int>(mListOfPoints->GetNbrOfPoint());
    mListOfPoints->CopyPointsToTransformed();
}

void NFindDrillPath::GetDrillData()
{
    FindFeatureBaseData();
    FindDrillDepth();
    GetNbrOfPullbacks();
}

double NFindDrillPath::FrontAt(double x, double y) const
{
    // The profile is asked at pi minus the point's own angle, which mirrors X: (1, 0) is looked up
    // at pi and (-1, 0) at 0. The mAngle set in SetCentre stays unmirrored.
    return mParameters->GetLensProfile()->GetFront(
        std::hypot(x, y), NAngle(std::numbers::pi - std::atan2(y, x), NAngle::RADIANS));
}

double NFindDrillPath::BackAt(double x, double y) const
{
    return mParameters->GetLensProfile()->GetBack(
        std::hypot(x, y), NAngle(std::numbers::pi - std::atan2(y, x), NAngle::RADIANS));
}

void NFindDrillPath::SetCentre(double x, double y)
{
    mX = x;
    mY = y;
    mRadius = std::hypot(x, y);
    mAngle = std::atan2(y, x);
    mBack = BackAt(x, y);
    mFront = FrontAt(x, y);
}

void NFindDrillPath::FindFeatureBaseData()
{
    SetCentre(mFeature->GetStartXFromCenter(), mFeature->StartY.GetValue());
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2, "Back: %0.2f Front: %0.2f Radius: %0.2f Angle: %0.2f",
              mBack, mFront, mRadius, mAngle);
}

void NFindDrillPath::FindDrillDepth()
{
    // With an entry safety distance of 1 and a total of 1.5, start is -1 and entry 0.5. A lens 2
    // thick with exit distances of 0.5 and 1 then gives end 2.5 and exit 1.5.
    mStart = -mSettings->mEntry.safetyDistance.GetValue();
    mEntry = mStart + mSettings->mEntry.totalDistance.GetValue();
    mEnd = mBack - mFront + mSettings->mExit.safetyDistance.GetValue();
    mExit = mEnd - mSettings->mExit.totalDistance.GetValue();
    // 0 drills through; a positive depth counts from the front surface, a
    // negative one is the material left before the back surface.
    const double depth = mFeature->Depth.GetValue();
    double finalDepth = mEnd;
    if (depth > 0.0)
        finalDepth = depth;
    else if (depth < 0.0)
        finalDepth = depth + (mBack - mFront);
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2,
              "Start: %0.2f Entry: %0.2f Exit: %0.2f End: %0.2f Material Removal %0.2f", mStart, mEntry, mExit, mEnd,
              finalDepth);
    // A final depth short of a stage pulls that stage's depth back to it and drops the strokes
    // beyond. With entry 0.5, exit 1.5 and end 2.5, a final depth of 1 sets exit and end to 1 and
    // clears mShouldExit; 0.3 puts all three at 0.3 and skips drilling too. A final depth beyond
    // mEnd changes nothing.
    if (finalDepth < mEntry) {
        mEntry = finalDepth;
        mShouldDrill = false;
        mShouldExit = false;
    }
    if (finalDepth < mExit) {
        mExit = finalDepth;
        mShouldExit = false;
    }
    if (finalDepth < mEnd)
        mEnd = finalDepth;
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "FinalDepth: %0.3f", finalDepth);
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "ShouldEnter: %d ShouldDrill: %d ShouldExit: %d",
              mShouldEnter ? 1 : 0, mShouldDrill ? 1 : 0, mShouldExit ? 1 : 0);
}

int NFindDrillPath::BiteCount(double run, double bite)
{
    // Rounded down: a run of 2.3 with a bite of 1 gives 2, and DrillPullback covers the remaining
    // 0.3 with a last stroke.
    return WholeSteps(std::fabs(run) / bite);
}

bool NFindDrillPath::DrillPullbackOn() const
{
    return mSettings->mDrill.pullback.GetId() == kPullbackYes;
}

bool NFindDrillPath::WideningPullbackOn() const
{
    return mSettings->mWidening.pullback.GetId() == kPullbackYes;
}

void NFindDrillPath::GetNbrOfPullbacks()
{
    if (!DrillPullbackOn())
        return;
    // A bite depth of 0 gives no bites: the drill goes through in one stroke.
    mPullbacks = BiteCount(mEntry - mExit, mSettings->mDrill.biteDepth.GetValue());
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2, "Pullbacks: %d", mPullbacks);
}

void NFindDrillPath::WideningPullbacks()
{
    if (!WideningPullbackOn())
        return;
    // This bite depth is a percentage of the tool diameter: radius 0.5 and a setting of 50 give
    // 0.5. Without a tool the radius is 0, so no bites are counted.
    const double bite = 2.0 * ToolRadius() * mSettings->mWidening.biteDepth.GetValue() * 0.01;
    mPullbacks = BiteCount(mEntry - mExit, bite);
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2, "Pullbacks: %d", mPullbacks);
}

double NFindDrillPath::ToolRadius() const
{
    return mParameters->GetTool() ? mParameters->GetTool()->GetRadius() : 0.0;
}

double NFindDrillPath::PointPeriod() const
{
    return mParameters->GetLensProfile()->Options().Rimless.TimeBtwPoints.GetValue() / 1000.0;
}

void NFindDrillPath::Emit(double x, double y, double z, double depth, double feed, double rpm)
{
    NPoint5D point(0.0, 0.0, 0.0, 0.0, 0.0);
    point.SetXY(x, y);
    point.SetBaseXY(x, y);
    point.SetZ(z);
    point.SetDrillOffset(depth);
    point.SetFeedRate(feed);
    point.SetMotorSpeed(rpm);
    mListOfPoints->AddPoint(&point);
}

void NFindDrillPath::EnterFront()
{
    const double rpm = mSettings->mEntry.toolRpm.GetValue();
    Emit(mStart, 0.0, rpm);
    Emit(mEntry, mSettings->mEntry.speed.GetValue(), rpm);
}

void NFindDrillPath::Drill()
{
    if (DrillPullbackOn() && mPullbacks > 0)
        DrillPullback();
    else
        DrillThrough();
}

void NFindDrillPath::DrillThrough()
{
    Emit(mExit, mSettings->mDrill.speed.GetValue(), mSettings->mDrill.toolRpm.GetValue());
}

void NFindDrillPath::DrillPullback()
{
    const double bite = mSettings->mDrill.biteDepth.GetValue();
    const double speed = mSettings->mDrill.speed.GetValue();
    const double rpm = mSettings->mDrill.toolRpm.GetValue();
    const double pullbackSpeed = mSettings->mDrill.pullbackSpeed.GetValue();
    // The retract of one bite, in steps of one point period.
    const double steps = (bite / pullbackSpeed) / PointPeriod();
    // Only whole steps are emitted, but their spacing uses the unrounded count, so each is one
    // period's travel. A bite of 0.5 at speed 20 with a period of 0.01 gives 2.5 steps: two
    // points, 0.2 and 0.4 above the bite's depth.
    const int retractPoints = WholeSteps(steps);
    double depth = mEntry;
    for (int i = 1; i <= mPullbacks; ++i) {
        depth = std::min(mEntry + i * bite, mExit);
        Emit(depth, speed, rpm);
        for (int j = 1; j <= retractPoints; ++j)
            Emit(depth - j * bite / steps, pullbackSpeed, rpm);
    }
    if (mExit > depth)
        DrillThrough();
}

void NFindDrillPath::ExitBack()
{
    Emit(mEnd, mSettings->mExit.speed.GetValue(), mSettings->mExit.toolRpm.GetValue());
}

void NFindDrillPath::ExitFront()
{
    // The tool withdraws to the entry depth at the drilling speed and only then takes the entry
    // speed. When drilling was skipped, mEntry is the depth already reached.
    Emit(mEntry, mSettings->mDrill.speed.GetValue(), mSettings->mDrill.toolRpm.GetValue());
    Emit(mStart, mSettings->mEntry.speed.GetValue(), mSettings->mEntry.toolRpm.GetValue());
}
