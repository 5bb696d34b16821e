/*
 * Checks the numeric helpers: matrices, polynomials, smoothing filters, interpolation over angles
 * and tables, and sign and arctangent. Small adapters build a matrix from nested rows, compare one
 * with expected rows and turn a thrown error into its text, so that most tests are tables of
 * inputs and results. The matrix tests go from storage through row operations and LU factors to
 * inversion and end with a least squares fit that uses them together. Many also fix what happens
 * on bad input, which is ignored, answered with NaN or thrown depending on the call.
 */
#include "nutils/geometry/NAngle.h"
#include "nutils/geometry/NFilter.h"
#include "nutils/geometry/NInterpolate.h"
#include "nutils/geometry/NMath.h"
#include "nutils/geometry/NMatrix.h"
#include "nutils/geometry/NPolynomial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using NUtils::NAngle;
using NUtils::NFilter;
using NUtils::NInterpolate;
using NUtils::NMath;
using NUtils::NMatrix;
using NUtils::NPolynomial;

namespace {

using Rows = std::vector<std::vector<double>>;

// Needs at least one row, and the first row sets the column count.
NMatrix Make(const Rows& rows) {
    // The constructor takes columns first, while SetNumber and GetNumber take the row first.
    // Swapping the two here would only go unnoticed for square input.
    NMatrix m(static_cast<std::uint32_t>(rows.front().size()), static_cast<std::uint32_t>(rows.size()));
    for (std::uint32_t r = 0; r < rows.size(); ++r) {
        for (std::uint32_t c = 0; c < rows[r].size(); ++c) {
            m.SetNumber(r, c, rows[r][c]);
        }
    }
    return m;
}

void ExpectMatrix(const NMatrix& m, const Rows& rows, double eps = 1e-12) {
    // ASSERT leaves the function on a wrong size, before GetNumber could throw for a cell that
    // does not exist.
    ASSERT_EQ(m.GetNbRows(), rows.size());
    ASSERT_EQ(m.GetNbCols(), rows.front().size());
    for (std::uint32_t r = 0; r < rows.size(); ++r) {
        for (std::uint32_t c = 0; c < rows[r].size(); ++c) {
            EXPECT_NEAR(m.GetNumber(r, c), rows[r][c], eps) << "(" << r << ", " << c << ")";
        }
    }
}

bool AllFinite(const NMatrix& m) {
    for (std::uint32_t r = 0; r < m.GetNbRows(); ++r) {
        for (std::uint32_t c = 0; c < m.GetNbCols(); ++c) {
            if (!std::isfinite(m.GetNumber(r, c))) return false;
        }
    }
    return true;
}

// Catches only runtime_error and what derives from it; other exceptions go on to the test
// framework. The fixed text for a normal return makes a missing throw show up as a plain string
// mismatch.
std::string Message(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no exception";
}

constexpr double kDeg = NAngle::PI / 180.0;

} // namespace

// Out of range access differs by direction: SetNumber drops the value silently, GetNumber throws.
TEST(NMatrix, SizeAndIndexing) {
    NMatrix m(4, 3); // 4 columns, 3 rows
    EXPECT_EQ(m.GetNbCols(), 4u);
    EXPECT_EQ(m.GetNbRows(), 3u);
    EXPECT_EQ(m.GetNumber(2, 3), 0.0);
    m.SetNumber(2, 3, 7.5);
    EXPECT_EQ(m.GetNumber(2, 3), 7.5);
    m.SetNumber(5, 0, 1.0); // ignored
    m.SetNumber(0, 4, 1.0); // ignored
    EXPECT_EQ(Message([&] { m.GetNumber(5, 0); }), "ERR_MATRIX_INVALID_INDEX_ACCESS_REQUESTED");
    EXPECT_EQ(Message([&] { m.GetNumber(0, 4); }), "ERR_MATRIX_INVALID_INDEX_ACCESS_REQUESTED");

    // Going from 4 to 5 columns changes the row length, yet each number must stay at its own row
    // and column and new cells read 0.
    m.Resize(5, 4);
    EXPECT_EQ(m.GetNumber(2, 3), 7.5);
    EXPECT_EQ(m.GetNumber(3, 4), 0.0);
    m.Resize(2, 2);
    EXPECT_EQ(Message([&] { m.GetNumber(2, 3); }), "ERR_MATRIX_INVALID_INDEX_ACCESS_REQUESTED");

    // The row count alone running ahead of the storage must not reach past it.
    m.SetNbRows(6);
    EXPECT_EQ(m.GetNbRows(), 6u);
    EXPECT_EQ(Message([&] { m.GetNumber(4, 0); }), "ERR_MATRIX_INVALID_INDEX_ACCESS_REQUESTED");
    // Row 4 is within the count but has no storage yet, so the write is dropped; after Resize
    // provides the row, the cell reads 0 and not 1.
    m.SetNumber(4, 0, 1.0);
    m.Resize(2, 6);
    EXPECT_EQ(m.GetNumber(4, 0), 0.0);

    m.Clear();
    EXPECT_EQ(m.GetNbCols(), 0u);
    EXPECT_EQ(m.GetNbRows(), 0u);
}

