#pragma once
// A small dense matrix of doubles, addressed (row, column) from 0, with
// elimination without pivoting, a Crout LU decomposition and an inversion
// built on it. Errors are std::runtime_error with an ERR_MATRIX_... message.

#include <cstdint>
#include <iosfwd>
#include <vector>

namespace NUtils {

class NMatrix {
public:
    // Columns first, rows second; every element 0.
    NMatrix(std::uint32_t nbCols, std::uint32_t nbRows);
    NMatrix(const NMatrix& other) = default;
    // Copies the elements; the sizes must be equal.
    NMatrix& operator=(const NMatrix& other);
    virtual ~NMatrix() = default;

    // An index outside the matrix is ignored.
    void SetNumber(std::uint32_t row, std::uint32_t col, double value);
    // An index outside the matrix throws.
    double GetNumber(std::uint32_t row, std::uint32_t col) const;
    std::uint32_t GetNbCols() const { return mNbCols; }
    std::uint32_t GetNbRows() const { return mNbRows; }
    // Changes the stored row count only; follow it with Resize.
    void SetNbRows(std::uint32_t nbRows) { mNbRows = nbRows; }
    // New elements are 0; existing ones keep their place.
    void Resize(std::uint32_t nbCols, std::uint32_t nbRows);
    void Clear();

    // Rows of this matrix times columns of the other.
    NMatrix operator*(const NMatrix& other) const;
    void Transpose();

    // Nothing happens for a row outside the matrix or a divisor of exactly 0.
    void DivideRow(std::uint32_t row, double divisor);
    // target -= source * factor; nothing happens unless both rows exist.
    void SubstractRow(std::uint32_t target, std::uint32_t source, double factor);
    void UpperTriangle();
    void LowerTriangle();
    // Gauss-Jordan: on an n x (n + 1) augmented system the last column then
    // holds the solution.
    void Diagonal();

    // 'L' gives the lower factor (own diagonal), anything else the upper
    // factor (ones on the diagonal).
    NMatrix LUDecomposition(char which) const;
    // Column vector z with L z = e_k.
    static NMatrix FindZVector(const NMatrix& lower, std::uint32_t k);
    // Column vector x with U x = z.
    static NMatrix FindXVector(const NMatrix& upper, const NMatrix& z);
    // Writes a one-column vector into a column of this matrix.
    void FillMatrixColumn(std::uint32_t col, const NMatrix& vector);
    // Replaces this n x n matrix by its inverse. Zero pivots are not detected:
    // the result then holds infinities or NaN.
    void Invert(std::uint32_t n);

    // Prints the matrix, starting with an empty line.
    void PrintTrad() const;
    void PrintTrad(std::ostream& out) const;

private:
    bool Inside(std::uint32_t row, std::uint32_t col) const;

    std::uint32_t mNbCols = 0;
    std::uint32_t mNbRows = 0;
    std::vector<std::vector<double>> mRows;
};

} // namespace NUtils

using NUtils::NMatrix;
