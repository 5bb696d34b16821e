#pragma once
// A rational B-spline (NURBS) curve over 2-D control points with one weight
// each: open, closed, or closed in angle for (angle, radius) pairs. Faults are
// raised as std::runtime_error with fixed English texts.

#include <utility>
#include <vector>

class NSplineNURBS {
public:
    enum NURBS_TYPE { NURBS_OPEN = 0, NURBS_CLOSED = 1, NURBS_CLOSED_RA = 2 };
    using Pair = std::pair<double, double>;
    using PointList = std::vector<Pair>;

    NSplineNURBS(const PointList& points, int degree, const std::vector<double>& weights, NURBS_TYPE type);
    virtual ~NSplineNURBS() = default;

    void SetDegree(double degree) { mDegree = static_cast<int>(degree); }
    double GetDegree() const { return mDegree; }
    void SetType(NURBS_TYPE type) { mType = type; }
    NURBS_TYPE GetType() const { return mType; }

    Pair GetSplineValueAt(double u);
    PointList GetSpline(int count);
    // Points at equal chord distance (greater than 0) from u = 0 onwards.
    PointList GetPointDistanceSpline(double distance);
    PointList GetEvenlyDistrubtedSpline(int count);
    PointList GetSplineOnPassedX();
    PointList GetSplineOnPassedX(const std::vector<double>& xs);

    void PointsPrecalculation();
    void CalculateKnotVector(bool clamped);
    Pair RationalBSplinePoint(const PointList& points, int degree, const std::vector<double>& weights, double u) const;
    double Nip(int i, int p, const std::vector<double>& knots, double u) const;

    static std::vector<double> CalculateWeightsFromRawPoints(const PointList& points);

    const std::vector<double>& GetKnots() const { return mKnots; }
    const PointList& GetCalcPoints() const { return mCalcPoints; }

private:
    void EnsureBuilt();

    PointList mPoints;
    std::vector<double> mWeights;
    PointList mCalcPoints;
    std::vector<double> mCalcWeights;
    std::vector<double> mKnots;
    int mDegree;
    NURBS_TYPE mType;
    int mCalcDegree = -1;
    NURBS_TYPE mCalcType = NURBS_OPEN;
};