TEST(NMatrix, AssignmentAndProduct) {
    NMatrix a = Make({{1, 2, 3}, {4, 5, 6}}); // 2 x 3
    NMatrix b = Make({{7, 8}, {9, 10}, {11, 12}}); // 3 x 2
    // The columns on the left must match the rows on the right. The first cell is 1 * 7 + 2 * 9 +
    // 3 * 11 = 58.
    ExpectMatrix(a * b, {{58, 64}, {139, 154}});
    ExpectMatrix(b * a, {{39, 54, 69}, {49, 68, 87}, {59, 82, 105}});
    EXPECT_EQ(Message([&] { a * a; }), "ERR_MATRIX_MULTIPLICATION_DIMENSION_MISMATCH");

    NMatrix three(3, 3);
    // Assignment does not resize: the target must already have the size of the source, otherwise
    // it throws and the target keeps its contents. That is why c below is made with 3 columns and
    // 2 rows first.
    EXPECT_EQ(Message([&] { three = NMatrix(2, 2); }), "ERR_MATRIX_ASSIGNMENT_DIMENSION_MISMATCH");
    EXPECT_EQ(three.GetNumber(0, 0), 0.0);
    NMatrix c(3, 2);
    c = a;
    ExpectMatrix(c, {{1, 2, 3}, {4, 5, 6}});
    const NMatrix copy(a);
    ExpectMatrix(copy, {{1, 2, 3}, {4, 5, 6}});

    a.Transpose();
    ExpectMatrix(a, {{1, 4}, {2, 5}, {3, 6}});
}

// SubstractRow takes a multiple of the second row from the first. Row 0 is already {1, 2} by then,
// so row 1 becomes {1, 1} - 0.5 * {1, 2} = {0.5, 0}; before the division it would have been {0,
// -1}. Division by 0 and unknown rows change nothing.
TEST(NMatrix, RowOperations) {
    NMatrix m = Make({{2, 4}, {1, 1}});
    m.DivideRow(0, 2);
    m.DivideRow(1, 0);  // ignored
    m.DivideRow(7, 3);  // ignored
    m.SubstractRow(1, 0, 0.5);
    m.SubstractRow(1, 9, 1); // ignored
    m.SubstractRow(9, 1, 1); // ignored
    ExpectMatrix(m, {{1, 2}, {0.5, 0}});
}

// The last column holds the right-hand side. Diagonal reduces the columns before it in place,
// which leaves the solution in that last column, one unknown per row.
TEST(NMatrix, GaussJordanSolvesAugmentedSystem) {
    struct Case { Rows system; std::vector<double> solution; };
    const Case cases[] = {
        {{{1, 1, 1, 6}, {1, 2, 4, 11}, {1, 3, 9, 18}}, {3, 2, 1}},
        // Parabola c0 + c1 x + c2 x^2 through (-1, 2), (0, 1), (2, 5): 1 + x^2.
        {{{1, -1, 1, 2}, {1, 0, 0, 1}, {1, 2, 4, 5}}, {1, 0, 1}},
        // Through (1, 1), (2, 0), (4, 3): c0 = 11/3, c1 = -7/2, c2 = 5/6.
        {{{1, 1, 1, 1}, {1, 2, 4, 0}, {1, 4, 16, 3}}, {11.0 / 3, -3.5, 5.0 / 6}},
        {{{2, 1, 5}, {1, 3, 10}}, {1, 3}},
    };
    for (const Case& c : cases) {
        NMatrix m = Make(c.system);
        m.Diagonal();
        const std::uint32_t last = m.GetNbCols() - 1;
        for (std::uint32_t r = 0; r < m.GetNbRows(); ++r) {
            EXPECT_NEAR(m.GetNumber(r, last), c.solution[r], 1e-12) << r;
            EXPECT_NEAR(m.GetNumber(r, r), 1.0, 1e-12);
        }
    }
    // A zero pivot is skipped, not divided by: no exception, elimination goes on.
    NMatrix singular = Make({{0, 1, 1}, {0, 1, 2}});
    EXPECT_NO_THROW(singular.Diagonal());
}

