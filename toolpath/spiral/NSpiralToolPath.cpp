/*
 * Cuts a lens edge along a spiral that winds from the start step's shape in to the final step's
 * path, in four sections taken in order: run-on, spiral, final shape and lift-off. PreExecute
 * checks the settings, settles the number of turns and walks the final path once to count the
 * tasks of each section; ExecuteTask then maps each task number onto its section, and PostExecute
 * re-spaces the collected points and finds their contact points. Planning and execution share
 * mPointIndex, a cursor that goes round the closed final path, so it has to be put back to the
 * start index between the two. The section counts are valid only after PreExecute, and Initialize
 * clears them.
 */
#include "toolpath/spiral/NSpiralToolPath.h"

#include "edgeprofile/NLensProfile.h"
#include "job/lens/NLens.h"
#include "nutils/text/NWException.h"
#include "tooling/NTool.h"
#include "toolpath/point/NCsvRow.h"
#include "toolpath/point/NPathMath.h"
#include "toolpath/step/NSpiralParameters.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

// The keys here are the ones handed to Fail, so a new failure needs its text added under the same
// key.
void NSpiralToolPath_Language::DefineText()
{
    SetText("ERR_SPIRAL_FEED", "The spiral feed must be above 0 mm per revolution.");
    SetText("ERR_SPIRAL_FEED_RATE", "The spiral feed rate must be above 0 m/min.");
    SetText("ERR_SPIRAL_SPEED", "The spiral run-on and lift-off speeds must not be negative.");
    SetText("ERR_SPIRAL_SETTING", "A run-on or lift-off distance or angle of the spiral is not a number.");
    SetText("ERR_SPIRAL_TYPE", "The spiral method is unknown.");
    SetText("ERR_SPIRAL_PATH_TOO_SHORT", "The start and final paths of a spiral need at least two points each.");
    SetText("ERR_SPIRAL_REVOLUTIONS", "The number of spiral revolutions is not a usable number.");
    SetText("ERR_SPIRAL_PATH_DIRECTION", "The final path of the spiral does not run counter-clockwise.");
    SetText("ERR_SPIRAL_TOO_LONG", "The spiral path would hold too many points.");
    SetText("ERR_SPIRAL_TOO_FAST",
            "The finishing path is still too fast for the X axis at the lowest master ratio.");
}

namespace {
using NPathMath::kPi;
// 262,144 points, the most that PreExecute reserves up front.
constexpr uint64_t kReservedPoints = 1u << 18;
} // namespace

NSpiralToolPath::NSpiralToolPath(NPoint5DTaskProcessor* startStep, NPoint5DTaskProcessor* finalStep,
                                 NSpiralParameters* parameters)
    : NPoint5DTaskProcessor(parameters), mStartStep(startStep), mFinalStep(finalStep)
{
    NSpiralToolPath::Initialize();
    SetExportData(true);
}

NSpiralToolPath::~NSpiralToolPath() = default;

// Ends the lookups first, because a run that threw part-way never got to the EndLookups in
// PostExecute.
void NSpiralToolPath::Initialize()
{
    EndLookups();
    mFinalCutShape.clear();
    mPointIndex = 0;
    mUsePreviousAngle = false;
    mMinRemoval = 0.0;
    // A negative count means "not given": PreExecute then works it out from the stock to remove
    // and the feed. Without parameters the count is left in that state.
    mSpiralRevolutions = mParameters ? mParameters->GetSpiralRevolutions() : -1.0;
    const int32_t type = mParameters ? mParameters->GetPhaseType() : 0;
    // Safety bevels run half a percent past the full turn, so the end of the cut overlaps its
    // beginning.
    mFinalShapeRevolutions = (type == NSpiralParameters::BACK_SAFETY_BEVELING ||
                              type == NSpiralParameters::FRONT_SAFETY_BEVELING)
                                 ? 1.005
                                 : 1.0;
    mAbsoluteStartAngle = 0.0;
    mRunOnTasks = 0;
    mSpiralTasks = 0;
    mFinalShapeTasks = 0;
    mLiftOffTasks = 0;
    mNumberOfTasks = 1;
    mMasterRatio = 1.0;
}

