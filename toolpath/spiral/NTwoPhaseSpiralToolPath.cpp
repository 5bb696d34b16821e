/*
 * Cuts in two stages that share one position on the outline, mPointIndex. PreExecute makes the
 * transition path before the base class plans the run. The revolutions follow from the removal,
 * the buffer and the feeds, the task counts follow from the revolutions, and SpiralIn uses those
 * counts to pick the cut for a task number. The cutting methods set a point between an outer
 * outline and a target point by a factor t, where 1 is the outer outline and 0 the target.
 */
#include "toolpath/spiral/NTwoPhaseSpiralToolPath.h"

#include "edgeprofile/NLensProfile.h"
#include "tooling/NTool.h"
#include "toolpath/point/NPathMath.h"
#include "toolpath/spiral/NSpiralFeeds.h"
#include "toolpath/step/NSpiralParameters.h"

#include <algorithm>
#include <cmath>

namespace {
using NPathMath::kPi;

using NSpiralFeeds::Positive;
using NSpiralFeeds::PhaseFeed;
} // namespace

NTwoPhaseSpiralToolPath::NTwoPhaseSpiralToolPath(NPoint5DTaskProcessor* startStep,
                                                 NPoint5DTaskProcessor* finalStep, NSpiralParameters* parameters)
    : NSpiralToolPath(startStep, finalStep, parameters)
{
}

NTwoPhaseSpiralToolPath::~NTwoPhaseSpiralToolPath() = default;

// Tests the same two PhaseFeed results by which DetermineSpiralRevolutions divides. Keep both
// places alike, or a zero feed could pass here and give infinite revolutions there.
bool NTwoPhaseSpiralToolPath::FeedsUsable() const
{
    const double feed = mParameters->GetFeed();
    return Positive(PhaseFeed(mParameters->GetPhaseOneFeed(), feed)) &&
           Positive(PhaseFeed(mParameters->GetPhaseTwoFeed(), feed));
}

// The % operator keeps the sign of a negative index, so n is added before the second %: index -1
// with count 5 gives -1, then 4. A count of 0 returns 0, which no empty list can be read with.
unsigned NTwoPhaseSpiralToolPath::ModIndex(int index, size_t count)
{
    const long n = static_cast<long>(count);
    return n == 0 ? 0U : static_cast<unsigned>(((static_cast<long>(index) % n) + n) % n);
}

void NTwoPhaseSpiralToolPath::PreExecute()
{
    // The run list is a pointer to the member vector, and the base class plans with it, so the
    // path has to be filled before the base PreExecute runs.
    FindTransitionToolPath();
    SetRunList(&mTransitionPath);
    NSpiralToolPath::PreExecute();
}

void NTwoPhaseSpiralToolPath::ExecuteTask(unsigned long task)
{
    NSpiralToolPath::ExecuteTask(task);
}

// Compares tool radii on the ray of each final point and skips rays the start outline does not
// cover. The search begins at 0, so the result is never negative.
double NTwoPhaseSpiralToolPath::GetMaxRemoval() const
{
    double best = 0.0;
    for (const NPoint5D& p : FinalPath()) {
        const double r = Interpolate(StartShape(), p.GetAngle(), nullptr);
        if (r == NOT_FOUND)
            continue;
        best = std::max(best, r - p.GetRadius());
    }
    return best;
}

// Tool and base position move by the same vector, so the distance between them stays. The final
// position is the unmoved base, and the tilt is not carried over. With w 0 and distance 0.5, X 30
// becomes 30.5.
void NTwoPhaseSpiralToolPath::AdjustAlongNormal(const std::vector<NPoint5D>& points, unsigned index,
                                                double distance)
{
    double w = 0.0;
    FindAngles(index, points, &w, nullptr);
    const NPoint5D& p = points.at(index);
    const double dx = distance * std::cos(w);
    const double dy = distance * std::sin(w);
    NPoint5D out(p.GetX() + dx, p.GetY() + dy);
    out.SetBaseXY(p.GetBaseX() + dx, p.GetBaseY() + dy);
    out.SetFinalXY(p.GetBaseX(), p.GetBaseY());
    out.SetZ(p.GetZ());
    out.SetShapeIndex(p.GetShapeIndex());
    mTransitionPath.push_back(out);
}

