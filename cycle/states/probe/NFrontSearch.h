#pragma once
// Where the lower tip looks for the front surface of an uncut blank before
// the initial probe touches it.
//
// Heights are the probe path's Z: millimetres above the chuck face, the
// height of the front surface for which the lower tip, at that Z, gives its
// ideal reading. A plano front is met at 0; a convex front rises towards
// the rim by its sag, so at the outline's largest radius a +6 D front
// (radius 88 mm) stands 4.2 mm above the chuck face 27 mm from the axis,
// beyond what the tip's ideal reading reaches from 0.
//
// The step rule: at height h a front standing at f presses the tip by
// |ideal| - (f - h) while f is below h + |ideal|, and the tip shows the lens
// once pressed by the lens reading (PROBE_PHASE::kNoLensReading, 1 mm). The
// first height at which it shows the lens is then less than one step above
// the height at which it would be pressed by exactly the lens reading, so it
// is pressed by less than the lens reading plus one step. A step of |ideal|
// less the lens reading therefore never presses it by more than its ideal
// reading: 1 mm at an ideal reading of -2 mm, 3 mm at -4 mm, 5 mm at -6 mm.
//
// The search goes from the chuck face upwards in such steps and ends at the
// sag of the steepest front the planner verifies. The job's front curve is
// not trusted for a start higher up: a curve steeper than the blank really
// in the chuck would drive the tip past its travel.

#include "toolpath/planner/NToolPath.h"

#include <vector>

namespace NEdgerCycleStates {

struct NFrontSearch {
    // The steepest front curve of a blank the machine takes (dioptres): the
    // steepest the planner's checks go up to.
    static constexpr double kSteepestFront = NToolPath::kSteepestCurve;
    // Refractive index the curves' dioptres are given for.
    static constexpr double kCurveIndex = 1.53;
    // The smallest step (mm) whatever the ideal reading, so that the search
    // stays a bounded number of heights.
    static constexpr double kMinStep = 0.5;

    // Height of a front of that curve (dioptres) at that radius (mm).
    static double FrontHeight(double dioptres, double radius);
    // The highest front the machine takes, at that radius (mm).
    static double Highest(double radius);
    // The largest step (mm) for a tip of that ideal reading (mm, signed)
    // that counts a lens from that reading (mm) on: |ideal| less the lens
    // reading, never below kMinStep; kMinStep for readings that are no
    // number.
    static double Step(double idealReading, double lensReading);
    // The heights to try, in order, for a tip at that radius (mm) going up
    // in that step (mm). Never more than a few dozen; empty for a radius
    // that is no number.
    static std::vector<double> Heights(double radius, double step);
};

} // namespace NEdgerCycleStates
