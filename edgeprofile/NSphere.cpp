/*
 * Fits a sphere to measured lens points and then answers height and line queries on it. The
 * three-point path works in one radial section and records its verdict in mCircleSound; the
 * four-point path solves in space and records its verdict in mValid. Both fits leave mCenter and
 * mRadius filled even when the verdict is bad, so callers must check the matching flag first.
 * Queries use GetRadius(), which adds the offset, while the fit checks use the bare mRadius.
 */
#include "edgeprofile/NSphere.h"

#include <algorithm>
#include <cmath>

namespace NEdgeProfile {

using NUtils::NPoint2D;
using NUtils::NPoint3D;

namespace {
void SetPolarRadius(NPoint3D& point, double radius)
{
    point.SetRAZ(radius, point.GetAngle(), point.GetZ());
}
} // namespace

NSphere::NSphere(const NPoint3D& p0, const NPoint3D& p1, const NPoint3D& p2)
{
    mPoints[0] = p0;
    mPoints[1] = p1;
    mPoints[2] = p2;
    mPoints[3] = p2;
    // A fixed mark, not a determinant. The three-point fit never touches mValid, so it stays false
    // here and only IsCircleFitSound() tells the outcome.
    mQuality = 999.0;
    mValid = false;
    // The first two points lie on the same side of the axis: closer than
    // kMinSpacing in radius they are one measured place (or too close to
    // tell a curve by), and the point moved apart below is made up. The
    // circle is drawn as before but is no fit of the points.
    const bool tooClose = !(std::fabs(mPoints[0].GetRadius() - mPoints[1].GetRadius()) >= kMinSpacing);
    // Equal radii would make s1 - s0 zero in the fit. With both at 27.98 the first point moves to
    // 26.98. The negated comparison above also counts a NaN radius as too close.
    if (tooClose)
        SetPolarRadius(mPoints[0], mPoints[1].GetRadius() - 1.0);
    if (std::fabs(mPoints[1].GetRadius() - mPoints[2].GetRadius()) < 0.5)
        SetPolarRadius(mPoints[2], mPoints[1].GetRadius() + 1.0);
    // Equal heights would make the slope ma zero, and the fit divides by ma to get zc.
    if (std::fabs(mPoints[0].GetZ() - mPoints[1].GetZ()) < 1e-6)
        mPoints[1].SetZ(mPoints[0].GetZ() + 1e-6);
    if (std::fabs(mPoints[1].GetZ() - mPoints[2].GetZ()) < 1e-6)
        mPoints[2].SetZ(mPoints[1].GetZ() - 1e-6);
    FindCenterAndRadius3Points();
    // Must follow the fit, which overwrites mCircleSound.
    if (tooClose)
        mCircleSound = false;
}

NSphere::NSphere(const NPoint3D& p0, const NPoint3D& p1, const NPoint3D& p2, const NPoint3D& p3)
{
    mPoints[0] = p0;
    mPoints[1] = p1;
    mPoints[2] = p2;
    mPoints[3] = p3;
    FindCenterAndRadius();
}

NSphere::NSphere(const NPoint3D& centre, double radius)
    : mCenter(centre), mRadius(radius), mQuality(9999.0), mValid(true), mCircleSound(true)
{
}

// Intersects the perpendicular bisectors of two chords. The third radius is negated because that
// point lies across the axis. Points (3, 1), (4, 2) and (-5, 5) give ma = 1, mb = -1/3, sc = 0, zc
// = 5 and radius 5. The centre's X is the coordinate along the section, not turned to the points'
// angle.
void NSphere::FindCenterAndRadius3Points()
{
    const double s0 = mPoints[0].GetRadius();
    const double s1 = mPoints[1].GetRadius();
    const double s2 = -mPoints[2].GetRadius();
    const double z0 = mPoints[0].GetZ();
    const double z1 = mPoints[1].GetZ();
    const double z2 = mPoints[2].GetZ();
    const double ma = (z1 - z0) / (s1 - s0);
    const double mb = (z2 - z1) / (s2 - s1);
    const double sc = (ma * mb * (z0 - z2) + mb * (s0 + s1) - ma * (s1 + s2)) / (2.0 * (mb - ma));
    const double zc = -(sc - (s0 + s1) / 2.0) / ma + (z0 + z1) / 2.0;
    mCenter = NPoint3D(sc, 0.0, zc);
    mRadius = std::sqrt((s0 - sc) * (s0 - sc) + (z0 - zc) * (z0 - zc));
    // The circle must be finite and pass through all three points: three
    // points on one line give no circle.
    mCircleSound = std::isfinite(sc) && std::isfinite(zc) && std::isfinite(mRadius) && mRadius > 0.0;
    if (mCircleSound) {
        const double s[3] = {s0, s1, s2};
        const double z[3] = {z0, z1, z2};
        for (int i = 0; i < 3; ++i) {
            const double d = std::hypot(s[i] - sc, z[i] - zc) - mRadius;
            // Written as a negated <= so that NaN fails too.
            if (!(std::fabs(d) <= kFitTolerance))
                mCircleSound = false;
        }
    }
}

void NSphere::FindCenterAndRadius()
{
    double s[4];
    for (int i = 0; i < 4; ++i) {
        const double x = mPoints[i].GetX(), y = mPoints[i].GetY(), z = mPoints[i].GetZ();
        s[i] = x * x + y * y + z * z;
    }
    // Each point gives one linear equation, s = 2xc·x + 2yc·y + 2zc·z + k, with k = radius² -
    // |centre|². Cramer's rule solves it: m1 is the system, and m2 to m4 have s in place of one
    // column. m5 yields -k, its columns being in another order, hence the minus in the radius
    // formula.
    double m1[4][4], m2[4][4], m3[4][4], m4[4][4], m5[4][4];
    for (int i = 0; i < 4; ++i) {
        const double x = mPoints[i].GetX(), y = mPoints[i].GetY(), z = mPoints[i].GetZ();
        const double r1[4] = {x, y, z, 1.0};
        const double r2[4] = {s[i], y, z, 1.0};
        const double r3[4] = {x, s[i], z, 1.0};
        const double r4[4] = {x, y, s[i], 1.0};
        const double r5[4] = {s[i], x, y, z};
        std::copy(r1, r1 + 4, m1[i]);
        std::copy(r2, r2 + 4, m2[i]);
        std::copy(r3, r3 + 4, m3[i]);
        std::copy(r4, r4 + 4, m4[i]);
        std::copy(r5, r5 + 4, m5[i]);
    }
    double d1 = Determinant(m1, 4);
    mQuality = std::fabs(d1);
    const bool degenerate = !(mQuality >= kMinDeterminant);
    // Keeps the divisions below finite. The verdict and mQuality were taken from the unclamped
    // value, so the clamp cannot hide a flat set of points.
    if (std::fabs(d1) < kMinDeterminant)
        d1 = d1 > 0.0 ? kMinDeterminant : -kMinDeterminant;
    const double xc = 0.5 * Determinant(m2, 4) / d1;
    const double yc = 0.5 * Determinant(m3, 4) / d1;
    const double zc = 0.5 * Determinant(m4, 4) / d1;
    mCenter = NPoint3D(xc, yc, zc);
    mRadius = std::sqrt(std::fabs(xc * xc + yc * yc + zc * zc - Determinant(m5, 4) / d1));

    // Valid only when the four points span a sphere and the sphere found
    // passes through them.
    mValid = !degenerate && std::isfinite(xc) && std::isfinite(yc) && std::isfinite(zc) && std::isfinite(mRadius);
    for (int i = 0; mValid && i < 4; ++i) {
        const double dx = mPoints[i].GetX() - xc, dy = mPoints[i].GetY() - yc, dz = mPoints[i].GetZ() - zc;
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz) - mRadius;
        if (!(std::fabs(d) <= kFitTolerance))
            mValid = false;
    }
}