// L carries the pivots and U has ones on its diagonal. Here L's first column is 4, 6, then U gets
// 3 / 4 = 0.75 and L's last cell is 3 - 6 * 0.75 = -1.5. The letter 'x' gives U as well, with no
// error.
TEST(NMatrix, LUDecompositionCroutForm) {
    const NMatrix a = Make({{4, 3}, {6, 3}});
    const NMatrix l = a.LUDecomposition('L');
    const NMatrix u = a.LUDecomposition('U');
    ExpectMatrix(l, {{4, 0}, {6, -1.5}});
    ExpectMatrix(u, {{1, 0.75}, {0, 1}});
    ExpectMatrix(l * u, {{4, 3}, {6, 3}});
    ExpectMatrix(a.LUDecomposition('x'), {{1, 0.75}, {0, 1}});

    const NMatrix b = Make({{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}});
    ExpectMatrix(b.LUDecomposition('L') * b.LUDecomposition('U'), {{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}});
}

TEST(NMatrix, Invert) {
    struct Case { Rows in, out; };
    const Case cases[] = {
        {{{4, 7}, {2, 6}}, {{0.6, -0.7}, {-0.2, 0.4}}},
        {{{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}}, {{0.75, 0.5, 0.25}, {0.5, 1, 0.5}, {0.25, 0.5, 0.75}}},
        {{{1, 2, 3}, {0, 1, 4}, {5, 6, 0}}, {{-24, 18, 5}, {20, -15, -4}, {-5, 4, 1}}},
        {{{5}}, {{0.2}}},
    };
    for (const Case& c : cases) {
        // Invert overwrites m, so the product below has to build the input again.
        NMatrix m = Make(c.in);
        m.Invert(m.GetNbRows());
        ExpectMatrix(m, c.out, 1e-12);
        // And back: A * A^-1 = I.
        const NMatrix id = Make(c.in) * m;
        for (std::uint32_t r = 0; r < id.GetNbRows(); ++r) {
            for (std::uint32_t k = 0; k < id.GetNbCols(); ++k) {
                EXPECT_NEAR(id.GetNumber(r, k), r == k ? 1.0 : 0.0, 1e-12);
            }
        }
    }
}

TEST(NMatrix, InvertSingularAndWrongSize) {
    // This matrix is its own inverse on paper, but without a row exchange the division by the zero
    // pivot leaves infinities or NaN. No exception tells the caller, who has to look at the
    // numbers.
    NMatrix swap = Make({{0, 1}, {1, 0}}); // zero first pivot, no row exchange
    EXPECT_NO_THROW(swap.Invert(2));
    EXPECT_FALSE(AllFinite(swap));

    // The error depends on how shape and requested size disagree, but in all three cases the
    // matrix keeps its contents.
    NMatrix wide = Make({{1, 2, 3}, {4, 5, 6}});
    EXPECT_EQ(Message([&] { wide.Invert(2); }), "ERR_MATRIX_ASSIGNMENT_DIMENSION_MISMATCH");
    ExpectMatrix(wide, {{1, 2, 3}, {4, 5, 6}});
    NMatrix tall = Make({{1, 2}, {3, 4}, {5, 6}});
    EXPECT_EQ(Message([&] { tall.Invert(3); }), "ERR_MATRIX_INVALID_INDEX_ACCESS_REQUESTED");
    ExpectMatrix(tall, {{1, 2}, {3, 4}, {5, 6}});
    NMatrix square = Make({{1, 2}, {3, 4}});
    EXPECT_EQ(Message([&] { square.Invert(3); }), "ERR_MATRIX_ASSIGNMENT_DIMENSION_MISMATCH");
    ExpectMatrix(square, {{1, 2}, {3, 4}});
}

