/*
 * Pins down NAngle through its public calls, mostly with tables of worked angles that one loop
 * feeds through the method under test. The tests fall into two kinds: those that keep whole turns
 * as given, such as unit conversion, Add and exact equality, and those that fold an angle into a
 * window, such as operator+, Normalize and the Align calls. Where a limit matters, as at exactly
 * one turn or for infinity and NaN, the checks use exact comparison instead of a tolerance. The
 * last arc tests hold IsBetween to a simple reference computation bit for bit.
 */
#include "nutils/geometry/NAngle.h"
#include "nutils/tests/AngleSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using NUtils::NAngle;

namespace {

using AngleSupport::Deg;
using AngleSupport::kPi;
// Absolute tolerance. The unit table multiplies it by the size of the expected value, because
// rounding error grows with magnitude: 400 gradians are allowed 4e-10.
constexpr double kEps = 1e-12;

NAngle Rad(double r) { return NAngle(r, NAngle::RADIANS); }

} // namespace

TEST(NAngleUnits, OneValueInEveryUnit) {
    struct Case { double turns, radians, degrees, gradians; };
    const Case cases[] = {
        {0.0, 0.0, 0.0, 0.0},
        {0.25, kPi / 2, 90.0, 100.0},
        {0.5, kPi, 180.0, 200.0},
        {1.0, 2 * kPi, 360.0, 400.0},
        {-0.125, -kPi / 4, -45.0, -50.0},
        {370.0 / 360.0, 370.0 / 180.0 * kPi, 370.0, 3700.0 / 9.0}, // never wrapped
    };
    // Must stay in the same order as the values array in the loop, since one index picks both the
    // unit and its expected number.
    const NAngle::NUnits units[] = {NAngle::TURNS, NAngle::RADIANS, NAngle::DEGREES, NAngle::GRADIANS};
    for (const Case& c : cases) {
        const double values[] = {c.turns, c.radians, c.degrees, c.gradians};
        // Tries all 16 pairs per row, a unit to itself included, so an error in a single
        // conversion factor cannot hide behind its own inverse.
        for (int from = 0; from < 4; ++from) {
            const NAngle a(values[from], units[from]);
            for (int to = 0; to < 4; ++to) {
                EXPECT_NEAR(a.GetAngle(units[to]), values[to], kEps * std::max(1.0, std::fabs(values[to])))
                    << "from unit " << from << " to unit " << to << ", " << c.degrees << " deg";
            }
            EXPECT_NEAR(a.GetTurns(), c.turns, kEps);
            EXPECT_NEAR(a.GetRadians(), c.radians, kEps);
            EXPECT_NEAR(a.GetDegrees(), c.degrees, 1e-10);
            EXPECT_NEAR(a.GetGradians(), c.gradians, 1e-10);
        }
    }
}

// Exact equality throughout: whole, half and quarter turns must convert without any rounding, and
// each setter replaces the value left by the one before.
TEST(NAngleUnits, ExactTurnAndSetters) {
    NAngle a;
    EXPECT_EQ(a.GetRadians(), 0.0);
    a.SetTurns(1.0);
    EXPECT_EQ(a.GetRadians(), NAngle::TWO_PI);
    EXPECT_EQ(a.GetTurns(), 1.0);
    a.SetDegrees(180.0);
    EXPECT_EQ(a.GetRadians(), kPi);
    a.SetGradians(100.0);
    EXPECT_EQ(a.GetRadians(), kPi / 2);
    a.SetRadians(1.5);
    EXPECT_EQ(a.GetRadians(), 1.5);
}

// An unknown unit code is not an error: reading gives 0, setting keeps the old value, and
// constructing gives the zero angle.
TEST(NAngleUnits, UnknownUnitCode) {
    NAngle a(30.0, NAngle::DEGREES);
    for (int code : {-1, 4, 99}) {
        const auto unit = static_cast<NAngle::NUnits>(code);
        EXPECT_EQ(a.GetAngle(unit), 0.0) << code;
        a.SetAngle(123.0, unit);
        // Still 30 degrees, so the 123 passed with the unknown unit was dropped and not stored in
        // some default unit.
        EXPECT_NEAR(a.GetDegrees(), 30.0, 1e-12) << code;
    }
    const NAngle b(5.0, static_cast<NAngle::NUnits>(7));
    EXPECT_EQ(b.GetRadians(), 0.0);
}

TEST(NAngleValue, CopiesAndTrigonometry) {
    const NAngle a(60.0, NAngle::DEGREES);
    const NAngle fromPointer(&a);
    EXPECT_EQ(fromPointer, a);
    // The typed null selects the pointer constructor, for which a null source means angle zero.
    EXPECT_EQ(NAngle(static_cast<const NAngle*>(nullptr)).GetRadians(), 0.0);
    NAngle assigned;
    assigned = a;
    EXPECT_EQ(assigned, a);
    EXPECT_NEAR(a.Sin(), std::sqrt(3.0) / 2, kEps);
    EXPECT_NEAR(a.Cos(), 0.5, kEps);
    EXPECT_NEAR(a.Tan(), std::sqrt(3.0), 1e-12);
}

