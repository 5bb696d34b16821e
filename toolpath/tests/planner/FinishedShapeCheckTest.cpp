// What a finishing wheel leaves of an outline: it follows every outward
// curve and every hollow wider than itself, and bridges a hollow that is
// narrower, standing outside the outline there by the hollow's depth less
// the wheel's dip into it.

#include "toolpath/planner/NFinishedShapeCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

namespace finishedshape {

// An independent reference for outlines whose inner corners the wheel rests
// in one at a time: the exact edge a wheel leaves of the polygon through the
// points. Round every outward corner the wheel pivots, touching it; in every
// inner corner it rests on both edges, on the line halving the corner; in
// between it rolls along the edge. The wheel positions are thus the wheels
// resting in the corners and the strips of wheels rolling along the edges
// (a capsule each), and the edge along a ray is where the ray first meets
// one of them. The reference holds only where every one of these positions
// stands clear of the whole outline; Holds() says whether it does.
class RestingReference {
public:
    RestingReference(std::vector<XY> p, double wheel) : mWheel(wheel)
    {
        double area = 0.0;
        const std::size_t n = p.size();
        for (std::size_t i = 0; i < n; ++i)
            area += p[i].first * p[(i + 1) % n].second - p[i].second * p[(i + 1) % n].first;
        if (area < 0.0)
            std::reverse(p.begin(), p.end());
        mPoints = p;
        std::vector<XY> normal(n);
        std::vector<double> length(n);
        for (std::size_t i = 0; i < n; ++i) {
            const XY& a = p[i];
            const XY& b = p[(i + 1) % n];
            length[i] = std::hypot(b.first - a.first, b.second - a.second);
            normal[i] = {(b.second - a.second) / length[i], -(b.first - a.first) / length[i]};
        }
        // How far from each inner corner its wheel touches the two edges.
        std::vector<double> touch(n, 0.0);
        mInner.assign(n, false);
        for (std::size_t i = 0; i < n; ++i) {
            const XY& before = normal[(i + n - 1) % n];
            const XY& after = normal[i];
            const double turn = std::atan2(before.first * after.second - before.second * after.first,
                                           before.first * after.first + before.second * after.second);
            if (turn >= 0.0)
                continue;
            mInner[i] = true;
            touch[i] = wheel * std::tan(-turn / 2.0);
            const XY halving{before.first + after.first, before.second + after.second};
            const double out = wheel / std::cos(-turn / 2.0) / std::hypot(halving.first, halving.second);
            mResting.push_back({p[i].first + out * halving.first, p[i].second + out * halving.second});
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t j = (i + 1) % n;
            const double from = touch[i];
            const double to = length[i] - touch[j];
            if (from > to) {
                mHolds = false;
                continue;
            }
            const XY along{(p[j].first - p[i].first) / length[i], (p[j].second - p[i].second) / length[i]};
            const auto at = [&](double s) {
                return XY{p[i].first + s * along.first + wheel * normal[i].first,
                          p[i].second + s * along.second + wheel * normal[i].second};
            };
            mRolling.push_back({at(from), at(to)});
        }
        for (const XY& c : mResting)
            mHolds = mHolds && Clear(c);
        for (const auto& [from, to] : mRolling)
            for (int k = 0; k <= 4; ++k) {
                const double t = k / 4.0;
                const XY c{from.first + t * (to.first - from.first), from.second + t * (to.second - from.second)};
                mHolds = mHolds && Clear(c);
            }
    }

    bool Holds() const { return mHolds; }

    // The largest departure, over the rays through the outline's points.
    double Departure() const
    {
        double most = 0.0;
        for (std::size_t i = 0; i < mPoints.size(); ++i) {
            if (!mInner[i])
                continue; // the wheel touches an outward corner
            const double rho = std::hypot(mPoints[i].first, mPoints[i].second);
            most = std::max(most, Edge({mPoints[i].first / rho, mPoints[i].second / rho}) - rho);
        }
        return most;
    }

private:
    static double Infinity() { return std::numeric_limits<double>::infinity(); }

    // Where the ray from the centre along u first meets the wheel at c.
    double Disc(const XY& u, const XY& c) const
    {
        const double along = u.first * c.first + u.second * c.second;
        const double across = u.first * c.second - u.second * c.first;
        const double half2 = mWheel * mWheel - across * across;
        if (half2 < 0.0 || along + std::sqrt(half2) < 0.0)
            return Infinity();
        return std::max(0.0, along - std::sqrt(half2));
    }