// Expands along the first row, recursing on minors. The order must not exceed 4, the size of the
// buffers.
double NSphere::Determinant(const double a[4][4], int n)
{
    if (n == 1)
        return a[0][0];
    if (n == 2)
        return a[0][0] * a[1][1] - a[0][1] * a[1][0];
    double sum = 0.0;
    for (int c = 0; c < n; ++c) {
        double minor[4][4] = {};
        for (int i = 1; i < n; ++i) {
            int k = 0;
            for (int j = 0; j < n; ++j) {
                if (j == c)
                    continue;
                minor[i - 1][k++] = a[i][j];
            }
        }
        const double sign = (c % 2 == 0) ? 1.0 : -1.0;
        sum += sign * a[0][c] * Determinant(minor, n - 1);
    }
    return sum;
}

double NSphere::GetZ1(const NPoint2D& p) const
{
    const double r = GetRadius();
    const double dx = p.GetX() - mCenter.GetX(), dy = p.GetY() - mCenter.GetY();
    // Outside the rim there is no real root, but fabs still yields a finite height: radius 5 at
    // distance 13 gives centre Z + 12. The caller must keep the point within the radius.
    return mCenter.GetZ() + std::sqrt(std::fabs(r * r - dx * dx - dy * dy));
}

double NSphere::GetZ2(const NPoint2D& p) const
{
    const double r = GetRadius();
    const double dx = p.GetX() - mCenter.GetX(), dy = p.GetY() - mCenter.GetY();
    return mCenter.GetZ() - std::sqrt(std::fabs(r * r - dx * dx - dy * dy));
}