void NTwoPhaseSpiralToolPath::FindTransitionToolPath()
{
    mTransitionPath.clear();
    const double buffer = mParameters->GetFinalShapeBuffer();
    // When the whole removal fits into the buffer the first cut has nothing
    // to take down to: it runs on the start outline itself.
    mTransitionFromStart = buffer > GetMaxRemoval();
    // The flag, the outline and the distance belong together: TransitionPointAtCurrent relies on
    // the flag to choose between index and angle. Buffer 0.5 with a removal of 0.3 takes the start
    // outline unmoved; with a removal of 0.5 the final path moves out by 0.5.
    const std::vector<NPoint5D>& shape = mTransitionFromStart ? StartShape() : FinalPath();
    const double distance = mTransitionFromStart ? 0.0 : buffer;
    mTransitionPath.reserve(shape.size());
    for (unsigned i = 0; i < shape.size(); ++i)
        AdjustAlongNormal(shape, i, distance);
}

void NTwoPhaseSpiralToolPath::DetermineSpiralRevolutions()
{
    mFullRevolutions = 1.0;
    const double feed = mParameters->GetFeed();
    const double f1 = PhaseFeed(mParameters->GetPhaseOneFeed(), feed);
    const double f2 = PhaseFeed(mParameters->GetPhaseTwoFeed(), feed);
    const double buffer = mParameters->GetFinalShapeBuffer();
    const int32_t type = mParameters->GetPhaseType();
    NEdgeProfile::NLensProfile* profile = mParameters->GetLensProfile();

    double maxRemoval = 0.0;
    double tilt = 0.0;
    double height = 0.0;
    for (const NPoint5D& p : FinalPath()) {
        const double start = InterpolateBase(StartShape(), p.GetAngle(), nullptr);
        if (start == NOT_FOUND)
            continue;
        // The point with the largest base-radius removal decides, and tilt and height must come
        // from that same point. If no removal exceeds mMinRemoval, all three values stay 0.
        const double removal = start - p.GetBaseRadius();
        if (removal <= maxRemoval || removal <= mMinRemoval)
            continue;
        maxRemoval = removal;
        tilt = p.GetTilt().GetRadians();
        if (type == NSpiralParameters::FINISHING && profile != nullptr) {
            height = profile->GetBack(p.GetBaseRadius(), p.GetAngle()) -
                     profile->GetFront(p.GetBaseRadius(), p.GetAngle());
        } else if (type == NSpiralParameters::GROOVING && mParameters->GetTool() != nullptr) {
            height = mParameters->GetTool()->GetLength() / 2.0;
        } else if (type == NSpiralParameters::SHELVING && profile != nullptr) {
            height = profile->GetBack(p.GetBaseRadius(), p.GetAngle()) -
                     profile->GetRefPoint(8, p.GetBaseRadius(), p.GetAngle()).Z.GetValue();
        }
    }
    const double firstRemoval = std::max(maxRemoval - buffer, 0.0);
    // The tilt adds depth over the height of the cut. Removal 2.0, buffer 0.5, tilt 0.1 rad and
    // height 4 give a firstRemoval of 1.5 and a real of about 1.90; at feed 0.5 that is about 3.8
    // revolutions.
    const double real = std::tan(tilt) * height + firstRemoval;
    NLog::Log(&mTwoPhaseLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2,
              "Phase 1 Spiral Revs Max Lens Removal %f Feed %f with tilt of %f causes real max of %f", firstRemoval,
              mParameters->GetPhaseOneFeed(), tilt, real);
    const bool fourAxisFinish = type == NSpiralParameters::FINISHING && mParameters->ToolHasFourAxes();
    const double box = real - firstRemoval;
    if (!fourAxisFinish && box > 0.025) {
        NLog::Log(&mTwoPhaseLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2,
                  "Adjusting Start Shapes because of tilt by a box of %f mm", box);
        // These are the start step's own points, so the larger radii remain there after this call.
        // The transformed points and the lookups are renewed at once, because interpolation could
        // otherwise go on with the old radii.
        NListOfPoint5D* start = mStartStep->GetListOfPoints();
        for (NPoint5D& p : start->GetPoints())
            p.SetRadius(p.GetRadius() + box);
        start->CopyPointsToTransformed();
        DropLookups();
    }
    NLog::Log(&mTwoPhaseLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2, "Phase 2 Spiral Revs Max Lens Removal %f Feed %f",
              buffer, mParameters->GetPhaseTwoFeed());
    mPhaseOneRevolutions = real / f1;
    mPhaseTwoRevolutions = buffer / f2;
    // Without a first cut there is nothing to even out on the transition path, so the full
    // revolution is dropped too and only the skim is left.
    if (mPhaseOneRevolutions == 0.0)
        mFullRevolutions = 0.0;
    mSpiralRevolutions = mPhaseTwoRevolutions + mPhaseOneRevolutions + mFullRevolutions;
}