    // Where it first meets the band the wheels rolling from a to b sweep
    // between their ends (their ends are Disc's).
    double Band(const XY& u, const XY& a, const XY& b) const
    {
        const double length = std::hypot(b.first - a.first, b.second - a.second);
        if (length == 0.0)
            return Infinity();
        const XY e{(b.first - a.first) / length, (b.second - a.second) / length};
        double lo = 0.0;
        double hi = Infinity();
        const auto clip = [&](double start, double rate, double least, double most) {
            if (rate == 0.0) {
                if (start < least || start > most)
                    hi = -1.0;
                return;
            }
            double t0 = (least - start) / rate;
            double t1 = (most - start) / rate;
            if (t0 > t1)
                std::swap(t0, t1);
            lo = std::max(lo, t0);
            hi = std::min(hi, t1);
        };
        clip(-(a.first * e.first + a.second * e.second), u.first * e.first + u.second * e.second, 0.0, length);
        clip(-(-a.first * e.second + a.second * e.first), -u.first * e.second + u.second * e.first, -mWheel, mWheel);
        return lo <= hi ? lo : Infinity();
    }

    double Edge(const XY& u) const
    {
        double best = Infinity();
        for (const XY& c : mResting)
            best = std::min(best, Disc(u, c));
        for (const auto& [from, to] : mRolling)
            best = std::min({best, Disc(u, from), Disc(u, to), Band(u, from, to)});
        return best;
    }

