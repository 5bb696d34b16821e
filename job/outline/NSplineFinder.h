#pragma once
// Smoothing and resampling of whole lens outlines: NJob::NSplineFinder fits
// the radius over the angle (and a profile over the point index) locally,
// NShapeSpline hands an outline's points to the spline functions.

#include "job/outline/NShape.h"

#include <string>
#include <utility>
#include <vector>

namespace NJob {

class NSplineFinder {
public:
    using Pair = std::pair<double, double>;

    explicit NSplineFinder(const NShape& shape);
    virtual ~NSplineFinder() = default;
    NSplineFinder& operator=(const NSplineFinder& other);

    void AddPoints(const NSplineFinder& other);
    NShape FindSpline();
    void FindSplineRA(unsigned window, NShape& out);
    void FindAverageSplineRA(unsigned window, NShape& out);
    NShape FindSplineBetweenRange(std::vector<int>& indices);
    void FindSplineRA(unsigned window, NShape& out, std::vector<int>& indices);
    NShape FindSplineZ();
    void FindSplineZ(unsigned window, NShape& out);
    NShape CatMullRomSmooth(int count, double alpha);

    static double GetT(double t, Pair p0, Pair p1, double alpha);
    static Pair MultiplyPoint(Pair p, double s);
    static Pair AddPoints(Pair p, Pair q);

    const NShape& GetShape() const { return mShape; }

    // Folder of the diagnostic CSV files ("temp" below the working folder).
    static void SetDiagnosticFolder(const std::string& folder);
    static std::string GetDiagnosticFolder();
    // The diagnostic file of a window for this finder's eye (frame side).
    std::string DiagnosticPath(const char* prefix, unsigned window) const;

private:
    NShape mShape;
};

} // namespace NJob

class NShapeSpline {
public:
    using PointList = std::vector<std::pair<double, double>>;

    explicit NShapeSpline(const NJob::NShape& shape);
    NShapeSpline(const NJob::NShape& shape, int degree, int type);
    explicit NShapeSpline(const PointList& points);
    NShapeSpline(const PointList& points, int degree, int type);
    virtual ~NShapeSpline() = default;

    NJob::NShape GetEquallDistributedNShape(int count);
    NJob::NShape GetSplinedNShape(int count);
    NJob::NShape GetSmoothedNShape(int window, int degree, bool open, const std::vector<bool>* fixed = nullptr);
    NJob::NShape GetCatmullNShape(int count, int alpha);
    void UpdateInternalShape(const NJob::NShape& shape);
    NJob::NShape GetSmoothedNShape(const NJob::NShape& shape, int window, int degree, bool open);
    NJob::NShape FindSpline();

    const NJob::NShape& GetShape() const { return mShape; }

    // The (X, Y) of every point by position; an outline of one point raises
    // ERR_SHAPE_POINT_OUT_OF_RANGE.
    static PointList ToXY(const NJob::NShape& shape);
    static NJob::NShape FromXY(const PointList& points);
    // The points GetEquallDistributedNShape gives for an outline of these
    // points with the default degree and type, without building outlines.
    static PointList EquallyDistributed(const PointList& points, int count);

    static constexpr int DEFAULT_DEGREE = 6;
    static constexpr int DEFAULT_TYPE = 1;

private:
    NJob::NShape mShape;
    int mDegree = DEFAULT_DEGREE;
    int mType = DEFAULT_TYPE;
};
