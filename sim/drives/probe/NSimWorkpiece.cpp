/*
 * Gives the probe model the outline and face heights of two pieces, a stepped disk and a spherical
 * blank. Blank queries reduce a place to its distance from the decentred centre, and the faces add
 * a sag to the vertex height. Make is the gate: its checks keep the sag formula valid wherever the
 * blank has material.
 */
#include "sim/drives/probe/NSimWorkpiece.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------
// Calibration disk

bool NSimCalibrationDisk::Covers(double x, double y) const { return std::hypot(x, y) <= kOuterRadius; }

double NSimCalibrationDisk::LowerFace(double x, double y) const
{
    // Exactly at kHubRadius the ring's height applies.
    return std::hypot(x, y) < kHubRadius ? kDiskLowerFace - kHubStep : kDiskLowerFace;
}

double NSimCalibrationDisk::UpperFace(double x, double y) const
{
    return std::hypot(x, y) < kHubRadius ? kDiskUpperFace + kHubStep : kDiskUpperFace;
}

// ---------------------------------------------------------------------------
// Blank

double NSimBlank::Sag(double radius, double rho)
{
    if (radius == 0.0)
        return 0.0;
    const double r = std::fabs(radius);
    // Radius 100 at rho 60 gives 100 - 80 = 20, and radius -100 gives -20. Beyond the sphere the
    // max keeps the root real and the sag stays at r.
    const double sag = r - std::sqrt(std::max(0.0, r * r - rho * rho));
    return radius > 0.0 ? sag : -sag;
}

std::optional<NSimBlank> NSimBlank::Make(const NSimBlankShape& shape)
{
    const double values[] = {shape.mDiameter,      shape.mFrontRadius,   shape.mBackRadius, shape.mCentreThickness,
                             shape.mDecentrationX, shape.mDecentrationY, shape.mFrontVertex};
    // Must precede the range checks: NaN compares false and would pass them.
    for (double value : values)
        if (!std::isfinite(value))
            return std::nullopt;
    if (shape.mDiameter < 10.0 || shape.mDiameter > 120.0)
        return std::nullopt;
    if (shape.mCentreThickness < 0.5 || shape.mCentreThickness > 30.0)
        return std::nullopt;
    if (std::hypot(shape.mDecentrationX, shape.mDecentrationY) > 20.0 || std::fabs(shape.mFrontVertex) > 100.0)
        return std::nullopt;
    const double rim = shape.mDiameter / 2.0;
    for (double radius : {shape.mFrontRadius, shape.mBackRadius})
        if (radius != 0.0 && std::fabs(radius) < rim)
            return std::nullopt;
    // Both faces are symmetric about the blank's centre, so one rim point stands for all. Diameter
    // 70, thickness 3, a plano front and back radius -50 leave 3 - 14.29 mm there: no blank.
    NSimBlank blank(shape);
    // The faces must stay apart up to the rim (the thinnest place of a
    // meniscus is its rim or its centre).
    if (blank.UpperFace(shape.mDecentrationX + rim, shape.mDecentrationY) -
            blank.LowerFace(shape.mDecentrationX + rim, shape.mDecentrationY) <=
        0.0)
        return std::nullopt;
    return blank;
}

double NSimBlank::Rho(double x, double y) const
{
    return std::hypot(x - mShape.mDecentrationX, y - mShape.mDecentrationY);
}

bool NSimBlank::Covers(double x, double y) const { return Rho(x, y) <= mShape.mDiameter / 2.0; }

double NSimBlank::LowerFace(double x, double y) const { return mShape.mFrontVertex + Sag(mShape.mFrontRadius, Rho(x, y)); }

double NSimBlank::UpperFace(double x, double y) const
{
    return mShape.mFrontVertex + mShape.mCentreThickness + Sag(mShape.mBackRadius, Rho(x, y));
}
