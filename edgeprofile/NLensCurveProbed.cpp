/*
 * Turns probed points into spheres and answers height, curve and tilt from them. One class fits a
 * single sphere to the first three points and checks it against a fourth and later against a whole
 * pass; the other builds a ring of spheres, each covering a range of angles, and looks up the one
 * for the angle asked. A poor fit doesn't stop the calculation: the spheres stay and the getters
 * go on answering, so callers must ask IsValid before using a result. Without any sphere the
 * heights and curves are 0. The radius offset has to be set on a sphere before its radius or
 * height is read.
 */
#include "edgeprofile/NLensCurveProbed.h"
#include "edgeprofile/NProfileDetail.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace NEdgeProfile {

using NUtils::NPoint2D;
using NUtils::NPoint3D;

namespace {
using NProfileDetail::kIndex;

// Brings any finite angle into 0 up to but not including 2 pi, the range in which sector limits
// are stored and looked up. fmod keeps the sign of its argument, so -0.1 needs a full turn added
// and becomes about 6.183.
double NormalizeRadians(double a)
{
    a = std::fmod(a, NAngle::TWO_PI);
    if (a < 0.0)
        a += NAngle::TWO_PI;
    // A tiny negative angle such as -1e-17 rounds to exactly 2 pi when the turn is added; this
    // brings it back to 0.
    if (a >= NAngle::TWO_PI)
        a -= NAngle::TWO_PI;
    return a;
}

// At distance r from the axis of a sphere of radius R the surface leans by asin(r / R): 25 mm on a
// 100 mm sphere gives about 14.5 degrees. The clamp keeps a point beyond the sphere's edge at 90
// degrees, where asin would otherwise return NaN.
NAngle TiltFromCurve(double diopters, double r)
{
    const double ratio = r / NJob::NLensCurve::ComputeMaxRadius(diopters, kIndex);
    return NAngle(std::asin(std::clamp(ratio, -1.0, 1.0)), NAngle::RADIANS);
}
} // namespace

NLensCurveProbed::NLensCurveProbed(const NProbeData* data, double radiusOffset) : NLensCurve(false, "", nullptr)
{
    // Null data counts as no points and takes the same early exit, which leaves mSphere null. That
    // is why the other methods test it first.
    const unsigned n = data ? data->GetNbrPoints() : 0;
    if (n <= 2) {
        mValid = false; // too few points for a surface
        return;
    }
    const NProbePoint* p0 = data->GetPoint(0);
    const NProbePoint* p1 = data->GetPoint(1);
    const NProbePoint* p2 = data->GetPoint(2);
    std::cout << "Create LensCurveProbed from " << *p0 << " " << *p1 << " " << *p2 << " " << std::endl;
    mSphere = std::make_unique<NSphere>(p0->GetPoint3D(), p1->GetPoint3D(), p2->GetPoint3D());
    mSphere->SetRadiusOffset(radiusOffset);
    if (!mSphere->IsCircleFitSound())
        mValid = false;
    // With a fourth point a second circle is fitted through points 1 to 3. It shares two points
    // with the first, so one badly measured point shifts the two radii apart.
    if (n > 3) {
        NSphere second(p1->GetPoint3D(), p2->GetPoint3D(), data->GetPoint(3)->GetPoint3D());
        second.SetRadiusOffset(radiusOffset);
        const double r1 = mSphere->GetRadius();
        const double r2 = second.GetRadius();
        if (!second.IsCircleFitSound())
            mValid = false;
        else if (!RadiiAgree(r1, r2))
            mValid = false;
    }
}

// 530 mm is 1 D at index 1.53, from 0.53 * 1000 / 530. Flatter surfaces pass whatever the
// difference, because small height errors change a long radius greatly. Otherwise the larger
// radius is the measure: 100 and 140 mm differ by 0.286 and agree, 100 and 150 mm by 0.333 and
// don't.
bool NLensCurveProbed::RadiiAgree(double r1, double r2)
{
    return !((r1 < 530.0 || r2 < 530.0) && std::fabs(r1 - r2) / std::max(r1, r2) > 0.3);
}

void NLensCurveProbed::CheckAgainstPass(const NProbeData& pass)
{
    if (!mSphere)
        return;
    std::vector<NPoint3D> points;
    for (const NProbePoint* point : pass.GetProbePoints())
        if (point->IsValid())
            points.push_back(point->GetPoint3D());
    // Counted before the last point is dropped, so at least four remain and the first, middle and
    // last are three different entries.
    if (points.size() < 5)
        return;
    points.pop_back();
    // With nine valid points eight remain, and entries 0, 4 and 7 are used.
    NSphere spread(points.front(), points[points.size() / 2], points.back());
    // Both radii must include the same offset, or the comparison would measure the offset as well.
    spread.SetRadiusOffset(mSphere->GetRadiusOffset());
    // Steeper than about 1 D the centres must also lie on the same side of
    // the surface: a convex and a concave curve of like radius disagree.
    const double surface = points.front().GetZ();
    // The height of the first point stands for the surface. Centres at +100 and -100 around a
    // surface at 0 have equal radii but opposite sides and are refused, unless both radii reach
    // 530 mm, where noise alone can flip the side.
    const bool sameSide = (mSphere->GetCenter().GetZ() >= surface) == (spread.GetCenter().GetZ() >= surface) ||
                          (mSphere->GetRadius() >= 530.0 && spread.GetRadius() >= 530.0);
    const bool agrees =
        spread.IsCircleFitSound() && RadiiAgree(mSphere->GetRadius(), spread.GetRadius()) && sameSide;
    std::cout << "Check LensCurveProbed against its pass: " << RadiusToDiopters(mSphere->GetRadius(), kIndex)
              << " D, the pass " << RadiusToDiopters(spread.GetRadius(), kIndex) << " D"
              << (agrees ? "" : ": refused") << std::endl;
    // Only ever clears the flag: a pass that agrees can't revive a surface the constructor
    // refused.
    if (!agrees)
        mValid = false;
}