TEST(NMatrix, SubstitutionAndColumns) {
    // Solves L z = e, where e is the given column of the identity, from the top down: z0 = 1 / 2,
    // then z1 = (0 - 1 * 0.5) / 4 = -0.125.
    const NMatrix l = Make({{2, 0}, {1, 4}});
    ExpectMatrix(NMatrix::FindZVector(l, 0), {{0.5}, {-0.125}});
    ExpectMatrix(NMatrix::FindZVector(l, 1), {{0}, {0.25}});
    // Solves U x = z from the bottom up: x1 = 2, then x0 = 7 - 3 * 2 = 1. Doing both steps for
    // each identity column and storing the results with FillMatrixColumn builds an inverse.
    const NMatrix u = Make({{1, 3}, {0, 1}});
    ExpectMatrix(NMatrix::FindXVector(u, Make({{7}, {2}})), {{1}, {2}});

    NMatrix m(2, 2);
    m.FillMatrixColumn(1, Make({{5}, {6}}));
    ExpectMatrix(m, {{0, 5}, {0, 6}});
    // The source must be exactly one column wide; two columns and none are both refused.
    EXPECT_EQ(Message([&] { m.FillMatrixColumn(0, NMatrix(2, 2)); }), "ERR_MATRIX_COLUMN_ASSIGNMENT");
    EXPECT_EQ(Message([&] { m.FillMatrixColumn(0, NMatrix(0, 2)); }), "ERR_MATRIX_COLUMN_ASSIGNMENT");
}

TEST(NMatrix, NormalEquationsFitAParabola) {
    // Least squares through the normal equations (A^T A)^-1 A^T y, as outline
    // smoothing uses them: exact samples of y = 2 - x + 0.5x^2.
    const std::vector<double> xs = {-2, -1, 0, 1, 2, 3};
    // One row per sample and one column per unknown, holding 1, x and x^2.
    NMatrix a(3, static_cast<std::uint32_t>(xs.size()));
    NMatrix y(1, static_cast<std::uint32_t>(xs.size()));
    for (std::uint32_t i = 0; i < xs.size(); ++i) {
        a.SetNumber(i, 0, 1);
        a.SetNumber(i, 1, xs[i]);
        a.SetNumber(i, 2, xs[i] * xs[i]);
        y.SetNumber(i, 0, 2 - xs[i] + 0.5 * xs[i] * xs[i]);
    }
    // Transpose works in place, so it gets a copy; a itself is still needed for the product.
    NMatrix at(a);
    at.Transpose();
    NMatrix ata = at * a;
    ata.Invert(3);
    // Looser than elsewhere, because forming A^T A magnifies rounding errors before the inversion.
    ExpectMatrix(ata * at * y, {{2}, {-1}, {0.5}}, 1e-9);
}

TEST(NMatrix, PrintTrad) {
    std::ostringstream out;
    // Two spaces follow every number, the last in a row included, and a newline comes before the
    // first row.
    Make({{1, 2.5}, {-3, 0}}).PrintTrad(out);
    EXPECT_EQ(out.str(), "\n1  2.5  \n-3  0  \n");
}

// Coefficient i belongs to x^i, so 1 + 2x + 3x^2 at 2 is 1 + 4 + 12 = 17. Indexes beyond the terms
// read as 0 and ignore writes.
TEST(NPolynomial, CoefficientsAndValue) {
    NPolynomial p(3);
    EXPECT_EQ(p.getNbrOfTerm(), 3u);
    p.SetCoefficient(0, 1);
    p.SetCoefficient(1, 2);
    p.SetCoefficient(2, 3);
    p.SetCoefficient(3, 9); // beyond the terms: ignored
    EXPECT_EQ(p.GetCoefficient(3), 0.0);
    EXPECT_EQ(p.GetCoefficient(7), 0.0);
    struct Case { double x, y; };
    for (const Case& c : {Case{2, 17}, Case{0, 1}, Case{-1, 2}, Case{0.5, 2.75}}) {
        EXPECT_DOUBLE_EQ(p.GetY(c.x), c.y) << c.x;
    }
    const NPolynomial copy(p);
    EXPECT_EQ(copy.GetY(2), 17);

    NPolynomial quartic(5);
    for (std::uint32_t i = 0; i < 5; ++i) quartic.SetCoefficient(i, 1);
    EXPECT_EQ(quartic.GetY(2), 31);
    // More terms than coefficients: only the five count, nothing read beyond.
    NPolynomial big(8);
    // The count still reports 8, but the value at 2 is 1 + 2 + 4 + 8 + 16 = 31, the same as for
    // five terms.
    for (std::uint32_t i = 0; i < 8; ++i) big.SetCoefficient(i, 1);
    EXPECT_EQ(big.getNbrOfTerm(), 8u);
    EXPECT_EQ(big.GetY(2), 31);
    EXPECT_EQ(big.GetCoefficient(5), 0.0);
}

