/*
 * Builds a tool path that spirals from a start outline down to a final path, both read as
 * transformed points of two earlier steps. PreExecute has to run first: it checks the settings,
 * fixes the first angle and, where needed, works out the number of revolutions. ExecuteTask then
 * appends run-on, spiral, one full turn and lift-off in a single call. The sections share mAngle,
 * which moves on by one step per appended point, so each section begins where the last one
 * stopped. PostExecute publishes the points and ends the use of the angle index.
 */
#include "toolpath/spiral/NShelvingSpiral.h"

#include "edgeprofile/NLensProfile.h"
#include "nutils/geometry/NInterpolate.h"
#include "nutils/text/NWException.h"
#include "toolpath/point/NCsvRow.h"
#include "toolpath/point/NPathMath.h"
#include "toolpath/spiral/NSpiralToolPath.h"
#include "toolpath/step/NSpiralParameters.h"

#include <cmath>

namespace {
using NPathMath::kPi;
}

NShelvingSpiral::NShelvingSpiral(NPoint5DTaskProcessor* startStep, NPoint5DTaskProcessor* finalStep,
                                 NSpiralParameters* parameters)
    : NPoint5DTaskProcessor(parameters), mStartStep(startStep), mFinalStep(finalStep)
{
    Initialize();
    SetExportData(true);
    // A negative box means that the start outline has not been enlarged; RunOn adds the box only
    // when it is above zero.
    mTiltBox = -1.0;
}

NShelvingSpiral::~NShelvingSpiral() = default;

void NShelvingSpiral::Initialize()
{
    // A negative count is the mark for "not given" and makes PreExecute calculate the revolutions
    // from the removal and the feed.
    mSpiralRevolutions = mParameters ? mParameters->GetSpiralRevolutions() : -1.0;
    mUsePreviousAngle = false;
    mMinRemoval = 0.0;
    mAbsoluteStartAngle = 0.0;
    mAngleStep = kPi / 180.0;
    mNumberOfTasks = 1;
}

// Takes radians but stores degrees, because PreExecute converts the member back to radians. The
// value survives PreExecute only while mUsePreviousAngle is set; otherwise it is replaced by the
// angle derived from the settings.
void NShelvingSpiral::SetAbsoluteStartAngle(double radians)
{
    mAbsoluteStartAngle = radians * 180.0 / kPi;
}

void NShelvingSpiral::Fail(const std::string& key) const
{
    // The shelving spiral refuses the same inputs as the edge spirals.
    throw NUtils::NWException(NUtils::NWStringID(NSpiralToolPath_Language().GetClassID(), key.c_str()));
}

// Reads the transformed points, so a change to the raw points of the start step shows up here only
// after they have been copied over.
const std::vector<NPoint5D>& NShelvingSpiral::StartShape() const
{
    return mStartStep->GetListOfPoints()->GetTransformedPoints();
}

const std::vector<NPoint5D>& NShelvingSpiral::FinalPath() const
{
    return mFinalStep->GetListOfPoints()->GetTransformedPoints();
}

int NShelvingSpiral::PointsPerRevolution() const
{
    // Rounded rather than truncated, so that a quotient a hair below 360 still gives 360 points
    // for the one-degree step.
    return static_cast<int>(std::lround(2.0 * kPi / mAngleStep));
}

// The sign is dropped, so -30 gives 30. The callers use the result as a number of points, which
// spans the wanted angle because mAngleStep is one degree.
int NShelvingSpiral::WholeDegrees(double degrees)
{
    // Angles of the settings come back from radians a hair below a whole
    // degree (30 as 29.999999999999996); that hair is not a degree less.
    return static_cast<int>(std::trunc(std::fabs(degrees) + 1e-9));
}

// Turns revolutions into whole points: 2.5 revolutions give 900, while 0.001 gives 0.36 and so
// none. Negative counts also give 0, and the loop of the caller is then skipped along with its
// division by the count.
int NShelvingSpiral::SectionPoints(double revolutions) const
{
    const double n = std::trunc(PointsPerRevolution() * revolutions);
    return n > 0.0 ? static_cast<int>(n) : 0;
}