NLensCurveProbed::~NLensCurveProbed() = default;

// The unnamed last parameter has no effect; the fitted sphere answers for whichever side was
// probed.
double NLensCurveProbed::GetSag(const NAngle& angle, double radius, bool) const
{
    if (!mSphere)
        return 0.0;
    return mSphere->GetZ_Normalized(NPoint2D(radius, angle));
}

double NLensCurveProbed::GetZoffset() const
{
    if (!mSphere)
        return 0.0;
    return mSphere->GetZ(NPoint2D(0.0, 0.0));
}

// The radius has no direction, so the sign comes from the centre: below the surface height on the
// axis means a negative curve.
double NLensCurveProbed::GetBaseCurve() const
{
    if (!mSphere)
        return 0.0;
    double d = RadiusToDiopters(mSphere->GetRadius(), kIndex);
    if (mSphere->GetCenter().GetZ() - GetZoffset() < 0.0)
        d = -d;
    return d;
}

NAngle NLensCurveProbed::GetLensAngle(const NJob::NShapePoint& point) const
{
    if (!mSphere)
        return NAngle();
    return TiltFromCurve(GetBaseCurve(), point.R.GetValue());
}

// ---------------------------------------------------------------------------

NLensCurveProbedBySector::NLensCurveProbedBySector(const NProbeData& data, double radiusOffset, bool front)
    : NLensCurve(false, "", nullptr),
      mProbeData(std::make_unique<NProbeData>(data)),
      mRadiusOffset(radiusOffset),
      mLogSource(front ? "NLensFrontCurveProbedBySector" : "NLensBackCurveProbedBySector")
{
    // Ten points are the minimum: eight on the ring and the two extra ones that CreateSectors
    // needs.
    if (mProbeData->GetNbrPoints() > 9)
        CreateSectors();
}

NLensCurveProbedBySector::~NLensCurveProbedBySector() = default;

// Appends to the sectors without clearing them, and the constructor has already called it when
// there are enough points.
void NLensCurveProbedBySector::CreateSectors()
{
    const unsigned n = mProbeData->GetNbrPoints();
    if (n <= 9)
        return;
    // The last two points are not part of the ring. With ten points, m is 8 and the axis sphere
    // goes through points 8, 9 and 4.
    const unsigned m = n - 2;
    std::vector<NPoint3D> p;
    p.reserve(n);
    for (unsigned i = 0; i < n; ++i)
        p.push_back(mProbeData->GetPoint(i)->GetPoint3D());
    NSphere axis(p[n - 2], p[n - 1], p[m / 2]);
    axis.SetRadiusOffset(mRadiusOffset);
    if (!axis.IsCircleFitSound())
        mFitsSound = false;
    // Every sector sphere gets this same point on the lens axis, which ties the separate fits
    // together at the centre.
    const NPoint3D apex(0.0, 0.0, axis.GetZ(NPoint2D(0.0, 0.0)));
    // Each sector spans two neighbouring ring points and takes the one half a ring further on as
    // its third. For m = 8, i = 0 uses points 0, 1 and 4; i = 7 wraps round to 7, 0 and 3 and
    // closes the ring.
    for (unsigned i = 0; i < m; ++i) {
        unsigned j = i + 1;
        if (j >= m)
            j -= m;
        unsigned k = i + m / 2;
        if (k >= m)
            k -= m;
        AddNewSector(p[i], p[j], p[k], apex);
    }
}

void NLensCurveProbedBySector::AddNewSector(const NPoint3D& a, const NPoint3D& b, const NPoint3D& c,
                                            const NPoint3D& apex)
{
    auto sphere = std::make_shared<NSphere>(a, b, c, apex);
    sphere->SetRadiusOffset(mRadiusOffset);
    if (!sphere->IsValid())
        mFitsSound = false;
    const double aa = NormalizeRadians(a.GetAngle().GetRadians());
    const double ab = NormalizeRadians(b.GetAngle().GetRadians());
    const double lo = std::min(aa, ab);
    const double hi = std::max(aa, ab);
    const double radius = std::max(a.GetRadius(), b.GetRadius());
    // Neighbours are taken to be less than half a turn apart, so a larger gap means the sector
    // crosses angle 0. Points at 350 and 10 degrees give lo = 10 and hi = 350, and are stored as 0
    // to 10 and 350 to 360, so that the lookup needs no wrap-around.
    if (hi - lo < NAngle::PI) {
        PushSector(std::make_unique<NProbedSector>(sphere, lo, hi, radius));
    } else {
        PushSector(std::make_unique<NProbedSector>(sphere, 0.0, lo, radius));
        PushSector(std::make_unique<NProbedSector>(sphere, hi, NAngle::TWO_PI, radius));
    }
    const double r = sphere->GetRadius();
    NLog::Log(&mLogSource, NLog::LOG_TPL, 7, "Curve probed %0.3f diopters %0.3f mm offset= %0.3f mm",
              RadiusToDiopters(r, kIndex), r, sphere->GetRadiusOffset());
}