// operator+ folds its result into one turn, while operator-, Add and Subtract do not. For 350 and
// 20 the operator gives 10 but Add leaves 370; 10 - 20 stays -10.
TEST(NAngleArithmetic, SumWrapsDifferenceDoesNot) {
    struct Case { double a, b, sum, diff; };
    const Case cases[] = {
        {350, 20, 10, 330},
        {10, 20, 30, -10},
        {180, 180, 0, 0},
        {-90, -90, 180, 0},
        {720, 30, 30, 690},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR((Deg(c.a) + Deg(c.b)).GetDegrees(), c.sum, 1e-9) << c.a << " + " << c.b;
        EXPECT_NEAR((Deg(c.a) - Deg(c.b)).GetDegrees(), c.diff, 1e-9) << c.a << " - " << c.b;
        NAngle x = Deg(c.a);
        x.Add(Deg(c.b));
        EXPECT_NEAR(x.GetDegrees(), c.a + c.b, 1e-9);
        // Add changed x in place, so it is set again before Subtract.
        x = Deg(c.a);
        x.Subtract(Deg(c.b));
        EXPECT_NEAR(x.GetDegrees(), c.diff, 1e-9);
    }
}

// Equality compares the stored number, not the direction: 0 and one full turn point the same way
// and still differ. There is no tolerance, so neighbouring doubles are unequal as well.
TEST(NAngleArithmetic, ExactComparison) {
    EXPECT_NE(Rad(0.0), NAngle(1.0, NAngle::TURNS));
    EXPECT_EQ(Rad(1.25), Rad(1.25));
    EXPECT_NE(Rad(1.25), Rad(std::nextafter(1.25, 2.0)));
    // NaN is unequal to itself, and != has to agree with == on that.
    const NAngle nan = Rad(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(nan != nan);
}

// Normalize folds into 0 up to but not including 2 pi. 7 pi loses three turns and becomes pi; a
// full turn in either direction becomes 0.
TEST(NAngleWrap, Normalize) {
    struct Case { double in, out; };
    const Case cases[] = {
        {-kPi / 2, 3 * kPi / 2},
        {2 * kPi, 0.0},
        {0.0, 0.0},
        {1.0, 1.0},
        {-2 * kPi, 0.0},
        {7 * kPi, kPi},
        {-0.0, 0.0},
    };
    for (const Case& c : cases) {
        NAngle a = Rad(c.in);
        a.Normalize();
        EXPECT_NEAR(a.GetRadians(), c.out, 1e-12) << c.in;
        // The range limits are exact. The tolerance above would let a result such as -1e-13 pass
        // for 0.
        EXPECT_GE(a.GetRadians(), 0.0);
        EXPECT_LT(a.GetRadians(), 2 * kPi);
    }
}

TEST(NAngleWrap, NormalizeEndsOnHugeAndNonFiniteValues) {
    // Around 1e300 neighbouring doubles lie far more than 2 pi apart, so subtracting one turn
    // changes nothing and a loop that wraps by subtraction would never end.
    NAngle huge = Rad(1e300);
    huge.Normalize();
    EXPECT_GE(huge.GetRadians(), 0.0);
    EXPECT_LT(huge.GetRadians(), 2 * kPi);
    NAngle hugeNeg = Rad(-1e12 - 0.5);
    hugeNeg.Normalize();
    EXPECT_GE(hugeNeg.GetRadians(), 0.0);
    EXPECT_LT(hugeNeg.GetRadians(), 2 * kPi);
    // Infinity has no direction, so both calls answer NaN instead of some arbitrary angle.
    for (double v : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
        NAngle a = Rad(v);
        a.Normalize();
        EXPECT_TRUE(std::isnan(a.GetRadians())) << v;
        EXPECT_TRUE(std::isnan(NAngle::AngleDelta(v, 0.0))) << v;
    }
}

// The separation is unsigned and at most pi, whichever way round the arguments come and however
// many turns they hold: 9 pi/4 and -pi/4 are 5 pi/2 apart, which folds to pi/2.
TEST(NAngleDelta, AngleDelta) {
    struct Case { double a, b, d; };
    const Case cases[] = {
        {0.1, 2 * kPi - 0.1, 0.2},
        {0.0, kPi, kPi},
        {kPi, 0.0, kPi},
        {1.0, 1.0, 0.0},
        {-kPi / 2, kPi / 2, kPi},
        {5 * kPi / 2, -kPi / 2, kPi},
        {0.0, 3 * kPi / 2, kPi / 2},
        {9 * kPi / 4, -kPi / 4, kPi / 2},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(NAngle::AngleDelta(c.a, c.b), c.d, 1e-12) << c.a << ", " << c.b;
    }
    // Exactly half a turn sits on the fold and must come back as pi to the last bit.
    EXPECT_EQ(NAngle::AngleDelta(0.0, kPi), kPi);
}

// Both give the same direction in different ranges: Atan2 may go negative, ComputeAngle adds a
// turn then. For y = -1, x = -1 that is -3 pi/4 against 5 pi/4. The origin gives 0 in both.
TEST(NAngleDelta, Atan2AndComputeAngle) {
    struct Case { double y, x, atan2; double computeAngle; };
    const Case cases[] = {
        {0, 0, 0, 0},
        {-1, 0, -kPi / 2, 3 * kPi / 2},
        {1, 0, kPi / 2, kPi / 2},
        {0, -1, kPi, kPi},
        {0, 1, 0, 0},
        {-1, -1, -3 * kPi / 4, 5 * kPi / 4},
        {1, 1, kPi / 4, kPi / 4},
    };
    for (const Case& c : cases) {
        // Starts from a value no row expects, so a result of 0 proves that Atan2 wrote it.
        NAngle a = Deg(77);
        a.Atan2(c.y, c.x);
        EXPECT_NEAR(a.GetRadians(), c.atan2, 1e-12) << c.y << ", " << c.x;
        // ComputeAngle takes x first.
        EXPECT_NEAR(NAngle::ComputeAngle(c.x, c.y), c.computeAngle, 1e-12) << c.x << ", " << c.y;
    }
    // Guards the argument order: read as y first, the same call would give pi.
    EXPECT_NEAR(NAngle::ComputeAngle(0, -1), 3 * kPi / 2, 1e-12);
}

// Both shift by whole turns. AlignHigher lands from ref up to just under ref + 360, AlignLower
// from ref - 360 up to just under ref. With ref at 10, 369 stays 369 going higher, because 9 would
// be below ref, and becomes 9 going lower.
TEST(NAngleDelta, AlignHigherAndLower) {
    struct Case { double in, higher, lower; };
    const Case cases[] = {
        {-345, 15, -345},
        {735, 15, -345},
        {15, 15, -345},
        {100, 100, -260},
        {369, 9 + 360, 9},
        {-700, 20, -340},
    };
    const NAngle ref = Deg(10);
    for (const Case& c : cases) {
        NAngle h = Deg(c.in);
        h.AlignHigher(ref);
        EXPECT_NEAR(h.GetDegrees(), c.higher, 1e-9) << c.in;
        EXPECT_GE(h.GetTurns(), ref.GetTurns());
        EXPECT_LT(h.GetTurns(), ref.GetTurns() + 1.0);
        NAngle l = Deg(c.in);
        l.AlignLower(ref);
        EXPECT_NEAR(l.GetDegrees(), c.lower, 1e-9) << c.in;
    }
    // An angle equal to ref belongs to the higher window only, so AlignLower takes it down a full
    // turn.
    NAngle same = ref;
    same.AlignHigher(ref);
    EXPECT_EQ(same, ref);
    same.AlignLower(ref);
    EXPECT_NEAR(same.GetRadians(), ref.GetRadians() - 2 * kPi, 1e-15);
}

TEST(NAngleDelta, AlignEndsOnFarAndNonFiniteValues) {
    for (double v : {1e15, -1e15, 1e300, -1e300}) {
        NAngle far = Rad(v);
        far.AlignHigher(Deg(10));
        EXPECT_GE(far.GetTurns(), Deg(10).GetTurns()) << v;
        EXPECT_LT(far.GetTurns(), Deg(10).GetTurns() + 1.0) << v;
    }
    // Unlike Normalize, which turns infinity into NaN, alignment leaves it infinite.
    NAngle inf = Rad(std::numeric_limits<double>::infinity());
    inf.AlignHigher(Deg(10));
    EXPECT_TRUE(std::isinf(inf.GetRadians()));
}

// GetDelta is self minus other folded into one turn, so swapping the two matters: 20 one way, 340
// the other. GetSmallDelta takes the shorter way round and gives 20 for both.
TEST(NAngleDelta, GetDeltaAndSmallDelta) {
    struct Case { double self, other, delta, small; };
    const Case cases[] = {
        {10, 350, 20, 20},
        {350, 10, 340, 20},
        {270, 90, 180, 180},
        {90, 270, 180, 180},
        {45, 45, 0, 0},
        {-30, 30, 300, 60},
        {400, 0, 40, 40},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Deg(c.self).GetDelta(Deg(c.other)).GetDegrees(), c.delta, 1e-9) << c.self << " from " << c.other;
        EXPECT_NEAR(Deg(c.self).GetSmallDelta(Deg(c.other)).GetDegrees(), c.small, 1e-9) << c.self << ", " << c.other;
    }
}