// Each coefficient is multiplied by its power and moves down one place, so 4x^3 becomes 12 at
// index 2 and one term is lost.
TEST(NPolynomial, Derivative) {
    NPolynomial p(4); // 1 + 2x + 3x^2 + 4x^3
    for (std::uint32_t i = 0; i < 4; ++i) p.SetCoefficient(i, i + 1.0);
    const auto d = p.GetDerivative();
    ASSERT_EQ(d->getNbrOfTerm(), 3u);
    EXPECT_EQ(d->GetCoefficient(0), 2);
    EXPECT_EQ(d->GetCoefficient(1), 6);
    EXPECT_EQ(d->GetCoefficient(2), 12);
    EXPECT_EQ(NPolynomial(1).GetDerivative()->getNbrOfTerm(), 0u);
    // The term count must stop at 0, since an unsigned count taken below 0 would wrap to a huge
    // number.
    EXPECT_EQ(NPolynomial(0).GetDerivative()->getNbrOfTerm(), 0u);
}

// Roots are compared by position, with the one using +sqrt first. For -x^2 + 5x + 6 the square
// root is 7, so (-5 + 7) / -2 = -1 comes before (-5 - 7) / -2 = 6. Constants, cubics and empty
// polynomials give an empty list.
TEST(NPolynomial, SolveForZeroes) {
    struct Case { std::vector<double> coefficients; std::vector<double> roots; };
    const Case cases[] = {
        {{2, 1}, {-2}},
        {{2, -3, 1}, {2, 1}},
        {{-4, 0, 1}, {2, -2}},
        {{6, 5, -1}, {-1, 6}}, // a < 0: the + root first
        {{1, 1, 1, 1}, {}},    // cubic
        {{5}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        NPolynomial p(static_cast<std::uint32_t>(c.coefficients.size()));
        for (std::uint32_t i = 0; i < c.coefficients.size(); ++i) p.SetCoefficient(i, c.coefficients[i]);
        const std::vector<double> roots = p.SolveForZeroes();
        ASSERT_EQ(roots.size(), c.roots.size());
        for (std::size_t i = 0; i < roots.size(); ++i) {
            EXPECT_NEAR(roots[i], c.roots[i], 1e-12);
        }
    }
    // A quadratic without real roots still returns two entries, both NaN, so a non-empty list does
    // not mean that roots exist.
    NPolynomial noReal(3); // 1 + x^2
    noReal.SetCoefficient(0, 1);
    noReal.SetCoefficient(2, 1);
    const auto roots = noReal.SolveForZeroes();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_TRUE(std::isnan(roots[0]) && std::isnan(roots[1]));
}

TEST(NFilter, WeightedAverageAndSavitzkyGolay) {
    // These three calls fix the weights at 1/4, 1/2 and 1/4: the 4 at one end counts as 1, and so
    // does the 2 in the middle.
    EXPECT_EQ(NFilter::WeightedAvg(1, 2, 3), 2);
    EXPECT_EQ(NFilter::WeightedAvg(4, 0, 0), 1);
    EXPECT_EQ(NFilter::WeightedAvg(0, 2, 0), 1);
    for (double v : {0.0, 1.0, -7.25, 31.5}) {
        EXPECT_NEAR(NFilter::SavitzkyGolay(v, v, v, v, v, v, v, v, v), v, 1e-12);
    }
    // A quadratic smoother keeps a parabola: samples of x^2 at -4..4 give 0.
    EXPECT_NEAR(NFilter::SavitzkyGolay(16, 9, 4, 1, 0, 1, 4, 9, 16), 0, 1e-12);
    // and a straight line: samples 1..9 give 5.
    EXPECT_NEAR(NFilter::SavitzkyGolay(1, 2, 3, 4, 5, 6, 7, 8, 9), 5, 1e-12);
    // The weight of each sample, one at a time, against the closed form of the
    // quadratic smoothing weights over 2m + 1 points:
    // w(i) = 3 (3m^2 + 3m - 1 - 5 i^2) / ((2m + 3)(2m + 1)(2m - 1)), m = 4.
    const int m = 4;
    // A single 1 among zeros makes the filter return the weight of that place. The middle one is 3
    // * 59 / 693, about 0.255, and the outer ones are 3 * (59 - 80) / 693 = -1/11, so end samples
    // count against the result.
    for (int i = -m; i <= m; ++i) {
        const double w = 3.0 * (3 * m * m + 3 * m - 1 - 5 * i * i) / ((2 * m + 3) * (2 * m + 1) * (2 * m - 1));
        double p[9] = {};
        p[i + m] = 1;
        EXPECT_NEAR(NFilter::SavitzkyGolay(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]), w, 1e-15) << i;
    }
}

