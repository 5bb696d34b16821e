/*
 * Converts lens coordinates into machine positions for X, Z, B and C with the Convert methods, and
 * back with the Extract methods. Both directions share the same helpers: the height offset of the
 * current tool changes radius and C angle, and the tilt turns the tool's own offsets into X and Z
 * shares. A change to one direction therefore needs its counterpart in the other.
 */
#include "machine/drill/NAuxSpindleCoordinateSystem.h"

#include "machine/core/NMachineMath.h"
#include "nutils/geometry/NAngle.h"

#include <algorithm>
#include <cmath>

namespace {

using NMachineMath::kPi;
using NMachineMath::kRadToDeg;
constexpr double kDegToRad = kPi / 180.0;
// Below this radius the lens centre is reached and the angle turns nothing.
constexpr double kCentreRadius = 0.1;

// Raises a tilt below the minimum to the minimum. Applying it twice changes nothing, so callers
// may pass on a value that is already limited.
double Tilt(double b) { return std::max(NAuxSpindleCoordinateSystem::kMinimumB, b); }

// asin within its domain: a radius inside the tool's height offset turns by
// at most a quarter turn instead of giving no number at all.
double AsinDegrees(double ratio) { return std::asin(std::clamp(ratio, -1.0, 1.0)) * kRadToDeg; }

} // namespace

NAuxSpindleCoordinateSystem::NAuxSpindleCoordinateSystem() : mBOffset(), mCOffset()
{
    mXOffset.Init(-19.25, -50.0, 50.0, "XOffset");
    mShelfYOffset.Init(0.0, -10.0, 10.0, "ShelfYOffset");
    mDrillYOffset.Init(0.0, -10.0, 10.0, "DrillYOffset");
    mMillYOffset.Init(0.0, -10.0, 10.0, "MillYOffset");
    mGrooveYOffset.Init(0.0, -10.0, 10.0, "GrooveYOffset");
    mZOffset.Init(-19.59, -150.0, 150.0, "ZOffset");
    mBOffset.InitAngle(NAngle(0.0, NAngle::DEGREES), NAngle(-360.0, NAngle::DEGREES), NAngle(360.0, NAngle::DEGREES),
                       "BOffset");
    mCOffset.InitAngle(NAngle(0.0, NAngle::DEGREES), NAngle(-360.0, NAngle::DEGREES), NAngle(360.0, NAngle::DEGREES),
                       "COffset");
    mToolHorizontalOffset.Init(0.0, 0.0, 100.0, "mToolHorizontalOffset");
    mToolVerticalOffset.Init(0.0, 0.0, 100.0, "mToolVerticalOffset");
    // Hidden from display, but still added to the settings group below and used in both rotation
    // offsets.
    mToolHorizontalOffset.SetVisible(false);
    mToolVerticalOffset.SetVisible(false);
    SetBladeRadius(0.0);

    NUtils::NParamGroup* settings = GetSettings();
    settings->Add(mXOffset);
    settings->Add(mShelfYOffset);
    settings->Add(mDrillYOffset);
    settings->Add(mMillYOffset);
    settings->Add(mGrooveYOffset);
    settings->Add(mZOffset);
    settings->Add(mBOffset);
    settings->Add(mCOffset);
    settings->Add(mToolHorizontalOffset);
    settings->Add(mToolVerticalOffset);
}

// Each tool type has its own height offset. Any other type gets 0, which leaves a positive radius
// and the C angle uncorrected.
double NAuxSpindleCoordinateSystem::GetYOffsetForTool() const
{
    switch (GetToolType()) {
    case 1:
        return mShelfYOffset.GetValue();
    case 2:
        return mDrillYOffset.GetValue();
    case 3:
        return mMillYOffset.GetValue();
    case 4:
        return mGrooveYOffset.GetValue();
    default:
        return 0.0;
    }
}

// X share of the tool's offsets after turning by b degrees. With 10 along and 2 across it gives 10
// at b = 0 and 2 at b = 90; the Z share is then 2 and -10.
double NAuxSpindleCoordinateSystem::GetXOffsetForToolRotation(double b, double, double, double h, double v) const
{
    const double along = mToolHorizontalOffset.GetValue() + h;
    const double across = mToolVerticalOffset.GetValue() + v;
    return along * std::cos(b * kDegToRad) + across * std::sin(b * kDegToRad);
}

