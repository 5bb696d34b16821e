/*
 * Offers the smoothing and spline classes as functions on point lists and on plain arrays. The
 * array functions share one path: read the arrays into a list of x, y pairs, call the list
 * function, and write the result back over the same arrays. The count is both the number of input
 * points and the room for output, and returns the size of the result. Writing comes last, so when
 * the calculation raises, arrays and count are untouched and the exception reaches the caller.
 */
#include "job/outline/SplineFunctions.h"
#include "job/outline/NEVSplineFinder.h"
#include "job/outline/NSplineNURBS.h"

#include <climits>
#include <cmath>

namespace {
// Counts beyond INT_MAX become -1. In GetBSpline that leads to std::length_error from GetSpline,
// while GetEvenlyDistrubtedBSpline returns an empty list.
int ToCount(unsigned value) { return value > static_cast<unsigned>(INT_MAX) ? -1 : static_cast<int>(value); }
} // namespace

SplineFunctions::PointList SplineFunctions::GetCatMullRomSpline(const PointList& points, unsigned samples,
                                                                double alpha)
{
    NEVSplineFinder finder(points);
    return finder.CatMullRomSmooth(ToCount(samples), alpha);
}

SplineFunctions::PointList SplineFunctions::GetCatMullRomSplineRA(const PointList& points, unsigned samples,
                                                                  double alpha)
{
    NEVSplineFinder finder(points);
    return finder.CatMullRomSmoothRA(ToCount(samples), alpha);
}

SplineFunctions::PointList SplineFunctions::GetLeastSquaresSpline(const PointList& points, unsigned window, int,
                                                                  bool open, const std::vector<bool>* fixed)
{
    NEVSplineFinder finder(points, fixed);
    // Too large a window is capped at INT_MAX, not turned into -1 as ToCount would do.
    return finder.FindSpline(window > static_cast<unsigned>(INT_MAX) ? INT_MAX : static_cast<int>(window), open);
}

// The type is cast without a check and must be 0 for open, 1 for closed or 2 for closed in angle;
// type 2 shifts the first coordinate by 360 at the seam. The weights come from the shape of the
// points, and the point and degree checks run at the first evaluation inside GetSpline.
SplineFunctions::PointList SplineFunctions::GetBSpline(const PointList& points, unsigned count, int degree, int type)
{
    NSplineNURBS curve(points, degree, NSplineNURBS::CalculateWeightsFromRawPoints(points),
                       static_cast<NSplineNURBS::NURBS_TYPE>(type));
    return curve.GetSpline(ToCount(count));
}

SplineFunctions::PointList SplineFunctions::GetEvenlyDistrubtedBSpline(const PointList& points, unsigned count,
                                                                       int degree, int type)
{
    NSplineNURBS curve(points, degree, NSplineNURBS::CalculateWeightsFromRawPoints(points),
                       static_cast<NSplineNURBS::NURBS_TYPE>(type));
    return curve.GetEvenlyDistrubtedSpline(ToCount(count));
}

// A null array or a count of 0 or less gives an empty list.
SplineFunctions::PointList SplineFunctions::ConvertFromCStyleXY(const double* x, const double* y, int count)
{
    PointList out;
    if (!x || !y)
        return out;
    for (int i = 0; i < count; ++i)
        out.emplace_back(x[i], y[i]);
    return out;
}

// The angles are in radians, and the result is already in x, y.
SplineFunctions::PointList SplineFunctions::ConvertFromCStyleRA(const double* r, const double* a, int count)
{
    PointList out;
    if (!r || !a)
        return out;
    for (int i = 0; i < count; ++i)
        out.emplace_back(r[i] * std::cos(a[i]), r[i] * std::sin(a[i]));
    return out;
}

namespace {
// On entry the count is the room in the arrays, on return the full length of the list, even if not
// all of it fitted. With room for 10, a list of 4 fills the other six places with 0 and returns 4;
// a list of 12 writes the first ten and returns 12, from which the caller can see that points are
// missing.
template <typename First, typename Second>
void WriteArrays(const SplineFunctions::PointList& list, double* a, double* b, int* count, First first,
                 Second second)
{
    if (!count)
        return;
    const size_t held = *count > 0 ? static_cast<size_t>(*count) : 0;
    if (a && b) {
        for (size_t i = 0; i < held; ++i) {
            a[i] = i < list.size() ? first(list[i]) : 0.0;
            b[i] = i < list.size() ? second(list[i]) : 0.0;
        }
    }
    *count = static_cast<int>(list.size());
}
} // namespace