double NSphere::GetZ(const NPoint2D& p) const
{
    // The two roots of GetZ1 and GetZ2, with the root taken once.
    const double r = GetRadius();
    const double dx = p.GetX() - mCenter.GetX(), dy = p.GetY() - mCenter.GetY();
    const double s = std::sqrt(std::fabs(r * r - dx * dx - dy * dy));
    const double z1 = mCenter.GetZ() + s;
    const double z2 = mCenter.GetZ() - s;
    // With centre Z 100 and radius 100, a point 60 off the axis has roots 180 and 20, and 20 is
    // returned.
    return std::fabs(z2) > std::fabs(z1) ? z1 : z2;
}

double NSphere::GetZ_Normalized(const NPoint2D& p) const
{
    // Zero is the surface height at x = y = 0, not at the sphere's own centre.
    return GetZ(p) - GetZ(NPoint2D(0.0, 0.0));
}

bool NSphere::IntersectsLine(const NPoint3D& a, const NPoint3D& b, NPoint3D* out) const
{
    const double r = GetRadius();
    const double bx = b.GetX() - a.GetX(), by = b.GetY() - a.GetY(), bz = b.GetZ() - a.GetZ();
    const double cx = a.GetX() - mCenter.GetX(), cy = a.GetY() - mCenter.GetY(), cz = a.GetZ() - mCenter.GetZ();
    const double qa = bx * bx + by * by + bz * bz;
    const double qb = 2.0 * (bx * cx + by * cy + bz * cz);
    const double qc = cx * cx + cy * cy + cz * cz - r * r;
    const double d = qb * qb - 4.0 * qa * qc;
    // Negative means the line misses the sphere. If a equals b, d is 0 and both t become NaN,
    // which accepted() rejects.
    if (!(d >= 0.0))
        return false;
    const double t1 = (std::sqrt(d) - qb) / (2.0 * qa);
    const double t2 = (-qb - std::sqrt(d)) / (2.0 * qa);
    // The slack is a fraction of the segment length: about 2e-6 mm on a 20 mm segment.
    auto accepted = [](double t) { return t >= -1e-7 && t <= 1.0000001; };
    double t;
    // The smaller t lies nearer a. From z = -10 to 10 through a centred sphere of radius 5, t is
    // 0.75 and 0.25, so z = -5 is returned.
    if (accepted(t1))
        t = accepted(t2) ? std::min(t1, t2) : t1;
    else if (accepted(t2))
        t = t2;
    else
        return false;
    // A null out asks only whether they meet; on a miss, out is left untouched.
    if (out) {
        const double px = (1.0 - t) * a.GetX() + t * b.GetX();
        const double py = (1.0 - t) * a.GetY() + t * b.GetY();
        const double pz = (1.0 - t) * a.GetZ() + t * b.GetZ();
        out->SetRAZ(std::hypot(px, py), NAngle(std::atan2(py, px), NAngle::RADIANS), pz);
    }
    return true;
}

} // namespace NEdgeProfile
