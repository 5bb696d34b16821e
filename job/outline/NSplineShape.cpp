/*
 * Fits a polynomial to samples by least squares and evaluates it. Each sample is held twice, as a
 * pair in mPoints and as a row of powers of x in mMatrix, and the methods that add or remove
 * samples keep the two in step. ComputePolynomial turns them into coefficients; evaluation and
 * error use the coefficients of the last successful fit, so it must run again after the samples
 * change. FitQuadraticAt wraps the whole sequence for a single value.
 */
#include "job/outline/NSplineShape.h"

#include "nutils/text/NWException.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

void NSplineShape_Language::DefineText()
{
    SetText("ERR_SPLINE_TERMS_INVALID", "A smoothing polynomial needs 1 to 5 terms.");
    SetText("ERR_SPLINE_FIT_SINGULAR", "The smoothing points are too few or too close to fit a curve.");
    SetText("ERR_SPLINE_FIT_NOT_FINITE", "The smoothing fit gave no usable curve.");
}

// The rows value holds only until the first AddPoint, which resizes the matrix to one row per
// sample. Mind the argument order: the matrix is sized as columns, rows but addressed as row,
// column.
NSplineShape::NSplineShape(uint32_t numTerms, uint32_t rows)
    : NWLanguage(NSplineShape_Language().GetClassID()), mNumTerms(numTerms), mPolynomial(numTerms),
      mMatrix(numTerms, 0)
{
    if (numTerms < 1 || numTerms > NUtils::NPolynomial::MAX_TERMS)
        throw NUtils::NWException(GetStringID("ERR_SPLINE_TERMS_INVALID"));
    mMatrix.Resize(numTerms, rows);
}

NSplineShape::NSplineShape(const NSplineShape& other)
    : NWLanguage(other), mPoints(other.mPoints), mNumTerms(other.mNumTerms), mPolynomial(other.mPolynomial),
      mMatrix(other.mMatrix)
{
}

// Unlike the copy constructor this leaves mPolynomial alone, so evaluation keeps answering from
// the earlier fit until ComputePolynomial runs.
NSplineShape& NSplineShape::operator=(const NSplineShape& other)
{
    if (this == &other)
        return *this;
    mPoints = other.mPoints;
    mNumTerms = other.mNumTerms;
    mMatrix.Resize(other.mMatrix.GetNbCols(), other.mMatrix.GetNbRows());
    mMatrix = other.mMatrix;
    return *this;
}

// Only the new row is written, so this relies on Resize keeping the rows already there.
void NSplineShape::AddPoint(double x, double y)
{
    mPoints.emplace_back(x, y);
    const uint32_t row = static_cast<uint32_t>(mPoints.size() - 1);
    mMatrix.Resize(mNumTerms, row + 1);
    InstantiateRow(static_cast<int>(row), x);
}

void NSplineShape::RemoveLastPoint()
{
    if (mPoints.empty())
        return;
    mPoints.pop_back();
    mMatrix.Resize(mNumTerms, static_cast<uint32_t>(mPoints.size()));
}

void NSplineShape::DeletePoints()
{
    mPoints.clear();
    mMatrix.Resize(mNumTerms, 0);
}

// Row of the design matrix: x = 3 with three terms gives 1, 3, 9.
void NSplineShape::InstantiateRow(int row, double x)
{
    double v = 1.0;
    for (uint32_t c = 0; c < mNumTerms; ++c) {
        mMatrix.SetNumber(static_cast<uint32_t>(row), c, v);
        v *= x;
    }
}

// Equal x values count once, since they add no new equation: x = 1, 1, 2 cannot carry three terms.
// A sample that is not finite also makes the answer false.
bool NSplineShape::CanFit() const
{
    std::vector<double> xs;
    xs.reserve(mPoints.size());
    for (const auto& p : mPoints)
        xs.push_back(p.first);
    std::sort(xs.begin(), xs.end());
    const size_t distinct = static_cast<size_t>(std::unique(xs.begin(), xs.end()) - xs.begin());
    return distinct >= mNumTerms && std::all_of(mPoints.begin(), mPoints.end(), [](const auto& p) {
               return std::isfinite(p.first) && std::isfinite(p.second);
           });
}

// For the samples (0, 1), (1, 3), (2, 5) and two terms the normal matrix is 3 3 / 3 5 and the
// right side 9, 13, which gives c = 1, 2, the line y = 1 + 2x.
void NSplineShape::ComputePolynomial()
{
    if (!CanFit())
        throw NUtils::NWException(GetStringID("ERR_SPLINE_FIT_SINGULAR"));
    // The least-squares normal equations (M^T M) c = M^T y, summed in row
    // order straight from the rows of M: the fits run once per outline point
    // and window, and transposed and one-column copies of M would cost an
    // allocation per row.
    const uint32_t n = static_cast<uint32_t>(mPoints.size());
    if (mMatrix.GetNbRows() != n || mMatrix.GetNbCols() != mNumTerms)
        throw std::runtime_error("ERR_MATRIX_MULTIPLICATION_DIMENSION_MISMATCH");
    NUtils::NMatrix normal(mNumTerms, mNumTerms);
    std::vector<double> aty(mNumTerms);
    for (uint32_t i = 0; i < mNumTerms; ++i) {
        for (uint32_t j = 0; j < mNumTerms; ++j) {
            double sum = 0.0;
            for (uint32_t k = 0; k < n; ++k)
                sum += mMatrix.GetNumber(k, i) * mMatrix.GetNumber(k, j);
            normal.SetNumber(i, j, sum);
        }
        double sum = 0.0;
        for (uint32_t k = 0; k < n; ++k)
            sum += mMatrix.GetNumber(k, i) * mPoints[k].second;
        aty[i] = sum;
    }
    normal.Invert(mNumTerms);
    // Collected and checked here first, so that a failure part way through cannot leave the
    // polynomial with a mix of old and new coefficients.
    std::vector<double> coefficients(mNumTerms);
    for (uint32_t j = 0; j < mNumTerms; ++j) {
        double sum = 0.0;
        for (uint32_t k = 0; k < mNumTerms; ++k)
            sum += normal.GetNumber(j, k) * aty[k];
        coefficients[j] = sum;
        if (!std::isfinite(coefficients[j]))
            throw NUtils::NWException(GetStringID("ERR_SPLINE_FIT_NOT_FINITE"));
    }
    for (uint32_t j = 0; j < mNumTerms; ++j)
        mPolynomial.SetCoefficient(j, coefficients[j]);
}

// Mean absolute difference in y between the samples and the last fit.
double NSplineShape::GetSplineError() const
{
    if (mPoints.empty())
        return 0.0;
    double sum = 0.0;
    for (const auto& p : mPoints)
        sum += std::fabs(p.second - mPolynomial.GetY(p.first));
    return sum / static_cast<double>(mPoints.size());
}

// The fallback covers only what CanFit rejects; a fit whose coefficients are not finite still
// raises from ComputePolynomial.
double FitQuadraticAt(const std::vector<std::pair<double, double>>& samples, double x, double fallback)
{
    NSplineShape fit(3, 0);
    for (const auto& s : samples)
        fit.AddPoint(s.first, s.second);
    if (!fit.CanFit())
        return fallback;
    fit.ComputePolynomial();
    return fit.EvaluatePolynomial(x);
}