// Counts the cuts in the order in which they run. The lambda reads mPointIndex at each call, so a
// count starts from the index as the one before left it. At index 0 the preceding point is the
// last of the path, which must not be empty.
void NTwoPhaseSpiralToolPath::DetermineSpiralTasks()
{
    const std::vector<NPoint5D>& path = FinalPath();
    const size_t before = mPointIndex == 0 ? path.size() - 1 : static_cast<size_t>(mPointIndex) - 1;
    double previous = path[before].GetAngle().GetRadians();
    const auto angleBefore = [&]() {
        const size_t b = mPointIndex == 0 ? path.size() - 1 : static_cast<size_t>(mPointIndex) - 1;
        return path[b].GetAngle().GetRadians();
    };
    mPhaseOneTasks = mPhaseOneRevolutions != 0.0 ? CountSweep(2.0 * kPi * mPhaseOneRevolutions, previous, false) : 0;
    previous = angleBefore();
    mFullRevolutionTasks = CountSweep(2.0 * kPi * mFullRevolutions, previous, false);
    previous = angleBefore();
    mPhaseTwoTasks = CountSweep(2.0 * kPi * mPhaseTwoRevolutions, previous, false, true);
    mSpiralTasks = mPhaseOneTasks + mFullRevolutionTasks + mPhaseTwoTasks;
    NLog::Log(&mTwoPhaseLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Spiral Tasks: %d", mSpiralTasks);
}

// Task numbers continue from the run-on. With 10 run-on, 100 first-cut and 50 full-revolution
// tasks, 10 to 109 go to the first cut, 110 to 159 to the full revolution and the rest to the
// skim.
void NTwoPhaseSpiralToolPath::SpiralIn(int task)
{
    const int runOn = mRunOnTasks;
    if (task < runOn + mPhaseOneTasks && mPhaseOneRevolutions != 0.0)
        SpiralPhaseOne(task);
    else if (task < runOn + mPhaseOneTasks + mFullRevolutionTasks && mFullRevolutions != 0.0)
        FullRevolutionBeforeSkim(task);
    else
        SpiralPhaseTwo(task);
}

NPoint5D NTwoPhaseSpiralToolPath::TransitionPointAtCurrent() const
{
    const NPoint5D& current = CurrentPoint();
    if (!mTransitionFromStart && mTransitionPath.size() == FinalPath().size())
        return mTransitionPath[ModIndex(mPointIndex, mTransitionPath.size())];
    // The start outline has its own numbering: find the transition point on
    // the final point's ray instead of reading it by the final path's index.
    NPoint5D q;
    double baseRadius = current.GetBaseRadius();
    double baseAngle = current.GetBaseAngle().GetRadians();
    const double radius = InterpolateMaxR(mTransitionPath, current.GetAngle().GetRadians(), baseRadius, baseAngle);
    if (radius > 0.0) {
        q.SetRA(radius, current.GetAngle());
        q.SetBaseRA(baseRadius, NAngle(baseAngle, NAngle::RADIANS));
    } else {
        q.SetRA(current.GetRadius(), current.GetAngle());
        q.SetBaseRA(current.GetBaseRadius(), current.GetBaseAngle());
    }
    q.SetFinalXY(q.GetBaseX(), q.GetBaseY());
    q.SetZ(current.GetZ());
    q.SetShapeIndex(current.GetShapeIndex());
    return q;
}

// An outline moved along its normals can fold over itself at a tight inner corner, and a ray then
// meets it more than once. The largest radius keeps the first cut off the inner branches.
NPoint5D NTwoPhaseSpiralToolPath::OutermostTransitionPoint(const NPoint5D& q) const
{
    double baseRadius = q.GetBaseRadius();
    double baseAngle = q.GetBaseAngle().GetRadians();
    const double radius = InterpolateMaxR(mTransitionPath, q.GetAngle().GetRadians(), baseRadius, baseAngle);
    NPoint5D p;
    if (radius > 0.0) {
        const NAngle beta(baseAngle, NAngle::RADIANS);
        double base = InterpolateBase(mTransitionPath, beta, nullptr);
        if (base == NOT_FOUND)
            base = baseRadius;
        p.SetRA(radius, q.GetAngle());
        p.SetBaseRA(base, beta);
    } else {
        // No transition segment on this ray: the point itself is the path.
        p.SetRA(q.GetRadius(), q.GetAngle());
        p.SetBaseRA(q.GetBaseRadius(), q.GetBaseAngle());
    }
    p.SetZ(q.GetZ());
    p.SetShapeIndex(q.GetShapeIndex());
    return p;
}

void NTwoPhaseSpiralToolPath::SpiralPhaseOne(int task)
{
    const int j = task - mRunOnTasks;
    // With 4 tasks t runs 1, 0.75, 0.5, 0.25. The full revolution that follows supplies the 0, so
    // no point is doubled at the join.
    const double t = mPhaseOneTasks > 0 ? 1.0 - static_cast<double>(j) / mPhaseOneTasks : 0.0;
    const NPoint5D p = OutermostTransitionPoint(TransitionPointAtCurrent());
    NPoint5D out;
    OffsetPoint(StartShape(), p, t, out);
    out.SetFeedRate(mParameters->GetPhaseOneSpeed() * GetSpeedRatioForCurrentPoint(p.GetBaseAngle()));
    mListOfPoints->AddPoint(&out);
}

void NTwoPhaseSpiralToolPath::FullRevolutionBeforeSkim(int)
{
    const NPoint5D p = OutermostTransitionPoint(TransitionPointAtCurrent());
    NPoint5D out;
    OffsetPoint(StartShape(), p, 0.0, out);
    out.SetFeedRate(mParameters->GetPhaseOneSpeed() * GetSpeedRatioForCurrentPoint(p.GetBaseAngle()));
    mListOfPoints->AddPoint(&out);
}

void NTwoPhaseSpiralToolPath::SpiralPhaseTwo(int task)
{
    NPoint5D out;
    if (mParameters->GetPhaseType() == NSpiralParameters::SHELVING) {
        // A shelf takes its skim in height: the points stay on the transition
        // path and are marked for the Z buffer of the shelf entry and exit.
        OffsetPoint(StartShape(), TransitionPointAtCurrent(), 0.0, out);
        out.SetPhaseTwoPoint(true);
        out.SetFeedRate(mParameters->GetPhaseOneSpeed());
    } else {
        const int j = task - mRunOnTasks - mPhaseOneTasks - mFullRevolutionTasks;
        // The outer outline is now the transition path, so t 1 joins on to the full revolution.
        // SpiralIn sends all later tasks here, and the clamp keeps a task beyond the planned count
        // on the final path.
        double t = mPhaseTwoTasks > 0 ? 1.0 - static_cast<double>(j) / mPhaseTwoTasks : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        const NPoint5D& current = CurrentPoint();
        OffsetPoint(mTransitionPath, current, t, out);
        out.SetFeedRate(mParameters->GetPhaseTwoSpeed() * GetSpeedRatioForCurrentPoint(current.GetBaseAngle()));
    }
    mListOfPoints->AddPoint(&out);
}

void NTwoPhaseSpiralToolPath::FinalShape(int)
{
    NPoint5D out;
    OffsetPoint(StartShape(), CurrentPoint(), 0.0, out);
    if (mParameters->GetPhaseType() == NSpiralParameters::SHELVING)
        out.SetPhaseTwoPoint(true);
    out.SetFeedRate(mParameters->GetPhaseTwoSpeed());
    mListOfPoints->AddPoint(&out);
}

// The points come in by value, so out may be the same object as a or b. With a at X 40, b at X 38
// and t 0.25, X becomes 38.5, and the base shifts by the same 0.5.
void NTwoPhaseSpiralToolPath::SecondPhaseOffsetPoint(NPoint5D a, NPoint5D b, double t, NPoint5D& out)
{
    out = b;
    out.SetFinalXY(b.GetBaseX(), b.GetBaseY());
    const double dx = (a.GetX() - b.GetX()) * t;
    const double dy = (a.GetY() - b.GetY()) * t;
    out.SetBaseXY(b.GetBaseX() + dx, b.GetBaseY() + dy);
    out.SetXY(b.GetX() + dx, b.GetY() + dy);
}