void NShelvingSpiral::CheckParameters() const
{
    const double values[] = {mParameters->GetStartDistance(), mParameters->GetStartAngle(),
                             mParameters->GetEntryAngle(), mParameters->GetEndDistance(),
                             mParameters->GetEndAngle()};
    for (double value : values)
        if (!std::isfinite(value))
            Fail("ERR_SPIRAL_SETTING");
    // An outline needs two points to form a segment; with fewer the angle look-ups have nothing to
    // interpolate between.
    if (FinalPath().size() < 2 || StartShape().size() < 2)
        Fail("ERR_SPIRAL_PATH_TOO_SHORT");
}

// ---- Plan

void NShelvingSpiral::PreExecute()
{
    // The index of an earlier run may describe other points, so it goes before look-ups are
    // enabled. They must be live before the revolutions are determined, as that already searches
    // the start outline.
    mBuckets.Drop();
    mLookupsLive = true;
    CheckParameters();
    if (!mUsePreviousAngle) {
        const double entry = mParameters->GetEntryAngle();
        const double start = mParameters->GetStartAngle();
        // Backs off from the entry angle by the start angle, in degrees, and keeps the result from
        // going negative when the entry is the smaller one: entry 90 and start 30 give 60, entry
        // 10 and start 30 give 340.
        mAbsoluteStartAngle = entry < start ? entry + 360.0 - start : entry - start;
    }
    mAngle = kPi * mAbsoluteStartAngle / 180.0;
    if (mSpiralRevolutions < 0.0)
        DetermineSpiralRevolutions();
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Spiral Revolutions: %f", mSpiralRevolutions);
    // Refuse a path the planner cannot cut in any sensible time before the
    // task allocates for it.
    const double points = std::fabs(mSpiralRevolutions) * PointsPerRevolution() +
                          std::fabs(mParameters->GetStartAngle()) + std::fabs(mParameters->GetEndAngle()) +
                          4.0 * PointsPerRevolution();
    // Has to come before the size test: a NaN compares false with any limit and would pass it.
    if (!std::isfinite(mSpiralRevolutions))
        Fail("ERR_SPIRAL_REVOLUTIONS");
    if (points > static_cast<double>(MAX_POINTS))
        Fail("ERR_SPIRAL_TOO_LONG");
}

// Changes the start step's own points, not a copy. The transformed points must be refreshed
// because StartShape reads those, and the index is dropped because it was built for the old ones.
void NShelvingSpiral::EnlargeStartShape(double box)
{
    NListOfPoint5D* start = mStartStep->GetListOfPoints();
    for (NPoint5D& p : start->GetPoints())
        p.SetRadius(p.GetRadius() + box);
    start->CopyPointsToTransformed();
    mBuckets.Drop();
}

// Finds the point of the final path with the largest removal and adds the extra caused by the tilt
// there. With a removal of 3.0, a tilt of 45 degrees and a height of 0.5, the real removal is 3.5;
// a feed of 0.5 then gives 7 revolutions and the start outline grows by 0.5. Once the stored count
// is zero or more, a later PreExecute skips this, and with it a second enlargement.
void NShelvingSpiral::DetermineSpiralRevolutions()
{
    const double feed = mParameters->GetFeed();
    if (!std::isfinite(feed) || feed <= 0.0)
        Fail("ERR_SPIRAL_FEED");
    NEdgeProfile::NLensProfile* profile = mParameters->GetLensProfile();
    double maxRemoval = 0.0;
    double tilt = 0.0;
    double height = 0.0;
    for (const NPoint5D& p : FinalPath()) {
        const double start = InterpolateBase(StartShape(), p.GetAngle());
        if (start == NOT_FOUND)
            continue;
        const double removal = start - p.GetBaseRadius();
        // Only a removal above both the largest so far and the minimum counts. If none does,
        // removal, tilt and height stay 0 and the result is zero revolutions.
        if (removal <= maxRemoval || removal <= mMinRemoval)
            continue;
        maxRemoval = removal;
        // Tilt and height are taken from the same point as the removal, so the three values belong
        // together.
        tilt = p.GetTilt().GetRadians();
        if (profile != nullptr)
            height = profile->GetBack(p.GetBaseRadius(), p.GetAngle()) -
                     profile->GetRefPoint(8, p.GetBaseRadius(), p.GetAngle()).Z.GetValue();
    }
    const double real = std::tan(tilt) * height + maxRemoval;
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2,
              "Spiral Revs Max Lens Removal %f Feed %f with tilt of %f causes real max of %f", maxRemoval, feed, tilt,
              real);
    const double box = real - maxRemoval;
    // A smaller box leaves the outline as it is, yet its share still counts in the revolutions
    // below.
    if (box > 0.025) {
        mTiltBox = box;
        NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2,
                  "Adjusting Start Shapes because of tilt by a box of %f mm", box);
        EnlargeStartShape(box);
    }
    mSpiralRevolutions = real / feed;
}