// Takes radians but stores degrees, the unit PreExecute converts back from. The value survives
// PreExecute only while mUsePreviousAngle is set; otherwise it is worked out anew from the start
// and entry angles.
void NSpiralToolPath::SetAbsoluteStartAngle(double radians)
{
    mAbsoluteStartAngle = radians * 180.0 / kPi;
}

// Always throws and never returns, which callers rely on: the code after a failed check assumes
// the check held.
void NSpiralToolPath::Fail(const std::string& key) const
{
    throw NUtils::NWException(NUtils::NWStringID(NSpiralToolPath_Language().GetClassID(), key.c_str()));
}

const std::vector<NPoint5D>& NSpiralToolPath::StartShape() const
{
    return mStartStep->GetListOfPoints()->GetTransformedPoints();
}

const std::vector<NPoint5D>& NSpiralToolPath::FinalPath() const
{
    return mFinalStep->GetListOfPoints()->GetTransformedPoints();
}

// Besides giving the count, this is the guard for both paths: the modulo and "point before"
// arithmetic elsewhere needs a final path that is not empty.
size_t NSpiralToolPath::FinalCount() const
{
    const size_t n = FinalPath().size();
    if (n < 2 || StartShape().size() < 2)
        Fail("ERR_SPIRAL_PATH_TOO_SHORT");
    return n;
}

const NPoint5D& NSpiralToolPath::CurrentPoint() const
{
    return FinalPath().at(static_cast<size_t>(mPointIndex) % FinalPath().size());
}

void NSpiralToolPath::ShiftPointIndex()
{
    const int32_t n = static_cast<int32_t>(FinalPath().size());
    mPointIndex = (n == 0 || mPointIndex + 1 >= n) ? 0 : mPointIndex + 1;
}

// Runs before any planning, as the sweeps and the spacing loop over these values and need them
// finite.
void NSpiralToolPath::CheckParameters() const
{
    const auto positive = [](double value) { return std::isfinite(value) && value > 0.0; };
    const int32_t type = mParameters->GetSpiralType();
    if (type != NSpiralParameters::SPIRAL_STANDARD && type != NSpiralParameters::SPIRAL_TWO_PHASE)
        Fail("ERR_SPIRAL_TYPE");
    // The spacing walks the path in steps proportional to the feed rates; a
    // step of 0 would place points without advancing.
    if (!positive(mParameters->GetFeedRate()))
        Fail("ERR_SPIRAL_FEED_RATE");
    const auto speed = [](double value) { return std::isfinite(value) && value >= 0.0; };
    if (!speed(mParameters->GetStartSpeed()) || !speed(mParameters->GetEndSpeed()))
        Fail("ERR_SPIRAL_SPEED");
    // The feed per turn matters here only when the turns must be calculated, since it is the
    // divisor there; a given count of turns passes with any feed.
    if (mSpiralRevolutions < 0.0 && !FeedsUsable())
        Fail("ERR_SPIRAL_FEED");
    // NaN compares false with everything, so it would slip past the "below 0" tests and be taken
    // for a given count.
    if (std::isnan(mSpiralRevolutions))
        Fail("ERR_SPIRAL_REVOLUTIONS");
    const double distances[] = {mParameters->GetStartDistance(), mParameters->GetStartAngle(),
                                mParameters->GetEntryAngle(), mParameters->GetEndDistance(),
                                mParameters->GetEndAngle()};
    for (double value : distances)
        if (!std::isfinite(value))
            Fail("ERR_SPIRAL_SETTING");
}

// ---- Plan

