/*
 * Builds a continuous shelving spiral in two phases around a transition path, which is the final
 * path pushed out by the buffer. PreExecute makes that path before handing over to the base class,
 * because the revolution count and the spiral sections are all taken from it. SpiralIn then adds
 * the phase-one spiral, one revolution along the transition path and the phase-two section, and
 * FinalShape follows the final path for one revolution. The sections place their points at the
 * shared mAngle and do not reset it, so each carries on where the one before stopped.
 */
#include "toolpath/spiral/NTwoPhaseShelvingSpiral.h"

#include "edgeprofile/NLensProfile.h"
#include "nutils/file/NFileWriter.h"
#include "toolpath/spiral/NSpiralFeeds.h"
#include "toolpath/step/NSpiralParameters.h"

#include <cmath>
#include <cstdio>

namespace {
using NSpiralFeeds::Positive;
using NSpiralFeeds::PhaseFeed;
} // namespace

NTwoPhaseShelvingSpiral::NTwoPhaseShelvingSpiral(NPoint5DTaskProcessor* startStep,
                                                 NPoint5DTaskProcessor* finalStep, NSpiralParameters* parameters)
    : NShelvingSpiral(startStep, finalStep, parameters)
{
}

NTwoPhaseShelvingSpiral::~NTwoPhaseShelvingSpiral() = default;

void NTwoPhaseShelvingSpiral::PreExecute()
{
    // Comes first because building the transition path already reads the parameters.
    CheckParameters();
    FindTransitionToolPath();
    // Look-ups on this path may use buckets from here on, so it must not change until the run
    // ends.
    SetRunList(&mTransitionPath);
    NShelvingSpiral::PreExecute();
}

void NTwoPhaseShelvingSpiral::ExecuteTask(unsigned long task)
{
    NShelvingSpiral::ExecuteTask(task);
}

void NTwoPhaseShelvingSpiral::FindTransitionToolPath()
{
    mTransitionPath = FinalPath();
    const double buffer = mParameters->GetFinalShapeBuffer();
    for (NPoint5D& p : mTransitionPath)
        p.SetRadius(p.GetRadius() + buffer);
    ExportShape(mTransitionPath, "C:\\Temp\\Transition.csv");
}

// The export is a by-product: when the file cannot be opened the method returns quietly and
// planning goes on. snprintf cuts an overlong line to the buffer instead of writing past it.
void NTwoPhaseShelvingSpiral::ExportShape(std::vector<NPoint5D> points, const std::string& fileName)
{
    NFileWriter writer(fileName, NFileWriter::MODE_WRITE | NFileWriter::MODE_TEXT);
    writer.Open();
    if (!writer.IsOpen())
        return;
    char line[160];
    for (const NPoint5D& p : points) {
        std::snprintf(line, sizeof line, "%f,%f,%f,%f,\n", p.GetX(), p.GetY(), p.GetRadius(),
                      p.GetAngle().GetRadians());
        writer.Write(std::string(line));
    }
    writer.Close();
}

