#pragma once
// The arithmetic of the set-up calibrations, kept apart from the states so
// each formula can be checked against hand-worked values: the probe disk's
// circle geometry and the tips' dead band, the rough cutter's Z, the
// spindle's X position and Y offset, the drill touch, and the radius series
// of the test-cut loops.
//
// Every result that goes into a machine setting comes back as a
// std::optional (or with a valid flag): empty when the inputs give a value
// that is not a finite number or lies outside what the setting accepts, so a
// state never writes a NaN offset or lets a setting fall back to its default
// while the operator is told the calibration succeeded.

#include <optional>
#include <string>
#include <vector>

namespace NCalibSetup {

// ---- probe calibration disk -------------------------------------------------

constexpr double kDiskOuterRadius = 29.0;
constexpr double kDiskInnerRadius = 19.0;

struct TipOffsets {
    double xOffset = 0.0;
    double yOffset = 0.0;
};

// Where a probe tip sits relative to the C axis, from the X positions at which
// it fell off the disk's outer edge and off its inner ring: the tip lies on
// both circles, so the offsets are one of their intersection points. Empty
// when the circles do not meet (edges equal, or farther apart than the disk
// allows) or the result is not finite.
std::optional<TipOffsets> DiskTipOffsets(double outerEdge, double innerEdge);

// The first, rough X offset of a tip: the outer edge plus the disk radius.
double FirstTipXOffset(double outerEdge);

// An edge position seen on a second pass (C turned by 180 degrees) is
// averaged with the first.
double AverageEdge(double previous, double edge);

struct DeadbandResult {
    double zTarget = 0.0;   // where Z was sent to free the tip (for the log)
    double travel = 0.0;    // Z travel beyond the 1 mm margin
    double change = 0.0;    // change of the probe reading over that travel
    double deadband = 0.0;  // the reading with the tip free of the disk
    double deadbandZ = 0.0; // Z where the tip's dead band starts
    bool valid = false;     // every value finite
};

// The Z target that frees a tip from the disk, from the start position and
// reading: the lower tip moves up, the upper tip down.
double DeadbandZTarget(bool lowerTip, double z0, double r0);

// The dead band of a tip from the Z position and reading before (z0, r0) and
// after (z1, r1) the tip was moved free of the disk.
DeadbandResult Deadband(bool lowerTip, double z0, double r0, double z1, double r1);

// ---- rough cutter Z ---------------------------------------------------------

constexpr double kSmartDiskThickness = 4.0;

struct ToolAssemblyPlace {
    std::string location;
    double length = 0.0;
};

// The length of the assembly at "MAIN SPINDLE": the last one listed there
// counts; 0 when none is.
double MainSpindleAssemblyLength(const std::vector<ToolAssemblyPlace>& assemblies);

struct RoughZResult {
    double zAtBottomOfTool = 0.0;
    double calibrationValue = 0.0;
};

RoughZResult RoughCutterZ(double zActual, double assemblyLength);

// ---- spindle X position and Y offset ------------------------------------------

struct XYResult {
    double ya = 0.0;
    double x1 = 0.0;
    double xFixture = 0.0;
    double xCalibration = 0.0;
    // finite and inside the spindle's setting ranges (XOffset -100..100,
    // YOffset -10..10): only then may the values be written
    bool valid = false;
};

constexpr double kSpindleXOffsetMin = -100.0, kSpindleXOffsetMax = 100.0;
constexpr double kSpindleYOffsetMin = -10.0, kSpindleYOffsetMax = 10.0;

XYResult XPositionAndYOffset(double fixtureNumber, double xEncoder, double indicatorRight,
                             double indicatorLeft);

// The step the X/Y calibration continues at after a Cancel at `step`
// (clean-up of what was taken apart so far); 0 when the Cancel ends the
// calibration at once.
unsigned XYCancelContinuation(unsigned step);

// ---- drill touch ------------------------------------------------------------

struct DrillTouchResult {
    double xBevel = 0.0; // new drill ZOffset
    double ySize = 0.0;  // new drill XOffset
    bool valid = false;  // both finite
};

// From the X and Z positions where the drill (length toolZ, tilted by 10
// degrees) touched the edge of a lens of radius R.
DrillTouchResult DrillTouch(double x, double z, double radius, double toolZ);

// ---- test-cut loops -----------------------------------------------------------

// Entered values carry two decimals: a difference below half the last
// decimal counts as none, so a loop ends when the operator enters the
// target, whatever binary rounding did to the numbers.
constexpr double kEntryTolerance = 0.005;
bool SameEntry(double a, double b);

struct StartSize {
    double radius = 0.0; // the radius the first cut aims at
    bool tooSmall = false;
};

// The radius of the first cut from a lens diameter: half of it minus 3 mm;
// too small when the half is below 25 mm (the radius is still returned).
StartSize TestCutStartRadius(double diameter);

// The radius of the next cut after a correction and whether the same lens
// can take it: `shrink` is taken off the radius and the lens is used again
// while the new radius stays above 20 mm.
struct NextCut {
    double radius = 0.0;
    bool sameLens = false;
};
NextCut NextTestCut(double radius, double shrink);

// Rimless cutter / polish and fine drill: radius after each correction.
constexpr double kRimlessShrink = 2.0;
constexpr double kFineDrillShrink = 4.0;
// Rough drill: one radius less from the roughing cut to the first drilling,
// 5.5 mm less from one drilling to the next.
constexpr double kRoughDrillFirstShrink = 1.0;
constexpr double kRoughDrillShrink = 5.5;

// The correction of the rimless calibrations: half the difference between
// the target diameter 2r and the measured one; 0 when they are the same entry.
double RimlessRadiusCorrection(double radius, double measuredDiameter);

// The fine drill correction: the measured distance from the nominal 2 mm;
// 0 when the entry is 2 mm.
double FineDrillCorrection(double distance);

// The diameters that a loop cuts while every measurement needs a
// correction, starting from a lens diameter, until it asks for a new lens.
std::vector<double> RimlessCutSeries(double startRadius);
std::vector<double> FineDrillSeries(double startRadius);
// The rough drill's drilling diameters (after the roughing cut at the start
// radius) while every drilled lens needs an adjustment.
std::vector<double> RoughDrillSeries(double startRadius);

// ---- probe X refinement ---------------------------------------------------------

constexpr double kRefinementTargetWidth = 0.5;
constexpr double kRefinementGeometry = 66.25;

// The stored measurement: 1 - the entered rimless width.
double RefinementMeasurement(double enteredWidth);

// The change k subtracted from a tip's XOffsetRefinement for a measurement m
// at cut radius `startSize` with a bevel of height h; empty when the
// geometry gives no finite value.
std::optional<double> RefinementCorrection(bool lowerTip, double measurement, double startSize,
                                           double bevelHeight);

} // namespace NCalibSetup
