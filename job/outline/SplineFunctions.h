#pragma once
// One entry point per smoothing curve over point lists, plus conversions
// between point lists and pairs of plain arrays.

#include <utility>
#include <vector>

class SplineFunctions {
public:
    using PointList = std::vector<std::pair<double, double>>;
    virtual ~SplineFunctions() = default;

    static PointList GetCatMullRomSpline(const PointList& points, unsigned samples, double alpha);
    static PointList GetCatMullRomSplineRA(const PointList& points, unsigned samples, double alpha);
    static PointList GetLeastSquaresSpline(const PointList& points, unsigned window, int degree, bool open,
                                           const std::vector<bool>* fixed);
    static PointList GetBSpline(const PointList& points, unsigned count, int degree, int type);
    static PointList GetEvenlyDistrubtedBSpline(const PointList& points, unsigned count, int degree, int type);

    static PointList ConvertFromCStyleXY(const double* x, const double* y, int count);
    static PointList ConvertFromCStyleRA(const double* r, const double* a, int count);
    // Writes exactly as many values as *count says the arrays hold (padding
    // with 0), then sets *count to the number of results.
    static void ConvertToCStyleXY(const PointList& list, double* x, double* y, int* count);
    static void ConvertToCStyleRA(const PointList& list, double* r, double* a, int* count);
};

// Plain-array forms: the arrays hold *count input points and receive the
// results, at most as many as they held; *count becomes the result count.
void GetCatMullRomSplineXY(double* x, double* y, int* count, unsigned samples, double alpha);
void GetCatMullRomSplineRA(double* r, double* a, int* count, unsigned samples, double alpha);
void GetLeastSquaresSplineXY(double* x, double* y, int* count, unsigned window, int degree, bool open);
void GetLeastSquaresSplineRA(double* r, double* a, int* count, unsigned window, int degree, bool open);
void GetBSplineXY(double* x, double* y, int* count, unsigned points, int degree, int type);
void GetBSplineRA(double* r, double* a, int* count, unsigned points, int degree, int type);
void GetEvenlyDistrubtedBSplineXY(double* x, double* y, int* count, unsigned points, int degree, int type);
void GetEvenlyDistrubtedBSplineRA(double* r, double* a, int* count, unsigned points, int degree, int type);