void NTwoPhaseShelvingSpiral::DetermineSpiralRevolutions()
{
    // The single revolution on the transition path between the two phases; it is part of the total
    // below.
    mFullRevolutions = 1.0;
    const double feed = mParameters->GetFeed();
    const double f1 = PhaseFeed(mParameters->GetPhaseOneFeed(), feed);
    const double f2 = PhaseFeed(mParameters->GetPhaseTwoFeed(), feed);
    // Both feeds are divisors further down, so they are checked before any work is done.
    if (!Positive(f1) || !Positive(f2))
        Fail("ERR_SPIRAL_FEED");
    NEdgeProfile::NLensProfile* profile = mParameters->GetLensProfile();
    double maxRemoval = 0.0;
    double tilt = 0.0;
    double height = 0.0;
    for (const NPoint5D& q : mTransitionPath) {
        const double start = Interpolate(StartShape(), q.GetAngle());
        // NOT_FOUND is a huge number and would otherwise become the largest removal.
        if (start == NOT_FOUND)
            continue;
        const double removal = start - q.GetRadius();
        if (removal <= maxRemoval)
            continue;
        // Tilt and height follow the point with the largest removal. Points where the start
        // outline lies inside the transition path never get here, as maxRemoval starts at 0.
        maxRemoval = removal;
        tilt = q.GetTilt().GetRadians();
        // Without a lens profile the height stays 0, so no tilt allowance is made.
        if (profile != nullptr)
            height = profile->GetBack(q.GetBaseRadius(), q.GetAngle()) -
                     profile->GetRefPoint(8, q.GetBaseRadius(), q.GetAngle()).Z.GetValue();
    }
    // The tilt adds tan(tilt) * height to the depth. At 2 mm height and a tangent of 0.1, a
    // removal of 3.8 mm becomes 4 mm.
    const double real = std::tan(tilt) * height + maxRemoval;
    const double box = real - maxRemoval;
    if (box > 0.025) {
        mTiltBox = box;
        NLog::Log(&mTwoPhaseLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2,
                  "Adjusting Start Shapes because of tilt by a box of %f mm", box);
        // Has to happen before the spiral is built, since SpiralPhaseOne measures its offsets out
        // to the start shape.
        EnlargeStartShape(box);
    }
    const double buffer = mParameters->GetFinalShapeBuffer();
    // The removal is measured from the transition path, which already lies
    // the buffer outside the final outline: the buffer is not taken off again.
    mPhaseOneRevolutions = real / f1;
    // Revolutions stay fractional and are not rounded up. With 4 mm at a feed of 2 mm and a 0.5 mm
    // buffer at 0.25 mm, the phases take 2 revolutions each, and the total is 5 with the full one
    // between them.
    mPhaseTwoRevolutions = buffer / f2;
    const double limit = static_cast<double>(MAX_POINTS) / PointsPerRevolution();
    // Written as a negated comparison so that NaN, which fails every comparison, is refused as
    // well.
    if (!(std::fabs(mPhaseOneRevolutions) <= limit) || !(std::fabs(mPhaseTwoRevolutions) <= limit))
        Fail("ERR_SPIRAL_TOO_LONG");
    mSpiralRevolutions = mPhaseTwoRevolutions + mPhaseOneRevolutions + mFullRevolutions;
}

void NTwoPhaseShelvingSpiral::SpiralIn()
{
    SpiralPhaseOne();
    FullRevolutionBeforeSkim();
    SpiralPhaseTwo();
}

void NTwoPhaseShelvingSpiral::SpiralPhaseOne()
{
    const int n = SectionPoints(mPhaseOneRevolutions);
    Sample sample;
    for (int k = 0; k < n; ++k) {
        // Falls from 1 on the start outline to 1/n, not to 0: with n = 4 it is 1, 0.75, 0.5, 0.25.
        // The full revolution that follows supplies the points at 0.
        const double t = 1.0 - static_cast<double>(k) / n;
        SampleAt(mTransitionPath, sample);
        NPoint5D p;
        p.SetRA(sample.radius, NAngle(mAngle, NAngle::RADIANS));
        p.SetBaseRA(sample.baseRadius, NAngle(sample.baseAngle, NAngle::RADIANS));
        NPoint5D out;
        OffsetPoint(StartShape(), p, t, out);
        out.SetZ(0.0);
        out.SetFeedRate(mParameters->GetPhaseOneSpeed());
        Append(out);
    }
}

void NTwoPhaseShelvingSpiral::FullRevolutionBeforeSkim()
{
    const int n = PointsPerRevolution();
    Sample sample;
    for (int k = 0; k < n; ++k) {
        // Start from the previous sample, because InterpolateMaxR leaves both values untouched
        // when no segment holds the angle.
        double baseRadius = sample.baseRadius;
        double baseAngle = sample.baseAngle;
        const double radius = InterpolateMaxR(mTransitionPath, mAngle, baseRadius, baseAngle);
        // No transition segment at this angle: keep the last point's values
        // rather than sending the tool to the lens centre.
        if (radius > 0.0) {
            sample.radius = radius;
            sample.baseAngle = baseAngle;
            // The base radius is read again at the base angle, which can differ from the tool
            // angle. If no base segment holds it, the value from InterpolateMaxR stands.
            const double base = InterpolateBase(mTransitionPath, NAngle(baseAngle, NAngle::RADIANS));
            sample.baseRadius = base == NOT_FOUND ? baseRadius : base;
        }
        NPoint5D p;
        p.SetRA(sample.radius, NAngle(mAngle, NAngle::RADIANS));
        p.SetBaseRA(sample.baseRadius, NAngle(sample.baseAngle, NAngle::RADIANS));
        NPoint5D out;
        // Fraction 0 keeps the whole revolution on the transition path, which evens out the depth
        // that the spiral left uneven around the lens.
        OffsetPoint(StartShape(), p, 0.0, out);
        out.SetFeedRate(mParameters->GetPhaseOneSpeed());
        Append(out);
    }
}