// ---- The task

void NShelvingSpiral::ExecuteTask(unsigned long)
{
    if (mParameters->GetStartAngle() != 0.0 || mParameters->GetStartDistance() != 0.0)
        RunOn();
    SpiralIn();
    FinalShape();
    if (mParameters->GetEndAngle() != 0.0 || mParameters->GetEndDistance() != 0.0)
        LiftOff();
}

// Advances the shared angle after storing the point, so a caller must have finished all look-ups
// for the current angle before it calls this.
void NShelvingSpiral::Append(NPoint5D& point)
{
    mListOfPoints->AddPoint(&point);
    IncrementAngle();
}

// If no segment holds the current angle, the sample keeps its former values and the path carries
// on with those of the previous point. The base values go in as a starting point because
// Interpolate may leave the base radius untouched.
void NShelvingSpiral::SampleAt(const std::vector<NPoint5D>& points, Sample& sample) const
{
    double baseRadius = sample.baseRadius;
    double baseAngle = sample.baseAngle;
    const double radius = Interpolate(points, NAngle(mAngle, NAngle::RADIANS), &baseRadius, &baseAngle);
    if (radius == NOT_FOUND)
        return;
    sample.radius = radius;
    sample.baseRadius = baseRadius;
    sample.baseAngle = baseAngle;
}

void NShelvingSpiral::RunOn()
{
    const int n = WholeDegrees(mParameters->GetStartAngle());
    const double distance = mParameters->GetStartDistance();
    Sample finalSample;
    Sample startSample;
    for (int k = 0; k < n; ++k) {
        // Falls from the full distance to one step above zero: a distance of 2 over 4 points gives
        // 2, 1.5, 1 and 0.5. The first spiral point, on the start outline itself, completes the
        // approach. A distance without a start angle adds no points.
        const double d = distance * (1.0 - static_cast<double>(k) / n);
        SampleAt(FinalPath(), finalSample);
        SampleAt(StartShape(), startSample);
        double base = startSample.baseRadius + d;
        // The start outline's tool radius already carries the tilt box, its
        // base radius does not.
        if (mTiltBox > 0.0)
            base += mTiltBox;
        const NAngle angle(mAngle, NAngle::RADIANS);
        NPoint5D out;
        out.SetRA(startSample.radius + d, angle);
        out.SetBaseRA(base, NAngle(startSample.baseAngle, NAngle::RADIANS));
        out.SetFinalRA(finalSample.baseRadius, angle);
        out.SetFeedRate(mParameters->GetStartSpeed());
        Append(out);
    }
}

void NShelvingSpiral::SpiralIn()
{
    const int n = SectionPoints(mSpiralRevolutions);
    Sample sample;
    for (int k = 0; k < n; ++k) {
        // Runs from 1, on the start outline, to 1/n, just short of the final path; FinalShape
        // supplies the points at 0.
        const double t = 1.0 - static_cast<double>(k) / n;
        SampleAt(FinalPath(), sample);
        NPoint5D p;
        p.SetRA(sample.radius, NAngle(mAngle, NAngle::RADIANS));
        p.SetBaseRA(sample.baseRadius, NAngle(sample.baseAngle, NAngle::RADIANS));
        p.SetFinalRA(sample.baseRadius, NAngle(sample.baseAngle, NAngle::RADIANS));
        NPoint5D out;
        OffsetPoint(StartShape(), p, t, out);
        Append(out);
    }
}

// Covers one turn without repeating its first angle at the end. When lift-off follows, its first
// point has distance 0 and closes the circle.
void NShelvingSpiral::FinalShape()
{
    const int n = PointsPerRevolution();
    Sample sample;
    for (int k = 0; k < n; ++k) {
        SampleAt(FinalPath(), sample);
        NPoint5D p;
        p.SetRA(sample.radius, NAngle(mAngle, NAngle::RADIANS));
        p.SetBaseRA(sample.baseRadius, NAngle(sample.baseAngle, NAngle::RADIANS));
        p.SetFinalRA(sample.baseRadius, NAngle(sample.baseAngle, NAngle::RADIANS));
        Append(p);
    }
}

