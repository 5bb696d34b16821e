#pragma once
// A least-squares polynomial y = c0 + c1 x + ... through sample points.

#include "nutils/geometry/NMatrix.h"
#include "nutils/geometry/NPolynomial.h"
#include "nutils/text/NWLanguage.h"

#include <cstdint>
#include <utility>
#include <vector>

class NSplineShape_Language : public NUtils::NWLanguageDefinition {
public:
    NSplineShape_Language() : NWLanguageDefinition("NJob", "NSplineShape") { LoadText(); }
    void DefineText() override;
};

class NSplineShape : public NUtils::NWLanguage {
public:
    // 1 to 5 terms; other counts raise ERR_SPLINE_TERMS_INVALID.
    NSplineShape(uint32_t numTerms, uint32_t rows = 0);
    NSplineShape(const NSplineShape& other);
    // Samples, term count and design matrix; the fitted polynomial stays.
    NSplineShape& operator=(const NSplineShape& other);
    ~NSplineShape() override = default;

    void AddPoint(double x, double y);
    void RemoveLastPoint();
    void DeletePoints();
    void InstantiateRow(int row, double x);

    // Fewer distinct x values than terms raise ERR_SPLINE_FIT_SINGULAR, a fit
    // whose coefficients are not finite ERR_SPLINE_FIT_NOT_FINITE; the
    // polynomial then keeps its previous coefficients.
    void ComputePolynomial();
    // Whether the samples hold at least as many distinct x values as terms.
    bool CanFit() const;

    NUtils::NPolynomial GetSpline() const { return mPolynomial; }
    double EvaluatePolynomial(double x) const { return mPolynomial.GetY(x); }
    double GetSplineError() const;
    size_t GetNumPoints() const { return mPoints.size(); }
    uint32_t GetNumTerms() const { return mNumTerms; }

private:
    std::vector<std::pair<double, double>> mPoints;
    uint32_t mNumTerms;
    NUtils::NPolynomial mPolynomial;
    NUtils::NMatrix mMatrix;
};

// A three-term fit through the samples, evaluated at x; the fallback when the
// samples hold fewer than three distinct x values.
double FitQuadraticAt(const std::vector<std::pair<double, double>>& samples, double x, double fallback);
