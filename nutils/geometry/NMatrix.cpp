#include "nutils/geometry/NMatrix.h"

#include <iostream>
#include <stdexcept>

namespace NUtils {

NMatrix::NMatrix(std::uint32_t nbCols, std::uint32_t nbRows) { Resize(nbCols, nbRows); }

NMatrix& NMatrix::operator=(const NMatrix& other) {
    if (this == &other) {
        return *this;
    }
    if (other.mNbCols != mNbCols || other.mNbRows != mNbRows) {
        throw std::runtime_error("ERR_MATRIX_ASSIGNMENT_DIMENSION_MISMATCH");
    }
    mRows = other.mRows;
    return *this;
}

bool NMatrix::Inside(std::uint32_t row, std::uint32_t col) const {
    // The stored counts can run ahead of the storage after SetNbRows, so the
    // storage itself is checked too.
    return row < mNbRows && col < mNbCols && row < mRows.size() && col < mRows[row].size();
}

void NMatrix::SetNumber(std::uint32_t row, std::uint32_t col, double value) {
    if (Inside(row, col)) {
        mRows[row][col] = value;
    }
}

double NMatrix::GetNumber(std::uint32_t row, std::uint32_t col) const {
    if (!Inside(row, col)) {
        throw std::runtime_error("ERR_MATRIX_INVALID_INDEX_ACCESS_REQUESTED");
    }
    return mRows[row][col];
}

void NMatrix::Resize(std::uint32_t nbCols, std::uint32_t nbRows) {
    mNbCols = nbCols;
    mNbRows = nbRows;
    mRows.resize(nbRows);
    for (auto& row : mRows) {
        row.resize(nbCols, 0.0);
    }
}

void NMatrix::Clear() {
    mRows.clear();
    mNbCols = 0;
    mNbRows = 0;
}

NMatrix NMatrix::operator*(const NMatrix& other) const {
    if (mNbCols != other.mNbRows) {
        throw std::runtime_error("ERR_MATRIX_MULTIPLICATION_DIMENSION_MISMATCH");
    }
    NMatrix result(other.mNbCols, mNbRows);
    for (std::uint32_t i = 0; i < mNbRows; ++i) {
        for (std::uint32_t j = 0; j < other.mNbCols; ++j) {
            double sum = 0.0;
            for (std::uint32_t k = 0; k < mNbCols; ++k) {
                sum += GetNumber(i, k) * other.GetNumber(k, j);
            }
            result.SetNumber(i, j, sum);
        }
    }
    return result;
}

void NMatrix::Transpose() {
    NMatrix temp(mNbRows, mNbCols);
    for (std::uint32_t i = 0; i < mNbRows && i < mRows.size(); ++i) {
        for (std::uint32_t j = 0; j < mNbCols && j < mRows[i].size(); ++j) {
            temp.SetNumber(j, i, mRows[i][j]);
        }
    }
    Resize(temp.mNbCols, temp.mNbRows);
    mRows = temp.mRows;
}

void NMatrix::DivideRow(std::uint32_t row, double divisor) {
    if (row >= mNbRows || row >= mRows.size() || divisor == 0.0) {
        return;
    }
    for (double& v : mRows[row]) {
        v /= divisor;
    }
}

void NMatrix::SubstractRow(std::uint32_t target, std::uint32_t source, double factor) {
    if (target >= mNbRows || source >= mNbRows || target >= mRows.size() || source >= mRows.size()) {
        return;
    }
    auto& t = mRows[target];
    const auto& s = mRows[source];
    for (std::size_t c = 0; c < t.size() && c < s.size(); ++c) {
        t[c] -= s[c] * factor;
    }
}

void NMatrix::UpperTriangle() {
    for (std::uint32_t i = 0; i < mNbRows; ++i) {
        DivideRow(i, GetNumber(i, i));
        for (std::uint32_t j = i + 1; j < mNbRows; ++j) {
            SubstractRow(j, i, GetNumber(j, i));
        }
    }
}

void NMatrix::LowerTriangle() {
    for (std::uint32_t i = mNbRows; i-- > 0;) {
        DivideRow(i, GetNumber(i, i));
        for (std::uint32_t k = i; k-- > 0;) {
            SubstractRow(k, i, GetNumber(k, i));
        }
    }
}

void NMatrix::Diagonal() {
    UpperTriangle();
    LowerTriangle();
}

NMatrix NMatrix::LUDecomposition(char which) const {
    NMatrix lower(mNbCols, mNbRows);
    NMatrix upper(mNbCols, mNbRows);
    for (std::uint32_t i = 0; i < mNbRows; ++i) {
        for (std::uint32_t j = 0; j < mNbRows; ++j) {
            if (j < i) {
                lower.SetNumber(j, i, 0.0);
                continue;
            }
            double v = GetNumber(j, i);
            for (std::uint32_t k = 0; k < i; ++k) {
                v -= lower.GetNumber(j, k) * upper.GetNumber(k, i);
            }
            lower.SetNumber(j, i, v);
        }
        for (std::uint32_t j = 0; j < mNbCols; ++j) {
            if (j < i) {
                upper.SetNumber(i, j, 0.0);
            } else if (j == i) {
                upper.SetNumber(i, j, 1.0);
            } else {
                const double lii = lower.GetNumber(i, i);
                double v = GetNumber(i, j) / lii;
                for (std::uint32_t k = 0; k < i; ++k) {
                    v -= lower.GetNumber(i, k) * upper.GetNumber(k, j) / lii;
                }
                upper.SetNumber(i, j, v);
            }
        }
    }
    return which == 'L' ? lower : upper;
}

NMatrix NMatrix::FindZVector(const NMatrix& lower, std::uint32_t k) {
    const std::uint32_t n = lower.GetNbRows();
    NMatrix z(1, n);
    for (std::uint32_t i = 0; i < n; ++i) {
        double s = 0.0;
        for (std::uint32_t j = 0; j < i; ++j) {
            s += z.GetNumber(j, 0) * lower.GetNumber(i, j);
        }
        const double e = (i == k) ? 1.0 : 0.0;
        const double lii = lower.GetNumber(i, i);
        z.SetNumber(i, 0, s / (-lii) + e / lii);
    }
    return z;
}

NMatrix NMatrix::FindXVector(const NMatrix& upper, const NMatrix& z) {
    const std::uint32_t n = upper.GetNbRows();
    NMatrix x(1, n);
    for (std::uint32_t a = n; a-- > 0;) {
        double s = 0.0;
        for (std::uint32_t i = a + 1; i < upper.GetNbCols(); ++i) {
            s += upper.GetNumber(a, i) * x.GetNumber(i, 0);
        }
        const double uaa = upper.GetNumber(a, a);
        x.SetNumber(a, 0, s / (-uaa) + z.GetNumber(a, 0) / uaa);
    }
    return x;
}

void NMatrix::FillMatrixColumn(std::uint32_t col, const NMatrix& vector) {
    if (vector.GetNbCols() != 1) {
        throw std::runtime_error("ERR_MATRIX_COLUMN_ASSIGNMENT");
    }
    for (std::uint32_t r = 0; r < vector.GetNbRows(); ++r) {
        SetNumber(r, col, vector.GetNumber(r, 0));
    }
}

void NMatrix::Invert(std::uint32_t n) {
    NMatrix lower(n, n);
    NMatrix upper(n, n);
    lower = LUDecomposition('L');
    upper = LUDecomposition('U');
    for (std::uint32_t i = 0; i < n; ++i) {
        const NMatrix z = FindZVector(lower, i);
        const NMatrix x = FindXVector(upper, z);
        FillMatrixColumn(i, x);
    }
}

void NMatrix::PrintTrad() const { PrintTrad(std::cout); }

void NMatrix::PrintTrad(std::ostream& out) const {
    out << '\n';
    for (const auto& row : mRows) {
        for (double v : row) {
            out << v << "  ";
        }
        out << '\n';
    }
}

} // namespace NUtils
