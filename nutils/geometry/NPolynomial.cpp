#include "nutils/geometry/NPolynomial.h"

#include <cmath>

namespace NUtils {

NPolynomial::NPolynomial(std::uint32_t nbTerms) : mNbTerms(nbTerms) {}

void NPolynomial::SetCoefficient(std::uint32_t i, double value) {
    if (i < UsedTerms()) {
        mCoefficients[i] = value;
    }
}

double NPolynomial::GetCoefficient(std::uint32_t i) const { return i < UsedTerms() ? mCoefficients[i] : 0.0; }

double NPolynomial::GetY(double x) const {
    double y = 0.0;
    for (std::uint32_t i = 0; i < UsedTerms(); ++i) {
        y += mCoefficients[i] * std::pow(x, static_cast<double>(i));
    }
    return y;
}

std::unique_ptr<NPolynomial> NPolynomial::GetDerivative() const {
    auto derivative = std::make_unique<NPolynomial>(mNbTerms > 0 ? mNbTerms - 1 : 0);
    for (std::uint32_t i = 1; i < UsedTerms(); ++i) {
        derivative->SetCoefficient(i - 1, i * mCoefficients[i]);
    }
    return derivative;
}

std::vector<double> NPolynomial::SolveForZeroes() const {
    const std::uint32_t derivativeTerms = GetDerivative()->getNbrOfTerm();
    std::vector<double> roots;
    if (derivativeTerms == 1) {
        roots.push_back(-mCoefficients[0] / mCoefficients[1]);
    } else if (derivativeTerms == 2) {
        const double a = mCoefficients[2];
        const double b = mCoefficients[1];
        const double c = mCoefficients[0];
        const double root = std::sqrt(b * b - 4.0 * a * c);
        roots.push_back((-b + root) / (2.0 * a));
        roots.push_back((-b - root) / (2.0 * a));
    }
    return roots;
}

} // namespace NUtils