void NSpiralToolPath::PreExecute()
{
    BeginLookups();
    CheckParameters();
    const size_t n = FinalCount();
    // The start lies the run-on angle ahead of the entry angle, in degrees and wrapped at 0. With
    // an entry of 30 and a start angle of 90 it is 30 + 360 - 90 = 300; with an entry of 90 and a
    // start angle of 30 it is 60.
    if (!mUsePreviousAngle) {
        const double start = mParameters->GetStartAngle();
        const double entry = mParameters->GetEntryAngle();
        mAbsoluteStartAngle = start > entry ? entry + 360.0 - start : entry - start;
    }
    const int32_t startIndex = static_cast<int32_t>(FindStartIndex(FinalPath(), mAbsoluteStartAngle * kPi / 180.0));

    if (mSpiralRevolutions < 0.0) {
        DetermineSpiralRevolutions();
        NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Calculated Spiral Revolutions: %f",
                  mSpiralRevolutions);
    } else {
        NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Predetermined Spiral Revolutions: %f",
                  mSpiralRevolutions);
    }
    // A count of turns the planner cannot cut in any sensible time (or not a
    // number at all) is refused before the task plan allocates for it.
    if (!std::isfinite(mSpiralRevolutions) ||
        mSpiralRevolutions * static_cast<double>(n) > static_cast<double>(MAX_TASKS))
        Fail(std::isfinite(mSpiralRevolutions) ? "ERR_SPIRAL_TOO_LONG" : "ERR_SPIRAL_REVOLUTIONS");

    mPointIndex = startIndex;
    mNumberOfTasks = DetermineNbrOfTasks();
    // Counting the tasks has moved the cursor through the sections, so it goes back for
    // ExecuteTask to begin at the same point.
    mPointIndex = startIndex;
    // Every task adds at most one point: room for them up front spares the
    // list its regrowth (a bounded share of it for a very long spiral).
    std::vector<NPoint5D>& out = mListOfPoints->GetPoints();
    out.reserve(out.size() + static_cast<size_t>(std::min<uint64_t>(mNumberOfTasks, kReservedPoints)));

    const int32_t type = mParameters->GetPhaseType();
    // Cleared for every phase, so that ratios from an earlier run do not carry over into a phase
    // that sets none.
    mSpeedRatios.clear();
    if ((type == NSpiralParameters::FINISHING || type == NSpiralParameters::WET_POLISHING ||
         type == NSpiralParameters::DRY_POLISHING) &&
        mParameters->GetLens() != nullptr)
        mSpeedRatios = mParameters->GetLens()->EdgeShape.GetSpeedRatioForEffectivePointDelta();
}

// Finds the point of the final path with the most stock in front of it and divides that depth,
// enlarged for the tilt there, by the feed per turn. May also widen the start step's own points.
void NSpiralToolPath::DetermineSpiralRevolutions()
{
    double maxRemoval = 0.0;
    double tilt = 0.0;
    double width = 0.0;
    const int32_t type = mParameters->GetPhaseType();
    NEdgeProfile::NLensProfile* profile = mParameters->GetLensProfile();
    for (const NPoint5D& p : FinalPath()) {
        const double start = InterpolateBase(StartShape(), p.GetAngle(), nullptr);
        // No start radius is known at this angle, so the point has no say in the maximum.
        if (start == NOT_FOUND)
            continue;
        const double removal = start - p.GetBaseRadius();
        if (removal <= maxRemoval || removal <= mMinRemoval)
            continue;
        // Tilt and width belong to the deepest point so far and are replaced along with it. Phases
        // without a case below keep a width of 0, so tilt adds nothing to their depth.
        maxRemoval = removal;
        tilt = p.GetTilt().GetRadians();
        if (type == NSpiralParameters::FINISHING && profile != nullptr) {
            width = profile->GetBack(p.GetBaseRadius(), p.GetAngle()) -
                    profile->GetFront(p.GetBaseRadius(), p.GetAngle());
        } else if (type == NSpiralParameters::GROOVING && mParameters->GetTool() != nullptr) {
            width = mParameters->GetTool()->GetLength() / 2.0;
        } else if (type == NSpiralParameters::SHELVING && profile != nullptr) {
            width = profile->GetBack(p.GetBaseRadius(), p.GetAngle()) -
                    profile->GetRefPoint(8, p.GetBaseRadius(), p.GetAngle()).Z.GetValue();
        }
    }
    // A tilted tool reaches further in across the width of the edge. With 2 mm to remove, a width
    // of 3 mm and a tilt of 10 degrees this is 0.176 * 3 + 2 = 2.53 mm, and at a feed of 0.5 mm
    // that makes about 5.06 turns.
    const double real = std::tan(tilt) * width + maxRemoval;
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2,
              "Spiral Revs Max Lens Removal %f Feed %f with tilt of %f causes real max of %f", maxRemoval,
              mParameters->GetFeed(), tilt, real);
    // Four-axis finishing keeps its start shape; PostExecute ramps its tilt up over the path when
    // there is more than one turn.
    const bool fourAxisFinish = type == NSpiralParameters::FINISHING && mParameters->ToolHasFourAxes();
    const double box = real - maxRemoval;
    if (!fourAxisFinish && box > 0.025) {
        NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2,
                  "Adjusting Start Shapes because of tilt by a box of %f mm", box);
        NListOfPoint5D* start = mStartStep->GetListOfPoints();
        for (NPoint5D& p : start->GetPoints())
            p.SetRadius(p.GetRadius() + box);
        // StartShape reads the transformed points, so the wider radii take effect only once copied
        // there.
        start->CopyPointsToTransformed();
        // Lookups built so far may rest on the old radii.
        DropLookups();
    }
    mSpiralRevolutions = real / mParameters->GetFeed();
}

