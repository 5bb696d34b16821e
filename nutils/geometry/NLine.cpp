#include "nutils/geometry/NLine.h"

#include "nutils/geometry/NInBox.h"

#include <cmath>

namespace NUtils {

NLine::NLine(double x1, double y1, double x2, double y2) : mX1(x1), mY1(y1), mX2(x2), mY2(y2) {}

void NLine::Fit(const std::vector<std::pair<double, double>>& points) {
    if (points.empty()) {
        return;
    }
    const double n = static_cast<double>(points.size());
    double sx = 0.0, sy = 0.0, sxy = 0.0, sxx = 0.0, syy = 0.0;
    double xmin = points.front().first;
    double xmax = points.front().first;
    for (const auto& [x, y] : points) {
        sx += x;
        sy += y;
        sxy += x * y;
        sxx += x * x;
        syy += y * y;
        if (x < xmin) xmin = x;
        if (x > xmax) xmax = x;
    }
    mSlope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    mIntercept = (sy - mSlope * sx) / n;
    const double r = (n * sxy - sx * sy) / std::sqrt((n * syy - sy * sy) * (n * sxx - sx * sx));
    mFitQuality = r * r;
    mAngle.SetRadians(std::atan(mSlope));
    mAngle.Normalize();
    if (mAngle.GetRadians() > NAngle::PI) {
        mAngle.SetRadians(mAngle.GetRadians() - NAngle::PI);
    }
    mX1 = xmin;
    mY1 = mIntercept + mSlope * xmin;
    mX2 = xmax;
    mY2 = mIntercept + mSlope * xmax;
    mLength = std::fabs((xmax - xmin) / mAngle.Cos());
}

bool NLine::Intersects(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                       double* px, double* py) {
    const double den = (y3 - y4) * (x1 - x2) - (x3 - x4) * (y1 - y2);
    if (den == 0.0) {
        return false;
    }
    const double m = x1 * y2 - y1 * x2;
    const double o = x3 * y4 - y3 * x4;
    const double ix = ((x3 - x4) * m - o * (x1 - x2)) / den;
    const double iy = ((y3 - y4) * m - o * (y1 - y2)) / den;
    if (px != nullptr) *px = ix;
    if (py != nullptr) *py = iy;
    return NGeometryDetail::InBox(x1, y1, x2, y2, ix, iy) && NGeometryDetail::InBox(x3, y3, x4, y4, ix, iy);
}

} // namespace NUtils