// The arc runs upwards from a to b with both ends included, and the fraction is the distance past
// a over the arc length. From 350 to 10 is 20 degrees, so 0 lies 10 past a, at 0.5.
TEST(NAngleDelta, IsBetween) {
    struct Case { double self, a, b; bool between; double fraction; };
    const Case cases[] = {
        {0, 350, 10, true, 0.5},
        {20, 350, 10, false, 0},
        {350, 350, 10, true, 0.0},
        {10, 350, 10, true, 1.0},
        {345, 350, 10, false, 0},
        {45, 0, 90, true, 0.5},
        {-315, 0, 90, true, 0.5}, // one turn below still lies on the arc
        {135, 0, 90, false, 0},
        {180, 90, 0, true, 1.0 / 3.0}, // arc of 270 degrees
    };
    for (const Case& c : cases) {
        // No valid fraction is negative, so -1 shows whether the call wrote anything.
        double f = -1.0;
        EXPECT_EQ(Deg(c.self).IsBetween(Deg(c.a), Deg(c.b), &f), c.between) << c.self << " on " << c.a << ".." << c.b;
        if (c.between) {
            EXPECT_NEAR(f, c.fraction, 1e-9) << c.self;
        } else {
            EXPECT_EQ(f, -1.0) << "fraction untouched";
        }
        EXPECT_EQ(Deg(c.self).IsBetween(Deg(c.a), Deg(c.b)), c.between);
    }
}