bool NSpiralToolPath::FeedsUsable() const
{
    const double feed = mParameters->GetFeed();
    return std::isfinite(feed) && feed > 0.0;
}

// Steps the cursor along the final path, adding up the angle between neighbours until the target
// in radians is reached, and returns the number of steps. The cursor stays where the sweep ended,
// which is where the next section begins. A target of 0, or a required start distance that is not
// above 0, gives no steps and leaves the cursor alone.
int32_t NSpiralToolPath::CountSweep(double target, double previousAngle, bool needDistance, bool absolute)
{
    const std::vector<NPoint5D>& path = FinalPath();
    // A counter-clockwise closed path sweeps one full turn every n steps, so
    // the target is reached within this many steps; a path whose angles fall
    // would otherwise be walked for ever.
    const double limit = (std::floor(target / (2.0 * kPi)) + 2.0) * static_cast<double>(path.size()) + 1.0;
    // For 3.5 turns over 720 points the limit is (3 + 2) * 720 + 1 = 3601 steps. Checking it
    // before the loop also keeps the count well inside its integer type.
    if (limit > static_cast<double>(MAX_TASKS))
        Fail("ERR_SPIRAL_TOO_LONG");
    const double distance = needDistance ? mParameters->GetStartDistance() : 1.0;
    int32_t count = 0;
    double sum = 0.0;
    while (target > sum && distance > 0.0) {
        if (count >= limit)
            Fail("ERR_SPIRAL_PATH_DIRECTION");
        const double angle = CurrentPoint().GetAngle().GetRadians();
        double step = 0.0;
        AngleDeltaEx(previousAngle, angle, step);
        // Signed steps let a stretch that runs backwards take away from the sweep; with absolute
        // set it adds to it.
        sum += absolute ? std::fabs(step) : step;
        ++count;
        ShiftPointIndex();
        previousAngle = angle;
    }
    return count;
}

void NSpiralToolPath::DetermineRunOnTasks()
{
    // The previous angle is that of the current point itself, so the first step adds nothing and
    // the start point is counted as a task of its own.
    mRunOnTasks = CountSweep(std::fabs(mParameters->GetStartAngle()) * kPi / 180.0,
                             CurrentPoint().GetAngle().GetRadians(), true);
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "RunOn Tasks: %d", mRunOnTasks);
}

void NSpiralToolPath::DetermineSpiralTasks()
{
    const std::vector<NPoint5D>& path = FinalPath();
    // Starts from the angle of the point before the cursor, wrapping from index 0 to the last
    // point, so that the first step already counts towards the sweep.
    const size_t before = mPointIndex == 0 ? path.size() - 1 : static_cast<size_t>(mPointIndex) - 1;
    mSpiralTasks = CountSweep(2.0 * kPi * mSpiralRevolutions, path[before].GetAngle().GetRadians(), false);
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Spiral Tasks: %d", mSpiralTasks);
}

void NSpiralToolPath::DetermineFinalShapeTasks()
{
    const size_t n = FinalPath().size();
    // The fraction is cut off and one task added, so the section closes on the point it began
    // with: 720 points give 721 tasks at 1.0 and 723 + 1 = 724 at 1.005.
    mFinalShapeTasks = static_cast<int32_t>(static_cast<double>(n) * mFinalShapeRevolutions) + 1;
    // The cursor jumps over the section instead of walking it, as the count is already known; the
    // lift-off sweep has to start from there.
    mPointIndex = static_cast<int32_t>((static_cast<size_t>(mPointIndex) + static_cast<size_t>(mFinalShapeTasks)) % n);
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "FinalShape Tasks: %d", mFinalShapeTasks);
}

