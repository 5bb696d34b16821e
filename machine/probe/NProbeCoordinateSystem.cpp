/*
 * Converts between a lens point and one tip's axis positions, reading the tip's offsets afresh on
 * each call, so an edited setting acts from the next point on. ConvertX also keeps the radius
 * clear of the chuck and the clamp. ConvertC and ExtractC need the spindle's C offset connected
 * first, and ExtractC takes its radius from ExtractX.
 */
#include "machine/probe/NProbeCoordinateSystem.h"

#include "machine/core/NMachineMath.h"
#include "machine/probe/NProbeTexts.h"
#include "nutils/param/NAngleParam.h"
#include "nutils/text/NWException.h"
#include "tooling/NChuckStore.h"

#include <algorithm>
#include <cmath>

namespace {

using NMachineMath::kRadToDeg;

} // namespace

NProbeCoordinateSystem::NProbeCoordinateSystem(const std::string& tipName)
{
    // A name holding both words counts as lower; with neither, the Z offset starts at 10.
    const bool lower = tipName.find("Lower") != std::string::npos;
    const bool upper = !lower && tipName.find("Upper") != std::string::npos;
    mXOffset.Init(52.5, -100.0, 100.0, "XOffset");
    mXOffsetRefinement.Init(0.0, -10.0, 10.0, lower || upper ? "XOffsetRefinement" : "");
    mYOffset.Init(2.0, -100.0, 100.0, "YOffset");
    mZOffset.Init(lower ? -15.0 : upper ? 32.0 : 10.0, -150.0, 150.0, "ZOffset");
    mDeadband.Init(0.0, -3.0, 3.0, "Deadband");

    NUtils::NParamGroup* settings = GetSettings();
    settings->Rename(tipName);
    settings->Add(mXOffset);
    settings->Add(mXOffsetRefinement);
    settings->Add(mYOffset);
    settings->Add(mZOffset);
    settings->Add(mDeadband);
}

double NProbeCoordinateSystem::COffsetDegrees() const
{
    // Loaded once, so the null test and the use see the same pointer even if another thread
    // reconnects it.
    const NUtils::NAngleParam* offset = mCOffset.load();
    if (!offset)
        throw NUtils::NWException(NUtils::NWStringID(NProbeTip_Language().GetClassID(), "ERR_NO_C_OFFSET"));
    return offset->GetDegrees();
}

double NProbeCoordinateSystem::ConvertX(double x, double, double, double, double c, double, double) const
{
    const double y = mYOffset.GetValue();
    // The tip must stay clear of the chuck and the clamp under the lens.
    const NAngle angle(c, NAngle::DEGREES);
    double minimum = kRadiusWithoutChuck;
    if (const NChuck* chuck = GetCurrentChuck())
        minimum = chuck->GetRadiusAtAngle(angle);
    if (const NTopSideClamp* clamp = GetCurrentClamp())
        minimum = std::max(minimum, clamp->GetRadiusAtAngle(angle));
    // A radius inside the tip's offset cannot be reached (and would give no root).
    if (std::fabs(y) > minimum)
        minimum = std::fabs(y);
    if (minimum > x)
        x = minimum;
    // Radius 5 with Y 2 and neither chuck nor clamp is first raised to 10.5; the root then gives
    // 10.31, and an X offset of 52.5 puts the axis at 42.19.
    if (y != 0.0)
        x = std::sqrt(x * x - y * y);
    return mXOffset.GetValue() - x;
}

double NProbeCoordinateSystem::ConvertZ(double, double, double z, double, double, double, double) const
{
    return mZOffset.GetValue() - z;
}

double NProbeCoordinateSystem::ConvertC(double x, double, double, double, double c) const
{
    const double y = mYOffset.GetValue();
    // Raised to |y| below, because asin has no value for a ratio beyond 1; at that limit the turn
    // is 90 degrees either way.
    double r = x;
    if (std::fabs(y) > r)
        r = std::fabs(y);
    // Y 2 at radius 50 turns the angle by asin(0.04), about 2.29 degrees. The test of r keeps the
    // division away from zero.
    const double turn = y != 0.0 && r != 0.0 ? std::asin(y / r) * kRadToDeg : 0.0;
    return c - turn - COffsetDegrees();
}

double NProbeCoordinateSystem::ExtractX(double x, double, double, double, double, double, double) const
{
    const double u = mXOffset.GetValue() - mXOffsetRefinement.GetValue() - x;
    const double y = mYOffset.GetValue();
    if (y == 0.0)
        return u;
    // The root is at least |y|, which keeps the asin in ExtractC within its range.
    return std::sqrt(u * u + y * y);
}

double NProbeCoordinateSystem::ExtractZ(double, double, double z, double, double, double, double) const
{
    return mZOffset.GetValue() - z;
}

double NProbeCoordinateSystem::ExtractC(double x, double y, double z, double b, double c, double, double) const
{
    const double radius = ExtractX(x, y, z, b, c, 0.0, 0.0);
    const double offset = mYOffset.GetValue();
    const double turn = offset != 0.0 && radius != 0.0 ? std::asin(offset / radius) * kRadToDeg : 0.0;
    return COffsetDegrees() + turn + c;
}
