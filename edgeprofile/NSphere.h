#pragma once
// A spherical patch of a lens surface: fitted through three points of one
// radial section, through four points, or given by centre and radius. Every
// query works with the radius plus a radius offset (a surface grown or shrunk
// by a constant, such as the probe's tip radius).
//
// A fit that cannot describe a sphere (points on one line or one plane, a
// result that is not a number, a sphere that misses its own defining points,
// two points of one place) is reported not valid, so it never drives cutting heights.
#include "nutils/geometry/NPoint2D.h"
#include "nutils/geometry/NPoint3D.h"

namespace NEdgeProfile {

class NSphere {
public:
    NSphere(const NUtils::NPoint3D& p0, const NUtils::NPoint3D& p1, const NUtils::NPoint3D& p2);
    NSphere(const NUtils::NPoint3D& p0, const NUtils::NPoint3D& p1, const NUtils::NPoint3D& p2,
            const NUtils::NPoint3D& p3);
    NSphere(const NUtils::NPoint3D& centre, double radius);
    NSphere(const NSphere&) = default;
    NSphere& operator=(const NSphere&) = default;
    virtual ~NSphere() = default;

    // Four-point fits and given spheres; never a three-point fit.
    bool IsValid() const { return mValid; }
    // The three-point circle came out finite and passes through its points,
    // and its first two points stand at least kMinSpacing apart in radius.
    bool IsCircleFitSound() const { return mCircleSound; }
    NUtils::NPoint3D GetCenter() const { return mCenter; }
    double GetRadius() const { return mRadius + mRadiusOffset; }
    double GetQuality() const { return mQuality; }
    void SetRadiusOffset(double offset) { mRadiusOffset = offset; }
    double GetRadiusOffset() const { return mRadiusOffset; }

    double GetZ1(const NUtils::NPoint2D& p) const;
    double GetZ2(const NUtils::NPoint2D& p) const;
    // The root nearer to z = 0 (the lower one on a tie).
    double GetZ(const NUtils::NPoint2D& p) const;
    double GetZ_Normalized(const NUtils::NPoint2D& p) const;

    // The meeting of the segment a-b with the sphere nearest to a.
    bool IntersectsLine(const NUtils::NPoint3D& a, const NUtils::NPoint3D& b, NUtils::NPoint3D* out) const;

    void FindCenterAndRadius3Points();
    void FindCenterAndRadius();
    static double Determinant(const double matrix[4][4], int order);

    // Tolerance (mm) on the distance of a defining point from the fitted surface.
    static constexpr double kFitTolerance = 1e-3;
    // Two points of a three-point fit on the same side of the axis closer
    // than this in radius (mm) are one place: they give no circle.
    static constexpr double kMinSpacing = 0.5;
    // Below this |determinant| four points do not span a sphere.
    static constexpr double kMinDeterminant = 1e-5;

private:
    NUtils::NPoint3D mPoints[4];
    NUtils::NPoint3D mCenter;
    double mRadius = 0.0;
    double mRadiusOffset = 0.0;
    double mQuality = 0.0;
    bool mValid = false;
    bool mCircleSound = false;
};

} // namespace NEdgeProfile