void NSpiralToolPath::DetermineLiftOffTasks()
{
    const std::vector<NPoint5D>& path = FinalPath();
    const size_t before = mPointIndex == 0 ? path.size() - 1 : static_cast<size_t>(mPointIndex) - 1;
    // Only the end angle sets the count. An end distance with an end angle of 0 gives no lift-off
    // tasks.
    mLiftOffTasks = CountSweep(std::fabs(mParameters->GetEndAngle()) * kPi / 180.0,
                               path[before].GetAngle().GetRadians(), false);
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "LiftOff Tasks: %d", mLiftOffTasks);
}

void NSpiralToolPath::MoveOutOfSwitchBack()
{
    const std::vector<NPoint5D>& path = FinalPath();
    const size_t n = path.size();
    const int32_t limit = static_cast<int32_t>(2.1 * static_cast<double>(n));
    size_t w = static_cast<size_t>(mRunOnTasks + mSpiralTasks + mFinalShapeTasks) % n;
    while (mFinalShapeTasks < limit) {
        // Steps are numbered from 1, so every switch-back found lengthens the
        // final section and the passes end at the limit.
        int32_t last = 0;
        for (int32_t k = 1; k <= mLiftOffTasks; ++k, ++w) {
            const double a = path[w % n].GetAngle().GetRadians();
            const double b = path[(w + 1) % n].GetAngle().GetRadians();
            // A fall of less than half a turn is the path running backwards; a larger one is just
            // the wrap from 360 degrees to 0, such as 6.27 to 0.01 radians.
            if (a > b && a - b < kPi)
                last = k;
        }
        // The lift-off keeps its own count, so the total grows by this amount; it may be summed
        // only after this method has run.
        mFinalShapeTasks += last;
        if (last == 0)
            break;
    }
}

// The order of the calls matters: each one starts from the cursor the one before left behind, and
// the sum comes last because the final section may still grow.
uint64_t NSpiralToolPath::DetermineNbrOfTasks()
{
    mRunOnTasks = 0;
    if (mParameters->GetStartAngle() != 0.0 || mParameters->GetStartDistance() != 0.0)
        DetermineRunOnTasks();
    DetermineSpiralTasks();
    DetermineFinalShapeTasks();
    mLiftOffTasks = 0;
    if (mParameters->GetEndAngle() != 0.0 || mParameters->GetEndDistance() != 0.0)
        DetermineLiftOffTasks();
    MoveOutOfSwitchBack();
    std::cout << "Tasks for spiral " << mRunOnTasks << " " << mSpiralTasks << " " << mFinalShapeTasks << " "
              << mLiftOffTasks << std::endl;
    // Each count is widened before the addition, so the sum cannot overflow 32 bits.
    return static_cast<uint64_t>(mRunOnTasks) + static_cast<uint64_t>(mSpiralTasks) +
           static_cast<uint64_t>(mFinalShapeTasks) + static_cast<uint64_t>(mLiftOffTasks);
}

// ---- Tasks

void NSpiralToolPath::ExecuteTask(unsigned long task)
{
    const int i = static_cast<int>(task);
    if (i < mRunOnTasks) {
        // RunOn decides whether the cursor moves on; the other sections advance it with every
        // task.
        if (RunOn(i))
            ShiftPointIndex();
        return;
    }
    if (i < mRunOnTasks + mSpiralTasks)
        SpiralIn(i);
    else if (i < mRunOnTasks + mSpiralTasks + mFinalShapeTasks)
        FinalShape(i);
    else
        LiftOff(i);
    ShiftPointIndex();

    const int32_t type = mParameters->GetPhaseType();
    // Done at the last final-shape task, while no lift-off point has been added yet: the newest
    // points in the list are then the last turn of the finished shape. The smaller of the two
    // sizes is taken because tasks may add no point.
    if ((type == NSpiralParameters::FINISHING || type == NSpiralParameters::DRY_POLISHING ||
         type == NSpiralParameters::WET_POLISHING) &&
        i == mRunOnTasks + mSpiralTasks + mFinalShapeTasks - 1) {
        const std::vector<NPoint5D>& out = mListOfPoints->GetPoints();
        const size_t n = std::min(FinalPath().size(), out.size());
        FindFinalCutShape(out.end() - static_cast<std::ptrdiff_t>(n), out.end());
    }
}

