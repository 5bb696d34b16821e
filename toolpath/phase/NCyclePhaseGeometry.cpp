// Plane geometry of a phase's paths: angle arithmetic and the offset along
// the normals with rounded joins.

#include "toolpath/phase/NCyclePhase.h"

#include "nutils/geometry/NAngle.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr double kPi = NUtils::NAngle::PI;
constexpr double kTwoPi = NUtils::NAngle::TWO_PI;
// Joins are rounded in steps of one degree.
constexpr double kArcStep = 0.017453292519943295;
// A join is made where the directions to the neighbours open wider than 200
// degrees on an outward offset, or narrower than 160 on an inward one.
constexpr double kWideGap = 3.490658503988659;
constexpr double kNarrowGap = 2.792526803190927;

size_t Wrap(int64_t index, size_t n)
{
    const int64_t size = static_cast<int64_t>(n);
    int64_t wrapped = index % size;
    if (wrapped < 0)
        wrapped += size;
    return static_cast<size_t>(wrapped);
}

} // namespace

bool NCyclePhase::InterpolateEx(double x, double& value, double a, double b, double valueA, double valueB)
{
    const double d0 = AngleDelta(x, a);
    const double d = AngleDelta(a, b);
    const double d1 = AngleDelta(x, b);
    if (d >= d0 && d >= d1) {
        value = d < 1e-6 ? valueA : valueA + d0 * (valueB - valueA) / d;
        return true;
    }
    return false;
}

double NCyclePhase::AngleDelta(double a, double b)
{
    return NUtils::NAngle::AngleDelta(a, b);
}

double NCyclePhase::ComputeAngle(double dx, double dy)
{
    return NUtils::NAngle::ComputeAngle(dx, dy);
}

void NCyclePhase::FillCornerPoints(CornerStruct& corner, double distance) const
{
    corner.mArcBefore.clear();
    corner.mArcAfter.clear();
    const int n = static_cast<int>(std::floor(0.5 + std::fabs(corner.mSpan / kArcStep) * 0.5));
    if (n <= 0) {
        corner.mFillCount = 0;
        return;
    }
    const double step = corner.mSpan / (2.0 * n);
    corner.mFillCount = 2 * (n - 1);
    const double cx = corner.mCornerPoint.GetX();
    const double cy = corner.mCornerPoint.GetY();
    const double a0 = corner.mStartAngle;
    const double a1 = corner.mStartAngle + corner.mSpan;
    auto arcPoint = [&](double angle) {
        NPoint point;
        point.SetXY(cx + distance * std::cos(angle), cy + distance * std::sin(angle));
        point.SetBaseXY(cx, cy);
        point.SetIndex(corner.mIndex);
        point.ClearCollateralDamageCount();
        return point;
    };
    for (int k = 1; k <= n - 1; ++k) {
        corner.mArcBefore.push_back(arcPoint(a0 + k * step));
        corner.mArcAfter.push_back(arcPoint(a1 - (n - k) * step));
    }
}

void NCyclePhase::AdjustPathAlongNormal(const std::vector<NPoint>& input, std::vector<NPoint>& output,
                                        double distance, bool open)
{
    mCorners.clear();
    output.clear();
    const size_t n = input.size();
    if (n == 0)
        return;
    const int64_t first = open ? 1 : 0;
    const int64_t end = open ? static_cast<int64_t>(n) - 1 : static_cast<int64_t>(n);
    for (int64_t i = first; i < end; ++i) {
        const NPoint& p = input[Wrap(i, n)];
        const NPoint& pp = input[Wrap(i - 1, n)];
        const NPoint& pn = input[Wrap(i + 1, n)];
        const NPoint& ppp = input[Wrap(i - 2, n)];
        const NPoint& pnn = input[Wrap(i + 2, n)];

        const double aPrev = ComputeAngle(pp.GetX() - p.GetX(), pp.GetY() - p.GetY());
        const double aNext = ComputeAngle(pn.GetX() - p.GetX(), pn.GetY() - p.GetY());
        const bool ascending = aNext > aPrev;
        double gap = 0.0;
        double bisector = 0.0;
        if (ascending) {
            gap = aNext - aPrev;
            bisector = aPrev + gap / 2.0;
        } else {
            bisector = (aPrev + aNext) / 2.0 - kPi;
            gap = kTwoPi - aPrev + aNext;
        }
        const double qx = p.GetX() + distance * std::cos(bisector);
        const double qy = p.GetY() + distance * std::sin(bisector);

        const double aPrev2 = ComputeAngle(ppp.GetX() - pp.GetX(), ppp.GetY() - pp.GetY());
        const double aNext2 = ComputeAngle(pnn.GetX() - pn.GetX(), pnn.GetY() - pn.GetY());
        const double gap2 = ascending ? aNext2 - aPrev2 : kTwoPi - aPrev2 + aNext2;

        const bool corner = ((gap > kWideGap && distance > 0.0) || (gap < kNarrowGap && distance < 0.0)) &&
                            (gap2 > kWideGap || gap2 < kNarrowGap);
        if (corner) {
            CornerStruct record;
            record.mIndex = static_cast<int32_t>(i - first);
            record.mCornerPoint.SetXY(p.GetX(), p.GetY());
            record.mOffsetPoint.SetXY(qx, qy);
            record.mSpan = gap - kPi;
            record.mStartAngle = bisector - (gap - kPi) / 2.0;
            FillCornerPoints(record, distance);
            mCorners.push_back(std::move(record));
        }

        NPoint out;
        out.SetXY(qx, qy);
        out.SetBaseXY(p.GetX(), p.GetY());
        out.SetIndex(static_cast<int32_t>(i - first));
        out.ClearCollateralDamageCount();
        if (p.IsACorner())
            out.SetCorner();
        output.push_back(out);
    }
}
