#pragma once
// A polynomial of up to five terms; coefficient i belongs to x^i.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace NUtils {

class NPolynomial {
public:
    static constexpr std::uint32_t MAX_TERMS = 5;

    // The term count is kept as given; only the first five terms ever count.
    explicit NPolynomial(std::uint32_t nbTerms);
    NPolynomial(const NPolynomial&) = default;
    NPolynomial& operator=(const NPolynomial&) = default;
    virtual ~NPolynomial() = default;

    std::uint32_t getNbrOfTerm() const { return mNbTerms; }
    // Ignored when i > 4 or i >= the number of terms.
    void SetCoefficient(std::uint32_t i, double value);
    // 0 when i > 4 or i >= the number of terms.
    double GetCoefficient(std::uint32_t i) const;
    double GetY(double x) const;
    // One term fewer, coefficient i - 1 = i * c_i.
    std::unique_ptr<NPolynomial> GetDerivative() const;
    // Real roots of a linear (one) or quadratic (two, + root first)
    // polynomial; empty for any other degree. A negative discriminant or a
    // zero leading coefficient gives non-finite values.
    std::vector<double> SolveForZeroes() const;

private:
    std::uint32_t UsedTerms() const { return mNbTerms < MAX_TERMS ? mNbTerms : MAX_TERMS; }

    std::uint32_t mNbTerms = 0;
    std::array<double, MAX_TERMS> mCoefficients{};
};

} // namespace NUtils

using NUtils::NPolynomial;