    bool Clear(const XY& c) const
    {
        const std::size_t n = mPoints.size();
        for (std::size_t i = 0; i < n; ++i) {
            const XY& a = mPoints[i];
            const XY& b = mPoints[(i + 1) % n];
            const double dx = b.first - a.first;
            const double dy = b.second - a.second;
            const double t =
                std::clamp(((c.first - a.first) * dx + (c.second - a.second) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            if (std::hypot(a.first + t * dx - c.first, a.second + t * dy - c.second) < mWheel - 1e-9)
                return false;
        }
        return true;
    }

    double mWheel;
    bool mHolds = true;
    std::vector<XY> mPoints; // counter-clockwise
    std::vector<bool> mInner;
    std::vector<XY> mResting;
    std::vector<std::pair<XY, XY>> mRolling;
};

// A fixed sequence of numbers in [0, 1), the same on every machine.
class Numbers {
public:
    double Next()
    {
        mState = mState * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(mState >> 11) * (1.0 / 9007199254740992.0);
    }

private:
    std::uint64_t mState = 12345;
};

// The edge as the check reads it against the edge as it stands: never
// nearer, at most the stated margin further out, and asked about exactly
// when it stands beyond the tolerance, wherever that margin leaves no doubt.
void ExpectReadsAsItStands(const std::vector<XY>& outline, double wheel, double stands)
{
    const double read = NFinishedShapeCheck::LargestDeparture(outline, wheel).distance;
    EXPECT_GE(read, stands - 1e-9);
    EXPECT_LE(read, stands + NFinishedShapeCheck::kMostOverRead);
    const double tolerance = NFinishedShapeCheck::kSizingTolerance;
    if (stands > tolerance || stands <= tolerance - NFinishedShapeCheck::kMostOverRead) {
        EXPECT_EQ(read > tolerance, stands > tolerance) << "read " << read;
    }
}

} // namespace finishedshape

// Lenses of a few low waves, some hollow, in coarse outlines whose inner
// corners leave the edge up to a few hundredths of a millimetre out, against
// the exact edge of each: no outline reads nearer than its edge stands, nor
// further out than the check states.
TEST(FinishedShapeCheck, TheEdgeOfCoarseOutlinesIsNeverReadNearerThanItStands)
{
    finishedshape::Numbers numbers;
    int measured = 0;
    int near = 0; // outlines whose edge stands near the tolerance
    for (int tried = 0; measured < 200 && tried < 1000; ++tried) {
        const int count = 60 + static_cast<int>(numbers.Next() * 340);
        const double wheel = 5.0 + numbers.Next() * 20.0;
        double amplitude[8] = {};
        double phase[8] = {};
        for (int k = 2; k < 8; ++k) {
            amplitude[k] = numbers.Next() < 0.5 ? numbers.Next() * 45.0 / (k * k) : 0.0;
            phase[k] = numbers.Next() * 2.0 * finishedshape::kPi;
        }
        const double turn = numbers.Next() * 2.0 * finishedshape::kPi;
        std::vector<XY> outline;
        for (int i = 0; i < count; ++i) {
            const double a = 2.0 * finishedshape::kPi * (i + 0.37 * numbers.Next()) / count;
            double r = 25.0;
            for (int k = 2; k < 8; ++k)
                r += amplitude[k] * std::cos(k * a + phase[k]);
            outline.emplace_back(r * std::cos(a + turn), r * std::sin(a + turn));
        }
        if (numbers.Next() < 0.5)
            std::reverse(outline.begin(), outline.end());
        const finishedshape::RestingReference reference(outline, wheel);
        if (!reference.Holds())
            continue;
        ++measured;
        const double stands = reference.Departure();
        near += std::fabs(stands - NFinishedShapeCheck::kSizingTolerance) < 0.002 ? 1 : 0;
        SCOPED_TRACE(testing::Message() << "outline " << tried << ": " << count << " points, wheel " << wheel
                                        << " mm, edge " << stands << " mm out");
        finishedshape::ExpectReadsAsItStands(outline, wheel, stands);
    }
    EXPECT_EQ(measured, 200);
    EXPECT_GE(near, 10);
}

namespace finishedshape {

// A 25 mm round lens with a shallow inner corner at 0 degrees: two straight
// edges from (24.5, 0) out to the rim, turning by `turn` radians there, each
// in `pieces` pieces, the rim in `rim` points. The wheel resting on both
// edges stands the edge r (1 / cos(turn / 2) - 1) out at the corner.
std::vector<XY> Cornered(double turn, int pieces, int rim)
{
    const double corner = 24.5;
    const double rise = std::sin(turn / 2.0);
    const double length = -corner * rise + std::sqrt(corner * corner * rise * rise + 25.0 * 25.0 - corner * corner);
    const double across = length * std::cos(turn / 2.0);
    const double to = std::atan2(across, corner + length * rise);
    std::vector<XY> points;
    for (int k = 0; k < pieces; ++k) {
        const double s = length * k / pieces;
        points.emplace_back(corner + s * rise, s * std::cos(turn / 2.0));
    }
    for (int k = 0; k < rim; ++k) {
        const double a = to + (2.0 * kPi - 2.0 * to) * k / rim;
        points.emplace_back(25.0 * std::cos(a), 25.0 * std::sin(a));
    }
    for (int k = pieces; k > 0; --k) {
        const double s = length * k / pieces;
        points.emplace_back(corner + s * rise, -s * std::cos(turn / 2.0));
    }
    return points;
}

std::vector<XY> Turned(std::vector<XY> points, double angle, bool reversed)
{
    for (XY& p : points)
        p = {p.first * std::cos(angle) - p.second * std::sin(angle),
             p.first * std::sin(angle) + p.second * std::cos(angle)};
    if (reversed)
        std::reverse(points.begin(), points.end());
    return points;
}

} // namespace finishedshape

// An inner corner too shallow for the wheel to reach into: a corner whose
// edge stands 0.0052 mm out is asked about, one at 0.0045 mm is not, at
// every wheel, placing and fineness of the outline.
TEST(FinishedShapeCheck, AnInnerCornerJustBeyondTheToleranceIsAskedAndOneWithinItIsNot)
{
    for (const double stands : {0.001, 0.0045, 0.0052, 0.02})
        for (const double wheel : {5.0, 10.0, 20.0})
            for (const int pieces : {1, 4})
                for (const int rim : {240, 700})
                    for (const double angle : {0.0, 0.7, 2.3})
                        for (const bool reversed : {false, true}) {
                            SCOPED_TRACE(testing::Message() << stands << " mm out, wheel " << wheel << " mm, "
                                                            << pieces << " pieces, " << rim << " rim points, at "
                                                            << angle << ", reversed " << reversed);
                            const double turn = 2.0 * std::acos(wheel / (wheel + stands));
                            const std::vector<XY> outline =
                                finishedshape::Turned(finishedshape::Cornered(turn, pieces, rim), angle, reversed);
                            // The reference reads the same edge.
                            if (angle == 0.0 && !reversed) {
                                const finishedshape::RestingReference reference(outline, wheel);
                                ASSERT_TRUE(reference.Holds());
                                EXPECT_NEAR(reference.Departure(), stands, 1e-9);
                            }
                            finishedshape::ExpectReadsAsItStands(outline, wheel, stands);
                        }
}

namespace finishedshape {

// A 25 mm lens whose rim falls by `fall` mm over the turn, with a notch at 0
// degrees between a corner on the rim at 25 mm and one `width` mm away (on
// the fallen rim), whose bottom lies `fraction` of the way from the second
// to the first and `depth` mm below where the wheel resting on both corners
// dips. Returns the outline and that wheel's centre.
std::pair<std::vector<XY>, XY> Notch(double wheel, double width, double fall, double fraction, double depth)
{
    const XY one{25.0 * std::cos(width / 50.0), 25.0 * std::sin(width / 50.0)};
    const double low = 25.0 - fall;
    const XY other{low * std::cos(width / (2.0 * low)), -low * std::sin(width / (2.0 * low))};
    const double dx = one.first - other.first;
    const double dy = one.second - other.second;
    const double apart = std::hypot(dx, dy);
    const XY out{dy / apart, -dx / apart};
    const double height = std::sqrt(wheel * wheel - apart * apart / 4.0);
    const XY centre{0.5 * (one.first + other.first) + height * out.first,
                    0.5 * (one.second + other.second) + height * out.second};
    const double off = (fraction - 0.5) * apart;
    const double dip = height - std::sqrt(wheel * wheel - off * off);
    const XY bottom{other.first + fraction * dx - (dip + depth) * out.first,
                    other.second + fraction * dy - (dip + depth) * out.second};
    std::vector<XY> points;
    for (int k = 0; k < 3; ++k) {
        const double t = k / 3.0;
        points.emplace_back(bottom.first + t * (one.first - bottom.first),
                            bottom.second + t * (one.second - bottom.second));
    }
    const double from = std::atan2(one.second, one.first);
    const double to = 2.0 * kPi + std::atan2(other.second, other.first);
    for (int k = 0; k < 1500; ++k) {
        const double a = from + (to - from) * k / 1500;
        const double r = 25.0 - fall * k / 1500;
        points.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    for (int k = 0; k < 3; ++k) {
        const double t = 1.0 - k / 3.0;
        points.emplace_back(bottom.first + t * (other.first - bottom.first),
                            bottom.second + t * (other.second - bottom.second));
    }
    return {points, centre};
}

} // namespace finishedshape

// A notch the wheel bridges, resting on its two corners: the edge is that
// wheel's wherever the notch lies between them, however lopsided it is.
TEST(FinishedShapeCheck, ANotchIsReadFromTheWheelRestingOnBothItsCorners)
{
    int measured = 0;
    for (const double wheel : {5.0, 10.0, 20.0})
        for (const double width : {0.3, 0.5, 1.0})
            for (const double fall : {0.0, 0.01})
                for (const double fraction : {0.2, 0.5, 0.8})
                    for (const double depth : {0.003, 0.0052, 0.01, 0.03}) {
                        const auto [outline, centre] = finishedshape::Notch(wheel, width, fall, fraction, depth);
                        // The wheel resting on the corners must stand clear of the whole outline.
                        bool clear = true;
                        for (std::size_t i = 0; i < outline.size(); ++i) {
                            const XY& a = outline[i];
                            const XY& b = outline[(i + 1) % outline.size()];
                            const double dx = b.first - a.first;
                            const double dy = b.second - a.second;
                            const double t = std::clamp(
                                ((centre.first - a.first) * dx + (centre.second - a.second) * dy) / (dx * dx + dy * dy),
                                0.0, 1.0);
                            const double gap =
                                std::hypot(a.first + t * dx - centre.first, a.second + t * dy - centre.second);
                            clear = clear && gap >= wheel - 1e-9;
                        }
                        if (!clear)
                            continue;
                        ++measured;
                        // Its edge over the notch's points, the rays through the others meeting the rim.
                        double stands = 0.0;
                        for (const std::size_t i : {0, 1, 2}) {
                            for (const std::size_t k : {i, outline.size() - 1 - i}) {
                                const XY& q = outline[k];
                                const double rho = std::hypot(q.first, q.second);
                                const XY u{q.first / rho, q.second / rho};
                                const double along = u.first * centre.first + u.second * centre.second;
                                const double across = u.first * centre.second - u.second * centre.first;
                                stands = std::max(stands, along - std::sqrt(wheel * wheel - across * across) - rho);
                            }
                        }
                        SCOPED_TRACE(testing::Message()
                                     << "wheel " << wheel << " mm, notch " << width << " mm wide, rim fall " << fall
                                     << " mm, bottom at " << fraction << ", " << depth << " mm deep: edge " << stands
                                     << " mm out");
                        for (const double angle : {0.0, 1.9})
                            finishedshape::ExpectReadsAsItStands(finishedshape::Turned(outline, angle, false), wheel,
                                                                 stands);
                    }
    EXPECT_GE(measured, 60);
}
