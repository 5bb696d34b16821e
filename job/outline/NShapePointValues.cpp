#include "job/outline/NShapePointValues.h"

#include "job/outline/NShape.h"

#include <cmath>

namespace NJob {

namespace {

// A point as GetPoint builds it, before it is written: its ranges and
// defaults decide what the written values read back as.
const NShapePoint& NewPoint()
{
    static const NShapePoint point("", nullptr);
    return point;
}

// What GetValue reads after `value` was written into a new point's parameter.
double ReadBack(const NShapePointValue& fresh, double value)
{
    return fresh.GetMin() <= value && value <= fresh.GetMax() ? value : fresh.GetDefaultValue();
}

NShapePointValues ValuesOf(const NShapePoint& p)
{
    return {p.R.GetValue(), p.A.GetRadians(), p.X.GetValue(), p.Y.GetValue(), p.Z.GetValue()};
}

} // namespace

NShapePointValues ReadShapePoint(const NShape& shape, double position)
{
    const auto lock = shape.LockPoints();
    const int n = shape.GetNumPoints();
    if (n < 2 || !std::isfinite(position))
        return ValuesOf(shape.GetPoint(position, false)); // throws
    const NShapePoint& fresh = NewPoint();
    const double p = WrapShapePosition(position, n);
    const int lo = static_cast<int>(std::floor(p));
    int hi = static_cast<int>(std::ceil(p));
    if (hi >= n)
        hi = 0;
    const NShapePoint& a = shape.GetOrigPoint(lo);
    NShapePointValues v;
    if (lo == hi) {
        // The copy of a point: R keeps its validity, the others are checked
        // against the new point's ranges.
        v.r = a.R.IsValid() ? a.R.GetRawValue() : fresh.R.GetDefaultValue();
        v.a = ReadBack(fresh.A, a.A.GetAngle().GetRadians());
        v.x = ReadBack(fresh.X, a.X.GetValue());
        v.y = ReadBack(fresh.Y, a.Y.GetValue());
        v.z = ReadBack(fresh.Z, a.Z.GetValue());
        return v;
    }
    const NShapePoint& b = shape.GetOrigPoint(hi);
    const double f = p - lo;
    const double x = a.X.GetValue() + (b.X.GetValue() - a.X.GetValue()) * f;
    const double y = a.Y.GetValue() + (b.Y.GetValue() - a.Y.GetValue()) * f;
    const double z = a.Z.GetValue() + (b.Z.GetValue() - a.Z.GetValue()) * f;
    // The point's R and A follow from the last write of Y, which moves them
    // only when it changes Y from its start value 0 by more than the
    // parameters' notice threshold: otherwise they are read from a point.
    if (!(std::fabs(0.0 - y) > 1e-6))
        return ValuesOf(shape.GetPoint(position, false));
    v.r = ReadBack(fresh.R, std::hypot(x, y));
    v.a = ReadBack(fresh.A, NAngle(std::atan2(y, x), NAngle::RADIANS).GetRadians());
    v.x = ReadBack(fresh.X, x);
    v.y = ReadBack(fresh.Y, y);
    v.z = ReadBack(fresh.Z, z);
    return v;
}

} // namespace NJob
