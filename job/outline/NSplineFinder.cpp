/*
 * Smooths and resamples lens outlines by fitting curves through neighbouring points. The finder
 * holds its own copy of an outline: its windowed fits read that copy, append the result to a
 * separate outline and log the points to a CSV file, while its Catmull-Rom smoothing replaces the
 * copy itself. The spline class below turns its copy into a list of X and Y, hands that to the
 * shared spline functions and builds a new outline from the answer, so Z is lost on the way. Both
 * can search from a wide window to a narrow one, falling back to the unchanged outline when the
 * radii move too far.
 */
#include "job/outline/NSplineFinder.h"

#include "job/outline/NEVSplineFinder.h"
#include "job/outline/NSplineShape.h"
#include "job/outline/SplineFunctions.h"

#include "nutils/file/NFileWriter.h"

#include <cmath>
#include <cstdio>
#include <mutex>

namespace NJob {

namespace {
// Guards gDiagnosticFolder, which all finders share, whatever thread they run on.
std::mutex gFolderLock;
std::string gDiagnosticFolder = "temp";

// Angle in degrees raised by whole turns while below 0 (never reduced).
double RaisedDegrees(const NShapePoint& p)
{
    double a = p.A.GetDegrees();
    // -30 becomes 330 and -400 gets two turns and becomes 320, while 725 stays 725.
    if (a < 0.0)
        a += 360.0 * std::ceil(-a / 360.0);
    return a;
}

// Keeps the file open for the life of the object. If it cannot be opened, the lines are dropped
// without an error and the smoothing goes on.
class DiagnosticFile {
public:
    explicit DiagnosticFile(const std::string& path) : mWriter(path, NFileWriter::MODE_WRITE) { mWriter.Open(); }
    ~DiagnosticFile() { mWriter.Close(); }
    void Line(const char* format, double a, double b, double c)
    {
        if (!mWriter.IsOpen())
            return;
        char line[128];
        std::snprintf(line, sizeof(line), format, a, b, c);
        mWriter.Write(std::string(line));
    }
    // An overload of its own because the integer conversion in the format needs an int argument;
    // passing a double there would be undefined.
    void Line(const char* format, int a, double b, double c)
    {
        if (!mWriter.IsOpen())
            return;
        char line[128];
        std::snprintf(line, sizeof(line), format, a, b, c);
        mWriter.Write(std::string(line));
    }

private:
    NFileWriter mWriter;
};
} // namespace

NSplineFinder::NSplineFinder(const NShape& shape) : mShape(shape) {}

// Takes over the points only; whatever else the outline holds, such as its frame side, remains
// that of this finder. The check for self-assignment is needed because the deletion would empty
// the source as well.
NSplineFinder& NSplineFinder::operator=(const NSplineFinder& other)
{
    if (this == &other)
        return *this;
    // Runs from the last point down, so that the positions still to be deleted do not shift.
    for (int i = mShape.GetNumPoints() - 1; i >= 0; --i)
        mShape.DeletePoint(i);
    AddPoints(other);
    return *this;
}

void NSplineFinder::AddPoints(const NSplineFinder& other)
{
    for (int i = 0; i < other.mShape.GetNumPoints(); ++i) {
        const NShapePoint p = other.mShape.GetPoint(i);
        mShape.AddPoint(p.X.GetValue(), p.Y.GetValue(), p.Z.GetValue());
    }
}

void NSplineFinder::SetDiagnosticFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(gFolderLock);
    gDiagnosticFolder = folder;
}

std::string NSplineFinder::GetDiagnosticFolder()
{
    std::lock_guard<std::mutex> lock(gFolderLock);
    return gDiagnosticFolder;
}

std::string NSplineFinder::DiagnosticPath(const char* prefix, unsigned window) const
{
    // One file per eye: the planner smooths both eyes on threads of their own.
    return GetDiagnosticFolder() + "/" + prefix + std::to_string(window) + "_" +
           std::string(1, mShape.GetFrameSide()) + ".csv";
}

// Tries the widest window first, as it smooths most, and takes the first result whose largest
// radius difference from the outline is below 0.1. If even window 5 misses that, the caller gets
// an unchanged copy.
NShape NSplineFinder::FindSpline()
{
    for (unsigned window : {20u, 10u, 5u}) {
        // A fresh outline for each window, because FindSplineRA appends to what it is given.
        NShape candidate("", nullptr);
        FindSplineRA(window, candidate);
        if (candidate.GetMaxRadiusDiff(mShape) < 0.1)
            return candidate;
    }
    return NShape(mShape);
}