void NShelvingSpiral::LiftOff()
{
    const int n = WholeDegrees(mParameters->GetEndAngle());
    const double distance = mParameters->GetEndDistance();
    Sample sample;
    for (int k = 0; k < n; ++k) {
        // Starts at 0 and ends one step short of the full distance: a distance of 2 over 4 points
        // gives 0, 0.5, 1 and 1.5.
        const double d = std::min(distance * static_cast<double>(k) / n, distance);
        SampleAt(FinalPath(), sample);
        const NAngle beta(sample.baseAngle, NAngle::RADIANS);
        NPoint5D out;
        out.SetRA(sample.radius + d, NAngle(mAngle, NAngle::RADIANS));
        out.SetBaseRA(sample.baseRadius + d, beta);
        out.SetFinalRA(sample.baseRadius, beta);
        out.SetFeedRate(mParameters->GetEndSpeed());
        Append(out);
    }
}

// Clockwise counts the angle up. One correction by a full turn is enough since the step is far
// smaller than that: 359.5 degrees becomes 360.5 and then 0.5.
void NShelvingSpiral::IncrementAngle()
{
    if (mParameters->GetSpiralClockwise())
        mAngle += mAngleStep;
    else
        mAngle -= mAngleStep;
    if (mAngle > 2.0 * kPi)
        mAngle -= 2.0 * kPi;
    if (mAngle < 0.0)
        mAngle += 2.0 * kPi;
}

void NShelvingSpiral::PostExecute()
{
    mListOfPoints->CopyPointsToTransformed();
    // From here on the task number stands for a point, which is how AppendRow reads it.
    mNumberOfTasks = mListOfPoints->GetNbrOfTransformedPoint();
    mLookupsLive = false;
    mRunList = nullptr;
    mBuckets.Drop();
}

// Offers an index only between PreExecute and PostExecute. A null result is no error: the look-ups
// then scan the segments one after another. The base flag tells whether segments are sought by
// base angle or by tool angle.
const NSpiralAngleIndex* NShelvingSpiral::AngleIndexFor(const std::vector<NPoint5D>& points, bool base) const
{
    if (!mLookupsLive || !mUseBuckets || mStartStep == nullptr || mFinalStep == nullptr)
        return nullptr;
    return mBuckets.ForRunList(points, FinalPath(), StartShape(), mRunList, base);
}

void NShelvingSpiral::AppendRow(std::string& text, unsigned long task) const
{
    const std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    NCsvRow out(text);
    // The header belongs to task 0 and is written even if the path has no points.
    if (task == 0)
        out << "X,Y,Z,Angle,Radius,FinalX,FinalY\n";
    if (task >= points.size())
        return;
    const NPoint5D& p = points[task];
    out << p.GetX() << "," << p.GetY() << "," << p.GetZ() << "," << p.GetAngle().GetRadians() << ","
        << p.GetRadius() << "," << p.GetFinalX() << "," << p.GetFinalY();
}

// ---- Look-ups

bool NShelvingSpiral::InterpolateEx(double x, double& value, double a, double b, double valueA, double valueB)
{
    return NUtils::NInterpolate::InterpolateEx(x, value, a, b, valueA, valueB);
}