double NAuxSpindleCoordinateSystem::GetZOffsetForToolRotation(double b, double, double, double h, double v) const
{
    const double along = mToolHorizontalOffset.GetValue() + h;
    const double across = mToolVerticalOffset.GetValue() + v;
    return -along * std::sin(b * kDegToRad) + across * std::cos(b * kDegToRad);
}

// The tool runs beside the centre line by its height offset, so the lens radius is the long side
// of a right triangle: radius 5 with offset 3 gives 4.
double NAuxSpindleCoordinateSystem::GetXAtSpindle(double x) const
{
    const double y = GetYOffsetForTool();
    // Inside the height offset (either sign) there is no root: the radius stays.
    if (std::fabs(y) >= x)
        return x;
    return std::sqrt(x * x - y * y);
}

// Reverses the triangle: 4 with offset 3 gives 5 again. The result is never negative.
double NAuxSpindleCoordinateSystem::GetXFromSpindle(double x) const
{
    const double y = GetYOffsetForTool();
    return std::sqrt(x * x + y * y);
}

// Turns C by the angle the height offset spans at this radius, which must be the lens radius and
// not the one at the spindle. Offset 1 at radius 2 spans 30 degrees, so C = 90 becomes 60.
double NAuxSpindleCoordinateSystem::GetCAtSpindle(double x, double c) const
{
    if (std::fabs(x) < kCentreRadius)
        return c;
    return c - AsinDegrees(GetYOffsetForTool() / x);
}

double NAuxSpindleCoordinateSystem::GetCFromSpindle(double x, double c) const
{
    // At the centre the angle is not turned (and there is nothing to divide by).
    if (std::fabs(x) < kCentreRadius)
        return c;
    return c + AsinDegrees(GetYOffsetForTool() / x);
}

double NAuxSpindleCoordinateSystem::GetMinXForCurrentTool(double x, double, double, double, double, double,
                                                          double) const
{
    return x;
}

// With tilt 0, no stored tool offsets and no height offset, h cancels out: x = 30 and h = 5 give 5
// - 19.25 + 30 - 5 = 10.75 with the default X offset.
double NAuxSpindleCoordinateSystem::ConvertX(double x, double y, double z, double b, double c, double h,
                                             double v) const
{
    const double tilt = Tilt(b);
    double atSpindle = GetXAtSpindle(x);
    atSpindle = std::max(atSpindle, GetMinXForCurrentTool(atSpindle, y, z, tilt, c, h, v));
    return GetXOffsetForToolRotation(tilt, atSpindle, z, h, v) + mXOffset.GetValue() + atSpindle - h;
}

double NAuxSpindleCoordinateSystem::ConvertZ(double x, double, double z, double b, double, double h, double v) const
{
    return GetZOffsetForToolRotation(Tilt(b), x, z, h, v) + mZOffset.GetValue() - z;
}

// The minimum applies before the offset is added, so a negative offset can take the result below
// it.
double NAuxSpindleCoordinateSystem::ConvertB(double, double, double, double b, double) const
{
    return mBOffset.GetDegrees() + Tilt(b);
}

double NAuxSpindleCoordinateSystem::ConvertC(double x, double, double, double, double c) const
{
    return GetCAtSpindle(x, c) - mCOffset.GetDegrees();
}

// Undoes the sum of ConvertX, then the triangle. In the example there, 5 + (10.75 + 19.25 - 5)
// gives 30 again.
double NAuxSpindleCoordinateSystem::ExtractX(double x, double, double z, double b, double, double h, double v) const
{
    const double u = h + (x - mXOffset.GetValue() - GetXOffsetForToolRotation(Tilt(b), x, z, h, v));
    return GetXFromSpindle(u);
}

double NAuxSpindleCoordinateSystem::ExtractZ(double x, double, double z, double b, double, double h, double v) const
{
    // The conversion is its own inverse.
    return GetZOffsetForToolRotation(Tilt(b), x, z, h, v) + mZOffset.GetValue() - z;
}

double NAuxSpindleCoordinateSystem::ExtractB(double, double, double, double b, double) const
{
    return Tilt(b) - mBOffset.GetDegrees();
}

// The radius has to be recovered first, because the angle to turn back depends on the lens radius
// that ConvertC used.
double NAuxSpindleCoordinateSystem::ExtractC(double x, double y, double z, double b, double c, double h,
                                             double v) const
{
    const double radius = ExtractX(x, y, z, Tilt(b), c, h, v);
    return GetCFromSpindle(radius, mCOffset.GetDegrees() + c);
}