namespace {
// Two lists of equal length; an index is the position of the point in the outline.
struct RadiusSamples {
    std::vector<double> angle; // raised degrees
    std::vector<double> radius;
};

RadiusSamples ReadSamples(const NShape& shape)
{
    RadiusSamples s;
    for (int i = 0; i < shape.GetNumPoints(); ++i) {
        const NShapePoint& p = shape.GetOrigPoint(i);
        s.angle.push_back(RaisedDegrees(p));
        s.radius.push_back(p.R.GetValue());
    }
    return s;
}

// The local fit at point j through the neighbours k = from ... to.
double LocalFit(const RadiusSamples& s, int j, int from, int to)
{
    const int n = static_cast<int>(s.angle.size());
    std::vector<std::pair<double, double>> samples;
    samples.reserve(static_cast<size_t>(to - from + 1));
    for (int k = from; k <= to; ++k) {
        // Wraps round the closed outline in both directions. With n = 100, j = 2 and k = -5 the
        // sum is -3, its remainder is -3, and adding n gives 97. The last remainder brings sums
        // that were not negative back below n.
        const int idx = (((j + k) % n) + n) % n;
        samples.emplace_back(NEVSplineFinder::AngularOffset(s.angle[static_cast<size_t>(idx)],
                                                            s.angle[static_cast<size_t>(j)], k),
                             s.radius[static_cast<size_t>(idx)]);
    }
    // The samples are offsets from the angle of point j, so the fitted radius at that point is the
    // value at 0.
    return FitQuadraticAt(samples, 0.0, s.radius[static_cast<size_t>(j)]);
}
} // namespace

// Replaces each radius by a local quadratic fit over the point and window neighbours on either
// side, 41 samples for a window of 20. The samples are read once beforehand, so a fit never sees
// radii that are already smoothed. Angles are kept and Z becomes 0.
void NSplineFinder::FindSplineRA(unsigned window, NShape& out)
{
    DiagnosticFile file(DiagnosticPath("NSplineFinderResults_", window));
    const RadiusSamples s = ReadSamples(mShape);
    const int w = static_cast<int>(window);
    for (int j = 0; j < mShape.GetNumPoints(); ++j) {
        const NShapePoint& p = mShape.GetOrigPoint(j);
        const double r = LocalFit(s, j, -w, w);
        const double deg = p.A.GetAngle().GetDegrees();
        file.Line("%0.3f,%0.3f,%0.3f\n", deg, p.R.GetValue(), r);
        out.AddPoint(r, NAngle(deg, NAngle::DEGREES), 0.0);
    }
}

// Averages several local fits at the same point, each with its window moved by a few positions,
// which softens the effect of single samples entering or leaving. It uses the same file name as
// FindSplineRA, so a run with the same window writes to the same file.
void NSplineFinder::FindAverageSplineRA(unsigned window, NShape& out)
{
    DiagnosticFile file(DiagnosticPath("NSplineFinderResults_", window));
    const RadiusSamples s = ReadSamples(mShape);
    const int w = static_cast<int>(window);
    // A quarter of the window, at least 1 and raised to an odd number: 20 gives 5 and thus 11
    // fits, 10 gives 3 and 7 fits, 5 gives 1 and 3 fits.
    int shift = w / 4;
    if (shift == 0)
        shift = 1;
    if (shift % 2 == 0)
        shift += 1;
    for (int j = 0; j < mShape.GetNumPoints(); ++j) {
        const NShapePoint& p = mShape.GetOrigPoint(j);
        double sum = 0.0;
        for (int m = -shift; m <= shift; ++m)
            sum += LocalFit(s, j, m - w, m + w);
        const double r = sum / (2 * shift + 1);
        const double deg = p.A.GetAngle().GetDegrees();
        file.Line("%0.3f,%0.3f,%0.3f\n", deg, p.R.GetValue(), r);
        out.AddPoint(r, NAngle(deg, NAngle::DEGREES), 0.0);
    }
}

// A list as long as the outline is taken to mean the whole outline, and only the length is
// checked. Otherwise just the listed points are smoothed. The caller's list may come back in a
// different order.
NShape NSplineFinder::FindSplineBetweenRange(std::vector<int>& indices)
{
    if (static_cast<int>(indices.size()) == mShape.GetNumPoints())
        return FindSpline();
    NShape out("", nullptr);
    FindSplineRA(5, out, indices);
    return out;
}