void NTwoPhaseShelvingSpiral::SpiralPhaseTwo()
{
    const int n = SectionPoints(mPhaseTwoRevolutions);
    Sample sample;
    for (int k = 0; k < n; ++k) {
        SampleAt(mTransitionPath, sample);
        NPoint5D p;
        p.SetRA(sample.radius, NAngle(mAngle, NAngle::RADIANS));
        p.SetBaseRA(sample.baseRadius, NAngle(sample.baseAngle, NAngle::RADIANS));
        NPoint5D out;
        OffsetPoint(StartShape(), p, 0.0, out);
        out.SetZ(0.0);
        out.SetPhaseTwoPoint(true);
        out.SetFeedRate(mParameters->GetPhaseTwoSpeed());
        Append(out);
    }
}

void NTwoPhaseShelvingSpiral::FinalShape()
{
    const int n = PointsPerRevolution();
    Sample sample;
    for (int k = 0; k < n; ++k) {
        SampleAt(FinalPath(), sample);
        const NAngle beta(sample.baseAngle, NAngle::RADIANS);
        NPoint5D p;
        p.SetRA(sample.radius, NAngle(mAngle, NAngle::RADIANS));
        p.SetBaseRA(sample.baseRadius, beta);
        // The point lies on the final path itself, so its base position and its final position are
        // the same.
        p.SetFinalRA(sample.baseRadius, beta);
        p.SetPhaseTwoPoint(true);
        p.SetFeedRate(mParameters->GetPhaseTwoSpeed());
        Append(p);
    }
}

// An outline can pass one angle more than once, and the outermost crossing counts: radii of 30 and
// 32 give 32 in either order. Returns 0 when no segment holds the angle, and then leaves
// baseRadius and baseAngle as the caller set them.
double NTwoPhaseShelvingSpiral::InterpolateMaxR(const std::vector<NPoint5D>& points, double angle,
                                                double& baseRadius, double& baseAngle) const
{
    double best = 0.0;
    const size_t m = points.size();
    // Each segment that holds the angle with a larger radius takes over; the
    // walk's repeat of segment 0 at its end never does.
    const auto visit = [&](size_t s) {
        // The modulo closes the outline: the segment from the last point leads back to point 0.
        const NPoint5D& p = points[s % m];
        const NPoint5D& q = points[(s + 1) % m];
        const double a = p.GetAngle().GetRadians();
        const double b = q.GetAngle().GetRadians();
        double r = 0.0;
        if (!InterpolateEx(angle, r, a, b, p.GetRadius(), q.GetRadius()) || r <= best)
            return;
        best = r;
        const double pa = p.GetBaseAngle().GetRadians();
        const double qa = q.GetBaseAngle().GetRadians();
        double along = 0.0;
        // Interpolates the turn from pa, not the two angles themselves. Between 6.2 and 0.1
        // radians a plain mean would be 3.15, on the opposite side of the lens.
        InterpolateEx(angle, along, a, b, 0.0, NAngle::AngleDelta(pa, qa));
        baseAngle = pa + along;
        InterpolateEx(baseAngle, baseRadius, pa, qa, p.GetBaseRadius(), q.GetBaseRadius());
    };
    // With buckets only the segments near the angle are tried, otherwise all of them. Both ways go
    // through visit, so the same rule picks the radius. The test of m keeps an empty list away
    // from the modulo.
    if (const NSpiralAngleIndex* index = m > 0 ? AngleIndexFor(points, false) : nullptr) {
        for (uint32_t s : index->Candidates(angle))
            visit(s);
        return best;
    }
    for (size_t s = 0; m > 0 && s <= m; ++s)
        visit(s);
    return best;
}
