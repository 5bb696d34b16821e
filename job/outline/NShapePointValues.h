#pragma once
// The numbers of an outline point read without building the point: the
// profile and probing code asks for thousands of (interpolated) outline
// points per phase and reads only their values, while a point object is a
// setup group of five parameters with its observers.

#include <cmath>

namespace NJob {

// A position along an outline of n points brought into [0, n).
inline double WrapShapePosition(double p, int n)
{
    double w = std::fmod(p, static_cast<double>(n));
    if (w < 0.0)
        w += n;
    if (w >= n)
        w -= n;
    return w;
}

class NShape;

struct NShapePointValues {
    double r = 0.0; // radius
    double a = 0.0; // angle in radians
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// The R, A, X, Y and Z (as GetValue reads them, invalid values giving the
// defaults) of the point shape.GetPoint(position, false) returns, bit for
// bit; throws as GetPoint does.
NShapePointValues ReadShapePoint(const NShape& shape, double position);

} // namespace NJob