// ---- Post-processing

void NSpiralToolPath::RampTilt()
{
    std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    const double count = static_cast<double>(points.size());
    const double q = mSpiralRevolutions;
    // With 10,000 points and 5 turns the ramp ends at point 8000; point 4000 gets half the tilt.
    const double end = count * (q - 1.0) / q;
    double scale = 1.0;
    const int32_t spiralType = mParameters->GetSpiralType();
    if (spiralType == NSpiralParameters::SPIRAL_TWO_PHASE && mParameters->GetPhaseOneFeed() > 0.0 &&
        mParameters->GetPhaseTwoFeed() > 0.0) {
        scale = 1.0 / ((q - (mParameters->GetRoughDifferential() / mParameters->GetPhaseOneFeed() +
                             mParameters->GetFinalShapeBuffer() / mParameters->GetPhaseTwoFeed() + 1.0)) /
                       q);
    } else if (spiralType == NSpiralParameters::SPIRAL_STANDARD && mParameters->GetFeed() > 0.0) {
        // Ends the ramp earlier by the turns spent on the rough differential. With 10 turns, a
        // differential of 2 mm and a feed of 0.5 mm, 4 turns drop out and the scale is 1 / (6 /
        // 10) = 1.67, so full tilt is reached at 0.6 of the ramp.
        scale = 1.0 / ((q - mParameters->GetRoughDifferential() / mParameters->GetFeed()) / q);
    }
    // A scale that is not a number or negative (fewer turns than the stock
    // needs) leaves the plain ramp.
    if (!(scale >= 1.0) || !std::isfinite(scale))
        scale = 1.0;
    const NListOfPoint5D& finalList = *mFinalStep->GetListOfPoints();
    for (size_t i = 0; i < points.size(); ++i) {
        NPoint5D& p = points[i];
        const double f = std::min(static_cast<double>(i) / end, 1.0);
        const double revolution = std::floor(q * static_cast<double>(i) / count);
        double fraction = revolution >= q - 1.0 ? 1.0 : f;
        fraction = std::min(fraction * scale, 1.0);
        double tilt = 0.0;
        double best = std::numeric_limits<double>::infinity();
        // Several points of the final path can match one angle; the one nearest in radius gives
        // the tilt. Without a match the tilt is 0.
        for (const NPoint5D& c : finalList.GetPoint(p.GetAngle())) {
            const double d = std::fabs(c.GetRadius() - p.GetRadius());
            if (d < best) {
                best = d;
                tilt = c.GetTilt().GetRadians();
            }
        }
        p.SetTilt(NAngle(fraction * tilt, NAngle::RADIANS));
    }
}

void NSpiralToolPath::PostExecute()
{
    // The ramp comes before the spacing, which copies each new point's tilt from the points it
    // replaces.
    if (mParameters->GetPhaseType() == NSpiralParameters::FINISHING && mParameters->ToolHasFourAxes() &&
        mSpiralRevolutions > 1.0)
        RampTilt();
    SpacePointsByTime();
    // Has to follow the spacing, which rebuilds the points without their contact positions.
    FindContactPoints();
    mListOfPoints->CopyPointsToTransformed();
    // From here on a task number stands for a point of the spaced path, no longer for a planned
    // step; AppendRow indexes by it.
    mNumberOfTasks = mListOfPoints->GetNbrOfTransformedPoint();
    EndLookups();
}

void NSpiralToolPath::AppendRow(std::string& text, unsigned long task) const
{
    const std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    NCsvRow out(text);
    // The heading is written before the range check, so an empty path still gets one.
    if (task == 0)
        out << "X,Y,Z,Angle,Radius,ContactX,ContactY,ShapeIdx\n";
    if (task >= points.size())
        return;
    const NPoint5D& p = points[task];
    // The angle is written in radians.
    out << p.GetX() << "," << p.GetY() << "," << p.GetZ() << "," << p.GetAngle().GetRadians() << ","
        << p.GetRadius() << "," << p.GetBaseX() << "," << p.GetBaseY() << "," << p.GetShapeIndex();
}