// Sectors are added only here, which keeps the height sum in step with the list. The sphere must
// be final by now, as its height is read once. A sphere split at angle 0 is pushed twice and so
// counts twice in the mean.
void NLensCurveProbedBySector::PushSector(std::unique_ptr<NProbedSector> sector)
{
    mAxisHeightSum += sector->GetSphere()->GetZ(NPoint2D(0.0, 0.0));
    mSectors.push_back(std::move(sector));
}

const NLensCurveProbedBySector::NProbedSector* NLensCurveProbedBySector::GetSector(const NAngle& angle) const
{
    const double a = NormalizeRadians(angle.GetRadians());
    for (const auto& sector : mSectors) {
        // Both limits are included so that no angle falls between two sectors; an angle on a
        // shared limit goes to the sector added first.
        if (sector->GetFrom() <= a && a <= sector->GetTo())
            return sector.get();
    }
    return nullptr;
}

double NLensCurveProbedBySector::GetSag(const NAngle& angle, double radius) const
{
    const NProbedSector* sector = GetSector(angle);
    if (!sector)
        return 0.0;
    // The height is taken relative to the mean axis height of all sectors, not to that of this
    // sphere, so that sags from different sectors share one reference.
    return sector->GetSphere()->GetZ(NPoint2D(radius, angle)) - GetZoffset();
}

double NLensCurveProbedBySector::GetZoffset() const
{
    if (mSectors.empty())
        return 0.0;
    return mAxisHeightSum / static_cast<double>(mSectors.size());
}

double NLensCurveProbedBySector::GetBaseCurve() const
{
    if (mSectors.empty())
        return 0.0;
    // The sector whose points lie farthest from the axis gives the size of the curve, and the
    // first one wins a tie. The sign is taken from the first sector.
    const NProbedSector* widest = mSectors.front().get();
    for (const auto& sector : mSectors) {
        if (sector->GetRadius() > widest->GetRadius())
            widest = sector.get();
    }
    const double sign = mSectors.front()->GetSphere()->GetCenter().GetZ() - GetZoffset() < 0.0 ? -1.0 : 1.0;
    return sign * RadiusToDiopters(widest->GetSphere()->GetRadius(), kIndex);
}

NSphere NLensCurveProbedBySector::GetAverageSphere() const
{
    if (mSectors.empty())
        return NSphere(NPoint3D(0.0, 0.0, 0.0), 0.0);
    double x = 0.0, y = 0.0, z = 0.0, r = 0.0;
    for (const auto& sector : mSectors) {
        const NPoint3D c = sector->GetSphere()->GetCenter();
        x += c.GetX();
        y += c.GetY();
        z += c.GetZ();
        r += sector->GetSphere()->GetRadius();
    }
    const double n = static_cast<double>(mSectors.size());
    return NSphere(NPoint3D(x / n, y / n, z / n), r / n);
}

double NLensCurveProbedBySector::GetLensCurveAtAxis(const NAngle& angle) const
{
    const NProbedSector* sector = GetSector(angle);
    if (!sector)
        return 0.0;
    const NSphere* sphere = sector->GetSphere();
    const double s = sphere->GetCenter().GetZ() - GetZoffset() < 0.0 ? -1.0 : 1.0;
    // The sign goes onto the radius before the conversion, so the curve comes out signed for this
    // sector alone.
    return RadiusToDiopters(s * sphere->GetRadius(), kIndex);
}

NAngle NLensCurveProbedBySector::GetLensAngle(const NJob::NShapePoint& point) const
{
    return TiltFromCurve(GetLensCurveAtAxis(NAngle(point.A.GetRadians(), NAngle::RADIANS)), point.R.GetValue());
}

bool NLensCurveProbedBySector::IntersectsLine(const NPoint3D& a, const NPoint3D& b, NPoint3D* out) const
{
    // The sector is chosen by the angle of point a alone; its sphere is used even if b lies at an
    // angle of another sector.
    const NProbedSector* sector = GetSector(a.GetAngle());
    if (!sector)
        return false;
    return sector->GetSphere()->IntersectsLine(a, b, out);
}

bool NLensCurveProbedBySector::IsValid() const
{
    // mFitsSound is cleared by a poor axis sphere as well as by any poor sector sphere, and
    // nothing sets it again.
    return GetQuality() > 1.0 && mProbeData->GetNbrPoints() > 9 && mFitsSound;
}

} // namespace NEdgeProfile