// The arc test as it reads with two plain remainders; IsBetween must give the
// same answer and the same fraction, bit for bit, for any angles.
TEST(NAngleDelta, IsBetweenMatchesThePlainRemainders) {
    // fmod keeps the sign of its first argument, hence the added turn. For self -1e-17 and a 0
    // that sum rounds to exactly 2 pi; the second fmod brings it back to 0, so with b 100 the
    // fraction is 0 and not 2 pi / 100.
    const auto plain = [](double self, double a, double b, double* fraction) {
        double f = std::fmod(self - a, NAngle::TWO_PI);
        if (f < 0.0)
            f += NAngle::TWO_PI;
        // Only one turn is ever added and none taken off: b - a = 100 stays 100 and takes in every
        // finite self, while a far above b leaves the arc negative and empty.
        double e = b - a;
        if (e < 0.0)
            e += NAngle::TWO_PI;
        // Negated on purpose: with NaN on either side the comparison is false, so the angle counts
        // as off the arc.
        if (!(f <= e))
            return false;
        *fraction = std::fmod(f, NAngle::TWO_PI) / e;
        return true;
    };
    // The radians an angle made with Rad keeps.
    const auto kept = [](double x) { return (NAngle::TWO_PI * x) / NAngle::TWO_PI; };
    const double turn = NAngle::TWO_PI;
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {0.0, -0.0, 1e-300, -1e-17, 0.5, 3.0, turn, -turn, std::nextafter(turn, 0.0),
                             std::nextafter(turn, 10.0), -std::nextafter(turn, 0.0), 2 * turn - 1e-15, 7.5,
                             -7.5, 1e6, -1e9, 1e300, inf, -inf, std::numeric_limits<double>::quiet_NaN()};
    int compared = 0;
    for (double self : values)
        for (double a : values)
            for (double b : {0.0, 1.0, 6.0, turn, -1.0, 100.0}) {
                double got = -1.0;
                double want = -1.0;
                const bool between = Rad(self).IsBetween(Rad(a), Rad(b), &got);
                ASSERT_EQ(between, plain(kept(self), kept(a), kept(b), &want)) << self << " on " << a << ".." << b;
                if (between) {
                    // Compares bytes because == would treat 0.0 and -0.0 as equal and would reject
                    // the NaN that 0 / 0 gives when self, a and b are all 0.
                    ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << self << " on " << a << ".." << b << ": " << got
                                                                        << " against " << want;
                    ++compared;
                }
            }
    // Of the 2400 combinations many are off the arc; this makes sure that enough fractions were
    // really compared.
    EXPECT_GT(compared, 100);
}

TEST(NAngleDelta, IsBetweenEmptyArcAndNaN) {
    double f = -1.0;
    // An arc of length 0 still contains its single point, but the fraction there has no value.
    EXPECT_TRUE(Deg(30).IsBetween(Deg(30), Deg(30), &f));
    EXPECT_TRUE(std::isnan(f)); // 0 / 0
    EXPECT_FALSE(Deg(31).IsBetween(Deg(30), Deg(30)));
    EXPECT_FALSE(Rad(std::numeric_limits<double>::quiet_NaN()).IsBetween(Deg(0), Deg(90)));
}