// Finds the segment whose tool angles enclose the given angle and returns the radius there, or
// NOT_FOUND. The last point is joined to the first, so the outline is closed. Base values are
// filled in only when both pointers are given, and are left alone on a miss.
double NShelvingSpiral::Interpolate(const std::vector<NPoint5D>& points, const NAngle& angle, double* baseRadius,
                                    double* baseAngle) const
{
    const size_t m = points.size();
    const double x = angle.GetRadians();
    double r = 0.0;
    // A hit also leaves the interpolated radius in r, which is the value returned at the end.
    const auto holds = [&](size_t s) {
        const NPoint5D& p = points[s % m];
        const NPoint5D& q = points[(s + 1) % m];
        return InterpolateEx(x, r, p.GetAngle().GetRadians(), q.GetAngle().GetRadians(), p.GetRadius(),
                             q.GetRadius());
    };
    long found = -1;
    if (const NSpiralAngleIndex* index = m > 0 ? AngleIndexFor(points, false) : nullptr) {
        found = FirstHit(index->Candidates(x), 0, holds);
    } else {
        for (size_t s = 0; m > 0 && s <= m && found < 0; ++s)
            if (holds(s))
                found = static_cast<long>(s % m);
    }
    if (found < 0)
        return NOT_FOUND;
    if (baseRadius != nullptr && baseAngle != nullptr) {
        const NPoint5D& p = points[static_cast<size_t>(found)];
        const NPoint5D& q = points[(static_cast<size_t>(found) + 1) % m];
        const double a = p.GetAngle().GetRadians();
        const double b = q.GetAngle().GetRadians();
        const double pa = p.GetBaseAngle().GetRadians();
        const double qa = q.GetBaseAngle().GetRadians();
        double along = 0.0;
        // The base angle advances by the same share of its own span as the tool angle. For tool
        // angles 0.10 to 0.20 and base angles 0.08 to 0.18, an angle of 0.15 gives a base angle of
        // 0.13.
        InterpolateEx(x, along, a, b, 0.0, NAngle::AngleDelta(pa, qa));
        *baseAngle = pa + along;
        // If the base angle falls outside the segment's base angles, the caller's base radius
        // stays in place.
        InterpolateEx(*baseAngle, *baseRadius, pa, qa, p.GetBaseRadius(), q.GetBaseRadius());
    }
    return r;
}

// Unlike Interpolate, this selects the segment by its base angles and returns the base radius. A
// start index lets a caller resume from an earlier hit; it is updated on a hit and unchanged on a
// miss.
double NShelvingSpiral::InterpolateBase(const std::vector<NPoint5D>& points, const NAngle& angle,
                                        unsigned* startIndex) const
{
    const size_t m = points.size();
    double result = NOT_FOUND;
    if (m == 0)
        return result;
    size_t s0 = 0;
    size_t s1 = m;
    if (startIndex != nullptr && *startIndex != NO_START_INDEX) {
        s0 = *startIndex;
        // Going on to twice the size covers the entire outline from a start inside it: with 360
        // points and a start at 350, the scan runs through 350 to 720 and wraps by the modulo.
        s1 = 2 * m;
    }
    const double x = angle.GetRadians();
    if (const NSpiralAngleIndex* index = s0 < m ? AngleIndexFor(points, true) : nullptr) {
        const long s = FirstHit(index->Candidates(x), s0, [&](size_t k) {
            const NPoint5D& p = points[k];
            const NPoint5D& q = points[(k + 1) % m];
            return InterpolateEx(x, result, p.GetBaseAngle().GetRadians(), q.GetBaseAngle().GetRadians(),
                                 p.GetBaseRadius(), q.GetBaseRadius());
        });
        if (s >= 0 && startIndex != nullptr)
            *startIndex = static_cast<unsigned>(s);
        return result;
    }
    for (size_t s = s0; s <= s1; ++s) {
        const NPoint5D& p = points[s % m];
        const NPoint5D& q = points[(s + 1) % m];
        if (InterpolateEx(x, result, p.GetBaseAngle().GetRadians(), q.GetBaseAngle().GetRadians(),
                          p.GetBaseRadius(), q.GetBaseRadius())) {
            if (startIndex != nullptr)
                *startIndex = static_cast<unsigned>(s % m);
            break;
        }
    }
    return result;
}

// Moves a point along its ray by the share t of its distance to the outline: radius 30, outline 34
// and t 0.25 give 31. A point on or outside the outline is not pulled inwards. In each case the
// final position is set to the unmoved base position.
void NShelvingSpiral::OffsetPoint(const std::vector<NPoint5D>& shape, NPoint5D p, double t, NPoint5D& out) const
{
    const double rs = Interpolate(shape, p.GetAngle());
    out = p;
    out.SetFinalXY(p.GetBaseX(), p.GetBaseY());
    // Without an outline segment on P's ray there is nothing to move towards.
    if (rs == NOT_FOUND || !(p.GetRadius() < rs))
        return;
    const double a = p.GetAngle().GetRadians();
    const double dx = t * (std::cos(a) * rs - p.GetX());
    const double dy = t * (std::sin(a) * rs - p.GetY());
    out.SetXY(p.GetX() + dx, p.GetY() + dy);
    // The base point gets the same shift as the tool point, so the offset between the two is
    // preserved.
    out.SetBaseXY(p.GetBaseX() + dx, p.GetBaseY() + dy);
}
