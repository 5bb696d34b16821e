/*
 * Pure arithmetic without stored state: measured positions, readings and entries go in, offsets,
 * corrections and cut sizes come out. Results that can fail carry their own verdict, an empty
 * optional or a valid flag, which the caller has to look at before it writes a setting. The
 * test-cut functions build on each other: TestCutStartRadius gives the first radius, NextTestCut
 * each smaller one, and the series functions run that step until the lens is used up.
 */
#include "cycle/states/calib/setup/CalibSetupMath.h"

#include <cmath>
#include <numbers>

namespace NCalibSetup {

namespace {
bool Finite(double v) { return std::isfinite(v); }
} // namespace

std::optional<TipOffsets> DiskTipOffsets(double outerEdge, double innerEdge) {
    const double d = innerEdge - outerEdge;
    // Equal edges give no second circle to intersect with.
    if (!Finite(d) || std::fabs(d) < 1e-9)
        return std::nullopt;
    // The circles have radii 29 and 19 and centres |d| apart, so they meet for |d| from 10 to 48.
    // With d = 20, a = (841 - 361 + 400) / 40 = 22, h2 = 841 - 484 = 357 and yOffset is about
    // 18.89; with d = 5, a = 50.5 and h2 is negative.
    const double R = kDiskOuterRadius, r = kDiskInnerRadius;
    const double a = (R * R - r * r + d * d) / (2.0 * d);
    const double h2 = R * R - a * a;
    if (!Finite(h2) || h2 < 0.0)
        return std::nullopt;
    TipOffsets t;
    t.yOffset = std::sqrt(h2);
    // The root gives back the size of a without its sign, so xOffset lies at or above the outer
    // edge even for a negative d.
    t.xOffset = outerEdge + std::sqrt(R * R - t.yOffset * t.yOffset);
    if (!Finite(t.xOffset) || !Finite(t.yOffset))
        return std::nullopt;
    return t;
}

// Treats the tip as having no Y offset. The offset from DiskTipOffsets for the same outer edge is
// at most this large.
double FirstTipXOffset(double outerEdge) { return kDiskOuterRadius + outerEdge; }

double AverageEdge(double previous, double edge) { return (edge + previous) / 2.0; }

double DeadbandZTarget(bool lowerTip, double z0, double r0) {
    return lowerTip ? z0 + std::fabs(r0) + 1.0 : z0 - std::fabs(r0) - 1.0;
}

DeadbandResult Deadband(bool lowerTip, double z0, double r0, double z1, double r1) {
    DeadbandResult d;
    d.zTarget = DeadbandZTarget(lowerTip, z0, r0);
    // The 1 taken off is the margin DeadbandZTarget added. Magnitudes are compared, so this is the
    // real travel only while z0 and z1 have the same sign.
    d.travel = std::fabs(std::fabs(z0) - std::fabs(z1)) - 1.0;
    d.change = std::fabs(std::fabs(r0) - std::fabs(r1));
    d.deadband = r1;
    // Travel the reading did not follow. Lower tip from z0 = 10, r0 = -3 to z1 = 14, r1 = -0.2:
    // travel 3, change 2.8, band 0.2, so deadbandZ = 13.8.
    const double band = d.travel - d.change;
    d.deadbandZ = lowerTip ? z1 - band : z1 + band;
    d.valid = Finite(d.deadband) && Finite(d.deadbandZ);
    return d;
}

double MainSpindleAssemblyLength(const std::vector<ToolAssemblyPlace>& assemblies) {
    double length = 0.0;
    for (const auto& a : assemblies)
        if (a.location == "MAIN SPINDLE")
            length = a.length;
    return length;
}

RoughZResult RoughCutterZ(double zActual, double assemblyLength) {
    RoughZResult r;
    r.zAtBottomOfTool = zActual + kSmartDiskThickness;
    r.calibrationValue = r.zAtBottomOfTool + assemblyLength;
    return r;
}

XYResult XPositionAndYOffset(double fixtureNumber, double xEncoder, double indicatorRight,
                             double indicatorLeft) {
    XYResult r;
    r.ya = (2.0 / 3.0) * (indicatorLeft - indicatorRight);
    // x1 and xFixture are the other legs of right triangles that share the leg ya, with
    // hypotenuses 50 and fixtureNumber. Readings of 0 right and 3 left give ya = 2 and x1 of about
    // 49.96.
    r.x1 = std::sqrt(2500.0 - r.ya * r.ya);
    r.xFixture = std::sqrt(fixtureNumber * fixtureNumber - r.ya * r.ya);
    r.xCalibration = r.xFixture - xEncoder;
    // A fixtureNumber smaller than ya makes the root NaN, which fails here. x1 needs no test of
    // its own, as ya within 10 keeps its root real.
    r.valid = Finite(r.ya) && Finite(r.xCalibration) && r.xCalibration >= kSpindleXOffsetMin &&
              r.xCalibration <= kSpindleXOffsetMax && r.ya >= kSpindleYOffsetMin &&
              r.ya <= kSpindleYOffsetMax;
    return r;
}

// The later the cancelled step, the lower the step returned, from 25 down to 20. Steps 0, 1 and
// those above 19 fall through to 0.
unsigned XYCancelContinuation(unsigned step) {
    if (step == 2)
        return 25;
    if (step == 3 || step == 4)
        return 24;
    if (step == 5 || step == 6)
        return 22;
    if (step == 7 || step == 8)
        return 21;
    if (step >= 9 && step <= 19)
        return 20;
    return 0;
}

DrillTouchResult DrillTouch(double x, double z, double radius, double toolZ) {
    constexpr double theta = std::numbers::pi / 18.0;
    DrillTouchResult r;
    r.xBevel = z - toolZ * std::cos(theta) + 1.2;
    r.ySize = (x - radius) - toolZ * std::sin(theta);
    r.valid = Finite(r.xBevel) && Finite(r.ySize);
    return r;
}

bool SameEntry(double a, double b) { return std::fabs(a - b) < kEntryTolerance; }

StartSize TestCutStartRadius(double diameter) {
    StartSize s;
    const double half = diameter / 2.0;
    // Written as a negated comparison so that a NaN diameter also counts as too small. A diameter
    // of 80 gives radius 37; 50 is just accepted and gives 22.
    s.tooSmall = !(half >= 25.0);
    s.radius = half - 3.0;
    return s;
}

NextCut NextTestCut(double radius, double shrink) {
    NextCut n;
    n.radius = radius - shrink;
    n.sameLens = n.radius > 20.0;
    return n;
}

double RimlessRadiusCorrection(double radius, double measuredDiameter) {
    // Returns an exact 0.0 for a matching entry, so a caller can compare with zero. For radius 37
    // and a measured 73.6 the correction is 0.2.
    if (SameEntry(2.0 * radius, measuredDiameter))
        return 0.0;
    return (2.0 * radius - measuredDiameter) / 2.0;
}

double FineDrillCorrection(double distance) {
    if (SameEntry(distance, 2.0))
        return 0.0;
    return distance - 2.0;
}

namespace {
std::vector<double> Series(double radius, double shrink) {
    std::vector<double> cuts;
    for (;;) {
        // The diameter is stored before the next cut is tested, so the series has at least one
        // entry. The loop relies on a positive shrink to end: fine drilling from 37 gives 74, 66,
        // 58, 50, 42 and stops as 17 is not above 20.
        cuts.push_back(2.0 * radius);
        const NextCut n = NextTestCut(radius, shrink);
        if (!n.sameLens)
            break;
        radius = n.radius;
    }
    return cuts;
}
} // namespace

std::vector<double> RimlessCutSeries(double startRadius) { return Series(startRadius, kRimlessShrink); }

std::vector<double> FineDrillSeries(double startRadius) { return Series(startRadius, kFineDrillShrink); }

std::vector<double> RoughDrillSeries(double startRadius) {
    // From 37 the first drilling is at 36, then 30.5 and 25, giving 72, 61, 50. A start radius of
    // 21 leaves exactly 20 and an empty series.
    const NextCut first = NextTestCut(startRadius, kRoughDrillFirstShrink);
    if (!first.sameLens)
        return {};
    return Series(first.radius, kRoughDrillShrink);
}

double RefinementMeasurement(double enteredWidth) {
    // A width on target gives 0.5, the value at which RefinementCorrection yields no change.
    return (kRefinementTargetWidth - enteredWidth) + 0.5;
}

std::optional<double> RefinementCorrection(bool lowerTip, double measurement, double startSize,
                                           double bevelHeight) {
    // A difference above 66.25 in size makes asin NaN, and equal sizes make t zero; both end in
    // the empty result below. A difference of 33.125 gives 30 degrees and t of about 0.577, so a
    // measurement of 0.4 yields about 0.173 for the lower tip and -0.173 for the upper.
    const double t = std::tan(std::asin((startSize - bevelHeight) / kRefinementGeometry));
    const double k = lowerTip ? (0.5 - measurement) / t : (measurement - 0.5) / t;
    if (!std::isfinite(k))
        return std::nullopt;
    return k;
}

} // namespace NCalibSetup