// Fits one curve through all listed points instead of a window for each; the window argument is
// not used and no diagnostic file is written.
void NSplineFinder::FindSplineRA(unsigned, NShape& out, std::vector<int>& indices)
{
    out = mShape;
    const size_t len = indices.size();
    if (len == 0)
        return; // nothing listed: an unchanged copy
    // Position of the last break in the numbering, or -1 for one unbroken run.
    long b = -1;
    for (size_t p = 0; p + 1 < len; ++p)
        if (indices[p + 1] != indices[p] + 1)
            b = static_cast<long>(p);
    // Joins a run that crosses the end of the outline. For 0, 1, 2, 97, 98, 99 the break is at
    // position 2, so 0, 1 and 2 move to the back and the list becomes 97, 98, 99, 0, 1, 2.
    if (b >= 0) {
        for (size_t r = 0; r < len; ++r) {
            if (indices.front() <= b) {
                const int first = indices.front();
                indices.erase(indices.begin());
                indices.push_back(first);
            }
        }
    }
    NSplineShape fit(3, 0);
    // All points enter the fit before the loop below writes any radius, so the curve rests on the
    // unsmoothed values.
    for (int idx : indices) {
        const NShapePoint& p = out[idx];
        fit.AddPoint(p.A.GetAngle().GetDegrees(), p.R.GetValue());
    }
    if (!fit.CanFit())
        return; // too few distinct angles to fit: the listed radii stay
    fit.ComputePolynomial();
    for (int idx : indices) {
        NShapePoint& p = out[idx];
        p.R.SetValue(fit.EvaluatePolynomial(p.A.GetAngle().GetDegrees()));
    }
}

NShape NSplineFinder::FindSplineZ()
{
    NShape out("", nullptr);
    FindSplineZ(40, out);
    return out;
}

// Smooths Y over the point position rather than the radius over the angle. The result is a
// profile, not an outline: X holds the position, Y the fitted value and Z is 0.
void NSplineFinder::FindSplineZ(unsigned window, NShape& out)
{
    DiagnosticFile file(DiagnosticPath("NSplineFinderResultsZ_", window));
    const int n = mShape.GetNumPoints();
    std::vector<double> y(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        y[static_cast<size_t>(i)] = mShape.GetOrigPoint(i).Y.GetValue();
    const int w = static_cast<int>(window);
    for (int j = 0; j < n; ++j) {
        std::vector<std::pair<double, double>> samples;
        // Covers w points before j but only w - 1 after it. Positions beyond the ends are skipped,
        // not wrapped, since the profile is open: with 100 points and w = 40, point 0 uses 0 to 39
        // and point 99 uses 59 to 99.
        for (int k = -w; k <= w - 1; ++k) {
            const int idx = j + k;
            if (idx >= 0 && idx < n)
                samples.emplace_back(idx, y[static_cast<size_t>(idx)]);
        }
        const double fitted = FitQuadraticAt(samples, j, y[static_cast<size_t>(j)]);
        // The position is an int, which selects the matching overload; 7 is written as 007.
        file.Line("%0.3d,%0.3f,%0.3f\n", j, y[static_cast<size_t>(j)], fitted);
        out.AddPoint(static_cast<double>(j), fitted, 0.0);
    }
}

// Unlike the fits above, this replaces the finder's own outline and returns a copy of it, so a
// second call starts from the result of the first.
NShape NSplineFinder::CatMullRomSmooth(int count, double alpha)
{
    NEVSplineFinder::CheckCount(count);
    const auto xy = NShapeSpline::ToXY(mShape);
    const size_t n = xy.size();
    NEVSplineFinder::PointList samples;
    // One segment for each point, running to its successor, with one more neighbour on either
    // side. The indices wrap, so with 4 points the segment at 3 uses 2, 3, 0 and 1 and closes the
    // outline.
    for (size_t s = 0; s < n; ++s)
        NEVSplineFinder::CatmullRomSegment(xy[(s + n - 1) % n], xy[s], xy[(s + 1) % n], xy[(s + 2) % n], count, alpha,
                                           samples);
    // Cleared only now, when the samples are complete.
    mShape.Clear();
    for (const auto& p : samples)
        mShape.AddPoint(p.first, p.second, 0.0);
    return NShape(mShape);
}

double NSplineFinder::GetT(double t, Pair p0, Pair p1, double alpha) { return NEVSplineFinder::GetT(t, p0, p1, alpha); }

NSplineFinder::Pair NSplineFinder::MultiplyPoint(Pair p, double s) { return NEVSplineFinder::MultiplyPoint(p, s); }

NSplineFinder::Pair NSplineFinder::AddPoints(Pair p, Pair q) { return NEVSplineFinder::AddPoints(p, q); }

} // namespace NJob

