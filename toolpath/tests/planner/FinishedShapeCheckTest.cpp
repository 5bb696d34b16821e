// What a finishing wheel leaves of an outline: it follows every outward
// curve and every hollow wider than itself, and bridges a hollow that is
// narrower, standing outside the outline there by the hollow's depth less
// the wheel's dip into it.

#include "toolpath/planner/NFinishedShapeCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace finishedshape {

using XY = NFinishedShapeCheck::XY;

constexpr double kPi = std::numbers::pi;

// An outline of `count` points at equal angles, counter-clockwise.
std::vector<XY> Polar(int count, const std::function<double(double)>& radius)
{
    std::vector<XY> points;
    for (int i = 0; i < count; ++i) {
        const double a = 2.0 * kPi * i / count;
        points.emplace_back(radius(a) * std::cos(a), radius(a) * std::sin(a));
    }
    return points;
}

// The angle from 0, in (-pi, pi].
double FromZero(double a) { return a > kPi ? a - 2.0 * kPi : a; }

// A 24 mm round lens with a notch down to 13 mm, 7 degrees wide, at 0 degrees.
std::vector<XY> Notched(int count)
{
    return Polar(count, [](double a) { return std::fabs(FromZero(a)) < 3.5 * kPi / 180.0 ? 13.0 : 24.0; });
}

// A 25 mm round lens with a smooth hollow 2 mm deep at 0 degrees, whose
// bottom curves in with a radius of about 5 mm.
std::vector<XY> Hollow(int count)
{
    return Polar(count, [](double a) {
        const double s = FromZero(a) / (10.0 * kPi / 180.0);
        return 25.0 - 2.0 * std::exp(-s * s);
    });
}

std::vector<XY> Oval(int count)
{
    std::vector<XY> points;
    for (int i = 0; i < count; ++i) {
        const double t = 2.0 * kPi * i / count;
        points.emplace_back(30.0 * std::cos(t), 20.0 * std::sin(t));
    }
    return points;
}

} // namespace finishedshape

using finishedshape::XY;

TEST(FinishedShapeCheck, TheWheelBridgesOnlyHollowsNarrowerThanItself)
{
    struct Case {
        const char* name;
        std::vector<XY> outline;
        double wheel;
        double least; // mm the edge stands out, at least and at most
        double most;
    };
    const std::vector<Case> cases = {
        // Outward curves only: followed by any wheel.
        {"round, small wheel", finishedshape::Polar(400, [](double) { return 25.0; }), 10.0, 0.0, 0.001},
        {"round, large wheel", finishedshape::Polar(400, [](double) { return 25.0; }), 50.0, 0.0, 0.001},
        {"oval", finishedshape::Oval(1200), 10.0, 0.0, 0.001},
        // A hollow wider than the wheel is followed; a wheel wider than it
        // bridges it.
        {"hollow, small wheel", finishedshape::Hollow(1200), 4.0, 0.0, 0.001},
        {"hollow, large wheel", finishedshape::Hollow(1200), 10.0, 0.1, 2.0},
        // The notch is about 2.9 mm wide at its mouth: a 10 mm wheel dips
        // 0.11 mm into it, so the edge stands 10.9 mm above its 13 mm bottom.
        {"notch", finishedshape::Notched(400), 10.0, 10.7, 11.0},
        {"notch, fine outline", finishedshape::Notched(1200), 10.0, 10.7, 11.0},
        // A very long outline, measured on all its points.
        {"notch, 4400 points", finishedshape::Notched(4400), 10.0, 10.7, 11.0},
        // A 0.5 mm wheel reaches the bottom, leaving its radius in the inner corners.
        {"notch, fine wheel", finishedshape::Notched(1200), 0.5, 0.3, 0.55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NFinishedShapeCheck::Departure departure = NFinishedShapeCheck::LargestDeparture(c.outline, c.wheel);
        EXPECT_GE(departure.distance, c.least);
        EXPECT_LE(departure.distance, c.most);
        // The points in the other turning direction leave the same edge.
        std::vector<XY> reversed = c.outline;
        std::reverse(reversed.begin(), reversed.end());
        EXPECT_NEAR(NFinishedShapeCheck::LargestDeparture(reversed, c.wheel).distance, departure.distance, 0.001);
    }
    // Where: in the notch (or the hollow), at 0 degrees.
    const double degree = finishedshape::kPi / 180.0;
    EXPECT_NEAR(NFinishedShapeCheck::LargestDeparture(finishedshape::Notched(400), 10.0).angle, 0.0, 4.0 * degree);
    EXPECT_NEAR(NFinishedShapeCheck::LargestDeparture(finishedshape::Hollow(1200), 10.0).angle, 0.0, 10.0 * degree);
}

TEST(FinishedShapeCheck, NothingToMeasureDepartsNowhere)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<XY> outline;
        double wheel;
    };
    std::vector<XY> withNan = finishedshape::Notched(400);
    withNan[7].first = nan;
    std::vector<XY> offCentre = finishedshape::Notched(400);
    for (XY& p : offCentre)
        p.first += 60.0;
    std::vector<XY> huge = finishedshape::Notched(400);
    for (XY& p : huge)
        p = {p.first * 100.0, p.second * 100.0};
    const std::vector<Case> cases = {
        {"two points", {{20.0, 0.0}, {-20.0, 0.0}}, 10.0},
        {"no wheel", finishedshape::Notched(400), 0.0},
        {"a wheel of no number", finishedshape::Notched(400), nan},
        {"a point of no number", withNan, 10.0},
        {"the centre outside the outline", offCentre, 10.0},
        {"no lens's size", huge, 10.0},
        {"no wheel's size", finishedshape::Notched(400), 5000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NFinishedShapeCheck::LargestDeparture(c.outline, c.wheel).distance, 0.0);
    }
}