// The size of the step is the shorter way round, but its sign is not simply the direction of that
// way: 10 to 350 gives +20. In the table only 100 to 50 steps back, where a exceeds b by less than
// half a turn.
TEST(NInterpolate, AngleDeltaEx) {
    struct Case { double a, b, step; };
    const Case cases[] = {
        {100, 50, -50},
        {350, 10, 20},
        {10, 350, 20},
        {50, 100, 50},
        {200, 10, 170},  // a > b but more than half a turn apart: forwards
    };
    for (const Case& c : cases) {
        // The step is added to the running total, not stored over it, hence a start other than 0.
        double acc = 1.0;
        NInterpolate::AngleDeltaEx(c.a * kDeg, c.b * kDeg, acc);
        EXPECT_NEAR(acc, 1.0 + c.step * kDeg, 1e-12) << c.a << " -> " << c.b;
    }
    EXPECT_EQ(NInterpolate::AngleDelta(0.1, 2 * NAngle::PI - 0.1), NAngle::AngleDelta(0.1, 2 * NAngle::PI - 0.1));
}

// The x values are angles, so 350 to 10 degrees is an arc of 20 and 0 lies halfway, at 50. When
// the ends coincide, or nearly so as with 1e-7, there is no arc to divide by and y1 is returned.
TEST(NInterpolate, Interpolate) {
    struct Case { double x, x1, x2, y1, y2, y; };
    const Case cases[] = {
        {0.5, 0, 1, 10, 20, 15},
        {0.5, 0, 1e-7, 10, 20, 10},
        {0, 350 * kDeg, 10 * kDeg, 0, 100, 50},
        {1, 0, 2 * NAngle::PI, 10, 20, 10}, // same direction: no arc
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(NInterpolate::Interpolate(c.x, c.x1, c.x2, c.y1, c.y2), c.y, 1e-9) << c.x;
    }
}

// Both ends belong to the arc. 355 is 5 of 20 degrees along, giving 10 + 0.25 * 10 = 12.5. Off the
// arc the call returns false and leaves result at its old value.
TEST(NInterpolate, InterpolateEx) {
    struct Case { double x; bool on; double y; };
    const Case cases[] = {
        {0, true, 15},
        {355, true, 12.5},
        {10, true, 20},
        {350, true, 10},
        {180, false, 0},
        {20, false, 0},
    };
    for (const Case& c : cases) {
        double result = -1;
        EXPECT_EQ(NInterpolate::InterpolateEx(c.x * kDeg, result, 350 * kDeg, 10 * kDeg, 10, 20), c.on) << c.x;
        EXPECT_NEAR(result, c.on ? c.y : -1, 1e-9) << c.x;
    }
}

// Linear between neighbouring keys and held at the first or last value outside them: 15 lies
// halfway between 100 and 50, giving 75, and 25 gives 50. An empty table has no value to hold and
// throws.
TEST(NInterpolate, InterpolateMap) {
    const std::map<double, double> table = {{0, 0}, {10, 100}, {20, 50}};
    struct Case { double x, y; };
    for (const Case& c : {Case{5, 50}, Case{-3, 0}, Case{10, 100}, Case{15, 75}, Case{25, 50}, Case{0, 0}}) {
        EXPECT_NEAR(NInterpolate::InterpolateMap(table, c.x), c.y, 1e-12) << c.x;
    }
    EXPECT_EQ(NInterpolate::InterpolateMap({{3, 7}}, 100), 7);
    EXPECT_EQ(NInterpolate::InterpolateMap({{3, 7}}, -100), 7);
    EXPECT_THROW(NInterpolate::InterpolateMap({}, 1), std::invalid_argument);
}

TEST(NMath, Atan2AndSign) {
    EXPECT_EQ(NMath::Atan2(0, 0), 0);
    EXPECT_NEAR(NMath::Atan2(-1, 0), -NAngle::PI / 2, 1e-15);
    EXPECT_NEAR(NMath::Atan2(0, -1), NAngle::PI, 1e-15);
    // Zero counts as positive, negative zero too, so Sign never returns 0 here. There is no dead
    // band around it: -1e-300 is already negative.
    EXPECT_EQ(NMath::Sign(0), 1);
    EXPECT_EQ(NMath::Sign(-0.0), 1);
    EXPECT_EQ(NMath::Sign(3), 1);
    EXPECT_EQ(NMath::Sign(-1e-300), -1);
}
