#pragma once
// Smoothing and resampling of plain point lists: the local radius fit, the
// angle-keyed fit and centripetal Catmull-Rom resampling.

#include "nutils/text/NWLanguage.h"

#include <utility>
#include <vector>

class NEVSplineFinder_Language : public NUtils::NWLanguageDefinition {
public:
    NEVSplineFinder_Language() : NWLanguageDefinition("NJob", "NEVSplineFinder") { LoadText(); }
    void DefineText() override;
};

class NEVSplineFinder {
public:
    using Pair = std::pair<double, double>;
    using PointList = std::vector<Pair>;

    explicit NEVSplineFinder(const PointList& points, const std::vector<bool>* fixed = nullptr);
    virtual ~NEVSplineFinder() = default;
    NEVSplineFinder(const NEVSplineFinder&) = default;
    // The points only; the fixed flags stay.
    NEVSplineFinder& operator=(const NEVSplineFinder& other);

    PointList FindSpline(int window, bool open);
    void FindSplineRA(unsigned window, PointList& out, bool open);
    PointList FindSplineRA(int terms, int unused);
    void FindSpline_ByRA(PointList& out, int terms, int unused);
    // A negative count raises ERR_SPLINE_COUNT_INVALID.
    PointList CatMullRomSmooth(int count, double alpha);
    PointList CatMullRomSmoothRA(int count, double alpha);
    PointList LinearInterpolate(int unused);

    static double GetT(double t, Pair p0, Pair p1, double alpha);
    static Pair MultiplyPoint(Pair p, double s);
    static Pair AddPoints(Pair p, Pair q);
    static Pair InterpolateNextPoint(const PointList& points);

    // Offset of a neighbour k steps from point j (angles in degrees).
    static double AngularOffset(double a, double aj, int k);
    // Appends the samples of one centripetal Catmull-Rom segment from P1 to P2.
    static void CatmullRomSegment(Pair p0, Pair p1, Pair p2, Pair p3, int count, double alpha, PointList& out);
    static void CheckCount(int count);

private:
    PointList mPoints;
    std::vector<bool> mFixed;
};