namespace finishedshape {

// A 25 mm round lens with a dent `depth` mm deep and 0.3 degrees wide at 0
// degrees: far narrower than a 10 mm wheel, which bridges it at the rim.
std::vector<XY> Dented(int count, double depth)
{
    return Polar(count, [=](double a) { return std::fabs(FromZero(a)) < 0.15 * kPi / 180.0 ? 25.0 - depth : 25.0; });
}

// A 25 mm round lens with a ripple 0.4 mm deep from crest to trough, of 2000
// waves to the turn, over 3 degrees about 0 degrees (its crests at the rim).
std::vector<XY> Rippled(int count)
{
    return Polar(count, [](double a) {
        return std::fabs(FromZero(a)) < 1.5 * kPi / 180.0 ? 24.8 + 0.2 * std::cos(2000.0 * a) : 25.0;
    });
}

} // namespace finishedshape

// The operator hears of an edge that stands out by more than the sizing
// tolerance, however little more, and of nothing within it.
TEST(FinishedShapeCheck, AnEdgeJustOutsideTheSizingToleranceIsToldAndOneJustWithinIsNot)
{
    struct Case {
        const char* name;
        std::vector<XY> outline;
        double least; // mm the edge stands out, at least and at most
        double most;
        bool told;
    };
    const std::vector<Case> cases = {
        {"dent of 0.011 mm", finishedshape::Dented(3600, 0.011), 0.0095, 0.011, true},
        {"dent of 0.004 mm", finishedshape::Dented(3600, 0.004), 0.002, 0.004, false},
        {"round", finishedshape::Polar(3600, [](double) { return 25.0; }), 0.0, 0.001, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double distance = NFinishedShapeCheck::LargestDeparture(c.outline, 10.0).distance;
        EXPECT_GE(distance, c.least);
        EXPECT_LE(distance, c.most);
        EXPECT_EQ(distance > NFinishedShapeCheck::kSizingTolerance, c.told);
    }
}

// Every point of the outline counts, however many there are: a ripple finer
// than the wheel, two points to a wave, leaves the edge at its crests
// whether the outline has a point fewer or more (found at most the check's
// stated margin further out).
TEST(FinishedShapeCheck, AFineRippleIsMeasuredOnEveryPointOfALongOutline)
{
    std::vector<double> distances;
    for (int count : {3999, 4000, 4001}) {
        SCOPED_TRACE(count);
        const double distance =
            NFinishedShapeCheck::LargestDeparture(finishedshape::Rippled(count), 10.0).distance;
        EXPECT_GE(distance, 0.39);
        EXPECT_LE(distance, 0.4 + NFinishedShapeCheck::kBridgeSag);
        distances.push_back(distance);
    }
    EXPECT_NEAR(distances[1], distances[0], 0.002);
    EXPECT_NEAR(distances[2], distances[0], 0.002);
}

namespace finishedshape {

// A 25 mm round lens with a ripple 0.2 mm deep of 1000 waves to the turn:
// too fine for a 10 mm wheel, which bridges every trough and dips 0.0003 mm
// between the crests. At 4000 points and at every multiple of it the crests
// and troughs are points of the outline, at any count of 100,000 nearly so.
std::vector<XY> FineRipple(int count)
{
    return Polar(count, [](double a) { return 24.9 + 0.1 * std::cos(1000.0 * a); });
}

} // namespace finishedshape

// However many points an outline has, the check reads the same edge, to the
// margin it states: a dense outline is not read as another shape, and no
// point count reads differently from the one next to it.
TEST(FinishedShapeCheck, ADenseOutlineReadsAsTheSameShapeWithFewerPoints)
{
    struct Case {
        const char* name;
        std::function<std::vector<XY>(int)> shape;
        double wheel;
        int fewer; // points of the outline read as the reference
        double least; // mm the edge stands out, at least and at most
        double most;
    };
    const double margin = NFinishedShapeCheck::kBridgeSag;
    const std::vector<Case> cases = {
        // Bridged all round: the edge stands on the crests, 0.2 mm out less
        // the wheel's dip.
        {"fine ripple", finishedshape::FineRipple, 10.0, 4000, 0.198, 0.2 + margin},
        // A hollow wider than the wheel, followed down to its bottom.
        {"hollow the wheel follows", finishedshape::Hollow, 4.0, 1200, 0.0, 0.001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double reference = NFinishedShapeCheck::LargestDeparture(c.shape(c.fewer), c.wheel).distance;
        EXPECT_GE(reference, c.least);
        EXPECT_LE(reference, c.most);
        for (int count : {20000, 99999, 100000}) {
            SCOPED_TRACE(count);
            const double distance = NFinishedShapeCheck::LargestDeparture(c.shape(count), c.wheel).distance;
            EXPECT_GE(distance, c.least);
            EXPECT_LE(distance, c.most);
            EXPECT_NEAR(distance, reference, margin);
        }
    }
}
