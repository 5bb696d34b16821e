#pragma once
// What the finishing wheel leaves of an outline. The wheel, a disc in the
// lens plane, rolls round the outside of the outline without cutting into
// it; where the outline curves in more tightly than the wheel (a notch
// narrower than the wheel, an inner corner) the wheel cannot reach the
// bottom, and the finished edge bridges the hollow, standing outside the
// outline there. The planner measures how far, so that the operator hears of
// it before the cut.

#include <utility>
#include <vector>

class NFinishedShapeCheck {
public:
    using XY = std::pair<double, double>;

    // The tolerance (mm) an outline is sized to: the finished edge may stand
    // this far outside the outline without changing the lens.
    static constexpr double kSizingTolerance = 0.005;
    // The check finds the edge where the wheel leaves it or further out,
    // never nearer: every wheel position it tries stands clear of the
    // outline (to the rounding of the coordinates, a nanometre). How much
    // further out (mm) it may find it, at most:
    //  - the cusps between the wheel positions it tries along the outline;
    static constexpr double kCuspHeight = 0.0002;
    //  - the positions are found on the outline with every run the wheel
    //    bridges with less dip than this replaced by its chord, so that a
    //    long outline with a ripple far finer than the wheel costs little
    //    more than a short one;
    static constexpr double kBridgeSag = 0.0002;
    //  - a wheel position pushed off the outline is pushed this much further
    //    than the overlap it is found with, so that the push ends in a step
    //    or two.
    static constexpr double kPushSlack = 0.00005;
    // In all 0.00045 mm: an edge that stands 0.0045 mm out or less is never
    // found beyond the sizing tolerance.
    static constexpr double kMostOverRead = kCuspHeight + kBridgeSag + kPushSlack;

    struct Departure {
        double distance = 0.0; // mm, outward along the ray from the centre; 0 when the wheel follows everywhere
        double angle = 0.0;    // radians, of the outline point where it is largest
    };

    // The largest departure of the edge a wheel of the radius (mm) leaves
    // from the closed outline, whose points (mm, about the lens centre, in
    // either turning direction) enclose the centre. An outline of fewer than
    // three points, or a wheel of no radius, departs nowhere.
    static Departure LargestDeparture(const std::vector<XY>& outline, double wheelRadius);
};