using NJob::NShape;

NShapeSpline::NShapeSpline(const NShape& shape) : mShape(shape) {}

NShapeSpline::NShapeSpline(const NShape& shape, int degree, int type) : mShape(shape), mDegree(degree), mType(type) {}

NShapeSpline::NShapeSpline(const PointList& points) : NShapeSpline(points, DEFAULT_DEGREE, DEFAULT_TYPE) {}

NShapeSpline::NShapeSpline(const PointList& points, int degree, int type)
    : mShape("", nullptr), mDegree(degree), mType(type)
{
    mShape.Clear();
    for (const auto& p : points)
        mShape.AddPoint(p.first, p.second, 0.0);
}

// The lock is held across the count and all reads, so the outline cannot change between them. An
// empty outline gives an empty list.
NShapeSpline::PointList NShapeSpline::ToXY(const NShape& shape)
{
    auto lock = shape.LockPoints();
    const int n = shape.GetNumPoints();
    PointList out;
    out.reserve(static_cast<size_t>(n));
    if (n == 1)
        (void)shape.GetPoint(0); // raises the outline's out-of-range error
    for (int i = 0; i < n; ++i) {
        const NJob::NShapePoint& p = shape.GetOrigPoint(i);
        out.emplace_back(p.X.GetValue(), p.Y.GetValue());
    }
    return out;
}

// The list has no Z, so it is set to 0 for each point.
NShape NShapeSpline::FromXY(const PointList& points)
{
    NShape out("", nullptr);
    out.Reserve(static_cast<int>(points.size()));
    for (const auto& p : points)
        out.AddPoint(p.first, p.second, 0.0);
    return out;
}

NShape NShapeSpline::GetEquallDistributedNShape(int count)
{
    // A negative count becomes the largest unsigned value, whatever its size; a plain cast would
    // turn -5 into a slightly smaller number.
    return FromXY(SplineFunctions::GetEvenlyDistrubtedBSpline(ToXY(mShape), count < 0 ? ~0u : static_cast<unsigned>(count),
                                                              mDegree, mType));
}

NShapeSpline::PointList NShapeSpline::EquallyDistributed(const PointList& points, int count)
{
    return SplineFunctions::GetEvenlyDistrubtedBSpline(points, count < 0 ? ~0u : static_cast<unsigned>(count),
                                                       DEFAULT_DEGREE, DEFAULT_TYPE);
}

NShape NShapeSpline::GetSplinedNShape(int count)
{
    return FromXY(
        SplineFunctions::GetBSpline(ToXY(mShape), count < 0 ? ~0u : static_cast<unsigned>(count), mDegree, mType));
}

// A negative window becomes 0, in contrast to the counts elsewhere in this class, which become the
// largest value. The degree comes from the caller, not from mDegree.
NShape NShapeSpline::GetSmoothedNShape(int window, int degree, bool open, const std::vector<bool>* fixed)
{
    return FromXY(SplineFunctions::GetLeastSquaresSpline(ToXY(mShape), window < 0 ? 0u : static_cast<unsigned>(window),
                                                         degree, open, fixed));
}

// alpha is an int here, so only whole values are possible; CatMullRomSmooth also accepts
// fractions.
NShape NShapeSpline::GetCatmullNShape(int count, int alpha)
{
    return FromXY(SplineFunctions::GetCatMullRomSpline(ToXY(mShape), count < 0 ? ~0u : static_cast<unsigned>(count),
                                                       static_cast<double>(alpha)));
}

void NShapeSpline::UpdateInternalShape(const NShape& shape) { mShape = shape; }

// The given outline stays stored after the call, so later calls on this object work on it too.
NShape NShapeSpline::GetSmoothedNShape(const NShape& shape, int window, int degree, bool open)
{
    UpdateInternalShape(shape);
    return GetSmoothedNShape(window, degree, open, nullptr);
}

// Same search as in NSplineFinder, but with the least-squares spline of degree 3, regardless of
// mDegree. The stored outline is only compared against and does not change.
NShape NShapeSpline::FindSpline()
{
    for (int window : {20, 10, 5}) {
        NShape candidate = GetSmoothedNShape(window, 3, false, nullptr);
        if (candidate.GetMaxRadiusDiff(mShape) < 0.1)
            return candidate;
    }
    return NShape(mShape);
}
