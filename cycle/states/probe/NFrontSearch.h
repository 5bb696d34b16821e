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
// The search goes from the chuck face upwards in steps no larger than the
// ideal reading less the reading that counts as a lens, so that the first
// height at which the tip touches presses it by no more than its ideal
// reading; it ends at the sag of the steepest front the machine takes. The
// job's front curve is not trusted for a start higher up: a curve steeper
// than the blank really in the chuck would drive the tip past its travel.

#include <vector>

namespace NEdgerCycleStates {

struct NFrontSearch {
    // The steepest front curve of a blank the machine takes (dioptres).
    static constexpr double kSteepestFront = 12.0;
    // Refractive index the curves' dioptres are given for.
    static constexpr double kCurveIndex = 1.53;
    // Largest step between two heights (mm): the ideal lower reading (4 mm)
    // less the smallest reading that shows a lens (1 mm).
    static constexpr double kStep = 3.0;

    // Height of a front of that curve (dioptres) at that radius (mm).
    static double FrontHeight(double dioptres, double radius);
    // The highest front the machine takes, at that radius (mm).
    static double Highest(double radius);
    // The heights to try, in order, for a tip at that radius (mm). Never
    // more than a few dozen; empty for a radius that is no number.
    static std::vector<double> Heights(double radius);
};

} // namespace NEdgerCycleStates