void SplineFunctions::ConvertToCStyleXY(const PointList& list, double* x, double* y, int* count)
{
    WriteArrays(
        list, x, y, count, [](const auto& p) { return p.first; }, [](const auto& p) { return p.second; });
}

// atan2 returns angles from -pi to pi, so an input angle of 3 pi / 2 comes back as -pi / 2, and a
// negative radius comes back positive with the angle turned by pi.
void SplineFunctions::ConvertToCStyleRA(const PointList& list, double* r, double* a, int* count)
{
    WriteArrays(
        list, r, a, count, [](const auto& p) { return std::hypot(p.first, p.second); },
        [](const auto& p) { return std::atan2(p.second, p.first); });
}

namespace {
// A null count reads as no points. WriteArrays then writes nothing, but the calculation in between
// still runs and may raise on the empty list.
int CountOf(const int* count) { return count ? *count : 0; }
} // namespace

void GetCatMullRomSplineXY(double* x, double* y, int* count, unsigned samples, double alpha)
{
    const auto in = SplineFunctions::ConvertFromCStyleXY(x, y, CountOf(count));
    SplineFunctions::ConvertToCStyleXY(SplineFunctions::GetCatMullRomSpline(in, samples, alpha), x, y, count);
}

// Uses the x, y form of the smoothing and not GetCatMullRomSplineRA, because the points have
// already been converted to the plane.
void GetCatMullRomSplineRA(double* r, double* a, int* count, unsigned samples, double alpha)
{
    const auto in = SplineFunctions::ConvertFromCStyleRA(r, a, CountOf(count));
    SplineFunctions::ConvertToCStyleRA(SplineFunctions::GetCatMullRomSpline(in, samples, alpha), r, a, count);
}

void GetLeastSquaresSplineXY(double* x, double* y, int* count, unsigned window, int degree, bool open)
{
    const auto in = SplineFunctions::ConvertFromCStyleXY(x, y, CountOf(count));
    SplineFunctions::ConvertToCStyleXY(SplineFunctions::GetLeastSquaresSpline(in, window, degree, open, nullptr), x, y,
                                       count);
}

void GetLeastSquaresSplineRA(double* r, double* a, int* count, unsigned window, int degree, bool open)
{
    const auto in = SplineFunctions::ConvertFromCStyleRA(r, a, CountOf(count));
    SplineFunctions::ConvertToCStyleRA(SplineFunctions::GetLeastSquaresSpline(in, window, degree, open, nullptr), r, a,
                                       count);
}

// Asking for more points than were passed in gives a cut result: 20 input points and points = 200
// write the first 20 curve points and set the count to 200.
void GetBSplineXY(double* x, double* y, int* count, unsigned points, int degree, int type)
{
    const auto in = SplineFunctions::ConvertFromCStyleXY(x, y, CountOf(count));
    SplineFunctions::ConvertToCStyleXY(SplineFunctions::GetBSpline(in, points, degree, type), x, y, count);
}

void GetBSplineRA(double* r, double* a, int* count, unsigned points, int degree, int type)
{
    const auto in = SplineFunctions::ConvertFromCStyleRA(r, a, CountOf(count));
    SplineFunctions::ConvertToCStyleRA(SplineFunctions::GetBSpline(in, points, degree, type), r, a, count);
}

void GetEvenlyDistrubtedBSplineXY(double* x, double* y, int* count, unsigned points, int degree, int type)
{
    const auto in = SplineFunctions::ConvertFromCStyleXY(x, y, CountOf(count));
    SplineFunctions::ConvertToCStyleXY(SplineFunctions::GetEvenlyDistrubtedBSpline(in, points, degree, type), x, y,
                                       count);
}

// The even spacing is measured as chord length in the plane, so the angles of the result are in
// general not evenly spaced.
void GetEvenlyDistrubtedBSplineRA(double* r, double* a, int* count, unsigned points, int degree, int type)
{
    const auto in = SplineFunctions::ConvertFromCStyleRA(r, a, CountOf(count));
    SplineFunctions::ConvertToCStyleRA(SplineFunctions::GetEvenlyDistrubtedBSpline(in, points, degree, type), r, a,
                                       count);
}
