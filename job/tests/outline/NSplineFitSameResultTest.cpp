// The least-squares fit gives the very same coefficients as the plain matrix
// procedure it was sped up from (transpose, product, inverse, product), kept
// here, on the radius windows the outline smoothing fits and on wider ones.

#include "job/outline/NSplineShape.h"
#include "job/tests/JobTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

using jobtest::SameBits;

namespace {

using Samples = std::vector<std::pair<double, double>>;

std::vector<double> PlainFit(const Samples& samples, uint32_t terms)
{
    const uint32_t n = static_cast<uint32_t>(samples.size());
    NUtils::NMatrix m(terms, n);
    for (uint32_t row = 0; row < n; ++row) {
        double v = 1.0;
        for (uint32_t c = 0; c < terms; ++c) {
            m.SetNumber(row, c, v);
            v *= samples[row].first;
        }
    }
    NUtils::NMatrix at(m);
    at.Transpose();
    NUtils::NMatrix normal = at * m;
    normal.Invert(terms);
    NUtils::NMatrix y(1, n);
    for (uint32_t i = 0; i < n; ++i)
        y.SetNumber(i, 0, samples[i].second);
    const NUtils::NMatrix c = normal * (at * y);
    std::vector<double> coefficients(terms);
    for (uint32_t j = 0; j < terms; ++j)
        coefficients[j] = c.GetNumber(j, 0);
    return coefficients;
}

} // namespace

TEST(NSplineShape, FitMatchesThePlainMatrixProcedure)
{
    std::vector<Samples> cases;
    // Radius windows of a traced lens outline: degrees from the centre point
    // against radii with a little trace noise.
    for (int window : {3, 10, 20}) {
        for (int centre = 0; centre < 360; centre += 37) {
            Samples s;
            for (int k = -window; k <= window; ++k) {
                const double deg = k * 0.9 + 0.01 * std::sin(centre + k);
                const double t = (centre + deg) * M_PI / 180.0;
                s.emplace_back(deg, 24.0 + 3.5 * std::cos(2.0 * t) + 0.02 * std::sin(37.0 * t));
            }
            cases.push_back(s);
        }
    }
    cases.push_back({{0.0, 1.0}, {1.0, 3.0}, {2.0, 2.0}, {3.0, 5.0}, {4.0, 4.0}, {5.0, 7.5}});
    cases.push_back({{-100.0, 0.5}, {-1.0, 2.0}, {1e-3, 2.5}, {2.0, -1.0}, {150.0, 30.0}, {7.0, 7.0}});
    for (const Samples& samples : cases) {
        for (uint32_t terms = 1; terms <= 5 && terms <= samples.size(); ++terms) {
            NSplineShape fit(terms, 0);
            for (const auto& [x, y] : samples)
                fit.AddPoint(x, y);
            fit.ComputePolynomial();
            const std::vector<double> plain = PlainFit(samples, terms);
            for (uint32_t j = 0; j < terms; ++j)
                EXPECT_TRUE(SameBits(fit.GetSpline().GetCoefficient(j), plain[j]))
                    << terms << " terms, c" << j << ": " << fit.GetSpline().GetCoefficient(j) << " vs " << plain[j];
        }
    }
}
