#include "toolpath/phase/cutting/NToolPathShape.h"

#include "nutils/geometry/NCircle.h"
#include "nutils/text/NWException.h"
#include "toolpath/phase/NNormalPriorityWorker.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include <omp.h>

namespace NJob {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Band of inner angles (160 to 200 degrees) in which a point is no corner.
constexpr double kCornerLow = 2.792526803190927;
constexpr double kCornerHigh = 3.490658503988659;
constexpr int kCornerReach = 5;
// How far a point may lie off a circle and still be on its arc (mm).
constexpr double kArcTolerance = 0.005;
constexpr double kArcShare = 0.03;
constexpr unsigned kRoughPasses = 100;
constexpr int kRoughGap = 10;
// Radial smoothing: the two fitted circles must agree this well, and a point
// that moved this far from the traced radius is left where it is (mm).
constexpr double kCircleAgreement = 0.018;
constexpr double kRadialLimit = 0.01;
constexpr double kDuplicate = 0.0001;
// Radial smoothing shares a pass's points among at most this many threads,
// for outlines of at least this many points.
constexpr int kSmoothingThreads = 8;
constexpr int kSharedSmoothing = 128;
// A team whose first thread waited longer than a stall at this many passes,
// or longer than this in all and more than twice its work, is left for that
// thread alone.
constexpr std::chrono::microseconds kStall{500};
constexpr int kMostStalls = 8;
constexpr std::chrono::milliseconds kLongestWait{50};

int Wrap(int index, int count)
{
    const int m = index % count;
    return m < 0 ? m + count : m;
}

double Radius(const NToolPathShape::Point& p)
{
    return std::hypot(p.x, p.y);
}

// The crossing of the circle with the ray from the origin through p, nearer
// p; p itself when the circle has no radius or the line misses it.
void NearestOnCircle(const NUtils::NCircle& circle, const NToolPathShape::Point& p, double& x, double& y)
{
    x = p.x;
    y = p.y;
    if (circle.GetRadius() == 0.0)
        return;
    circle.FindIntersectionNear(0.0, 0.0, p.x, p.y, &x, &y);
}

// One circle the arc search tries: the circle through three outline points
// (NCircle's centre and radius, bit for bit) and whether a point lies on it
// within kArcTolerance. The search tries a circle for nearly every pair of
// points and most of them fit only their own few points, so the answer is
// taken from squared distances where it is beyond doubt, and the exact
// distance (and the radius) is worked out only near the band's edges.
class ArcProbe {
public:
    ArcProbe(double x1, double y1, double x2, double y2, double x3, double y3) : mX1(x1), mY1(y1)
    {
        if (!NUtils::NCircle::Centre(x1, y1, x2, y2, x3, y3, mX, mY)) {
            mX = mY = 0.0;
            mRadius = 0.0;
            mHaveRadius = true;
            return;
        }
        const double dx = x1 - mX, dy = y1 - mY;
        const double r = std::sqrt(dx * dx + dy * dy);
        // The squared form is trusted only where the band is wide against
        // the radius's rounding: the margins are many orders above it.
        if (r > 2.0 * kArcTolerance && r < 1e6) {
            const double lo = r - kArcTolerance, hi = r + kArcTolerance;
            mInnerOut = lo * lo * (1.0 - kMargin);
            mInnerIn = lo * lo * (1.0 + kMargin);
            mOuterIn = hi * hi * (1.0 - kMargin);
            mOuterOut = hi * hi * (1.0 + kMargin);
            mQuick = true;
        }
    }

    double X() const { return mX; }
    double Y() const { return mY; }
    double Radius()
    {
        if (!mHaveRadius) {
            mRadius = std::hypot(mX1 - mX, mY1 - mY);
            mHaveRadius = true;
        }
        return mRadius;
    }

    bool Fits(const NToolPathShape::Point& p)
    {
        const double dx = p.x - mX, dy = p.y - mY;
        if (mQuick) {
            const double d2 = dx * dx + dy * dy;
            if (d2 < mInnerOut || d2 > mOuterOut)
                return false;
            if (d2 > mInnerIn && d2 < mOuterIn)
                return true;
        }
        return std::fabs(std::hypot(dx, dy) - Radius()) < kArcTolerance;
    }

private:
    static constexpr double kMargin = 1e-9;
    double mX1, mY1;
    double mX = 0.0, mY = 0.0;
    double mRadius = 0.0;
    bool mHaveRadius = false;
    bool mQuick = false;
    double mInnerOut = 0.0, mInnerIn = 0.0, mOuterIn = 0.0, mOuterOut = 0.0;
};

// The squares of a point's coordinates, their sum and its radius, as the
// circle through three points and the crossing search work them out.
struct Squares {
    Squares() = default;
    explicit Squares(const NToolPathShape::Point& p) : xx(p.x * p.x), yy(p.y * p.y), sum(xx + yy), radius(Radius(p)) {}
    double xx = 0.0;
    double yy = 0.0;
    double sum = 0.0;
    double radius = 0.0;
};

bool SameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The radius of NearestOnCircle's answer for the circle NCircle fits through
// points 1, 2 and 3 and the ray through p: the same operations in the same
// order, with the squares of the three points and p's radius taken from
// their keepers. The length of the ray's direction is p's radius whenever
// that direction comes out as p itself, and so is the answer's radius when
// p stays where it is.
double NearestRadius(const NToolPathShape::Point& p1, const Squares& s1, const NToolPathShape::Point& p2,
                     const Squares& s2, const NToolPathShape::Point& p3, const Squares& s3,
                     const NToolPathShape::Point& p, double r0)
{
    const double x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y, x3 = p3.x, y3 = p3.y;
    const double det = (y2 - y3) * (x1 - x2) - (y1 - y2) * (x2 - x3);
    if (std::fabs(det) < 1e-9)
        return r0;
    const double a = (s1.sum - s2.sum) / 2.0;
    const double b = (s2.sum - s3.xx - s3.yy) / 2.0;
    const double ox = ((y2 - y3) * a - (y1 - y2) * b) * (1.0 / det);
    const double oy = ((x1 - x2) * b - (x2 - x3) * a) * (1.0 / det);
    const double radius = std::hypot(x1 - ox, y1 - oy);
    if (radius == 0.0)
        return r0;
    const double lx = 0.0 - ox;
    const double ly = 0.0 - oy;
    const double px = p.x - ox;
    const double py = p.y - oy;
    const double dx = px - lx;
    const double dy = py - ly;
    const double dr = SameBits(dx, p.x) && SameBits(dy, p.y) ? r0 : std::hypot(dx, dy);
    const double dr2 = dr * dr;
    const double d = lx * py - px * ly;
    const double disc = radius * radius * dr2 - d * d;
    if (disc < 0.0 || dr2 == 0.0)
        return r0;
    const double sgn = dy >= 0.0 ? 1.0 : -1.0;
    const double root = std::sqrt(disc);
    const double ax = (d * dy + sgn * dx * root) / dr2 + ox;
    const double ay = (-d * dx + std::fabs(dy) * root) / dr2 + oy;
    const double bx = (d * dy - sgn * dx * root) / dr2 + ox;
    const double by = (-d * dx - std::fabs(dy) * root) / dr2 + oy;
    if (NUtils::NCircle::NearerFirst(ax - p.x, ay - p.y, bx - p.x, by - p.y))
        return std::hypot(ax, ay);
    return std::hypot(bx, by);
}

double Circumference(const NToolPathShape::Points& points)
{
    double c = 0.0;
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        const auto& p = points[i];
        const auto& q = points[(i + 1) % n];
        c += std::hypot(q.x - p.x, q.y - p.y);
    }
    return c;
}

double Width(const NToolPathShape::Points& points)
{
    double minX = 0.0, maxX = 0.0;
    for (const auto& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
    }
    return maxX - minX;
}

} // namespace

void NToolPathShape_Language::DefineText()
{
    SetText("ERR_TOOLPATH_SHAPE_TOO_SHORT", "The lens outline has too few points to be smoothed.");
    SetText("ERR_TOOLPATH_SHAPE_NOT_FINITE", "The lens outline holds a point that is not a number.");
    SetText("ERR_TOOLPATH_SHAPE_SIZE",
            "The smoothed lens outline could not be brought back to the size of the traced outline.");
}

NToolPathShape::NToolPathShape(const std::string& name, NSetupGroup* parent) : NShape(name, parent) {}

NToolPathShape::NToolPathShape(const NToolPathShape& other) : NShape(other) {}

NToolPathShape::~NToolPathShape() = default;

void NToolPathShape::Fail(const char* key) const
{
    throw NUtils::NWException(NUtils::NWStringID(NToolPathShape_Language().GetClassID(), key));
}

NToolPathShape::Points NToolPathShape::Read(const NShape& shape)
{
    auto lock = shape.LockPoints();
    Points points(static_cast<size_t>(shape.GetNumPoints()));
    for (int i = 0; i < shape.GetNumPoints(); ++i) {
        const NShapePoint& p = shape.GetOrigPoint(i);
        Point& q = points[static_cast<size_t>(i)];
        q.x = p.X.GetRawValue();
        q.y = p.Y.GetRawValue();
        q.z = p.Z.GetRawValue();
        q.corner = p.IsACorner();
        q.central = p.IsCentralCorner();
    }
    return points;
}

void NToolPathShape::Write(const Points& points, NShape& shape)
{
    auto lock = shape.LockPoints();
    for (size_t i = 0; i < points.size() && static_cast<int>(i) < shape.GetNumPoints(); ++i) {
        NShapePoint& p = shape.GetOrigPoint(static_cast<int>(i));
        const Point& q = points[i];
        p.X.SetValue(q.x);
        p.Y.SetValue(q.y);
        p.Z.SetValue(q.z);
        p.SetCorner(q.corner);
        p.SetCentralCorner(q.central);
    }
}

void NToolPathShape::CalcABC(const NShape& shape, double* a, double* b, double* c)
{
    const Points points = Read(shape);
    double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
    for (const Point& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    if (a)
        *a = maxX - minX;
    if (b)
        *b = maxY - minY;
    if (c)
        *c = Circumference(points);
}

double NToolPathShape::ComputeAngle(double dx, double dy)
{
    if (dx == 0.0 && dy == 0.0)
        return 0.0;
    const double t = std::atan2(dy, dx);
    return t < 0.0 ? t + kTwoPi : t;
}

// ---------------------------------------------------------------- procedure

void NToolPathShape::SmoothAndResize()
{
    ApplySmoothing(WorkOutSmoothing());
}

bool NToolPathShape::SmoothAndResize(const Smoothed& ahead)
{
    if (ahead.passes == mSmoothingPasses && ahead.rough == mRoughPoints && ahead.count == GetNumPoints() &&
        SamePoints(ahead.own, Read(*this))) {
        ApplySmoothing(ahead);
        return true;
    }
    SmoothAndResize();
    return false;
}

NToolPathShape::Smoothed NToolPathShape::WorkOutSmoothing() const
{
    Smoothed s;
    s.passes = mSmoothingPasses;
    s.rough = mRoughPoints;
    s.count = GetNumPoints();
    if (s.count < MIN_POINTS) {
        s.failure = "ERR_TOOLPATH_SHAPE_TOO_SHORT";
        return s;
    }
    s.own = Read(*this);
    for (const Point& p : s.own) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            s.failure = "ERR_TOOLPATH_SHAPE_NOT_FINITE";
            return s;
        }
    }
    s.copiesKept = true;

    Points work = s.own;
    s.reallyRough = MarkCorners(work);
    Points result = work;
    Smooth(work, result, s.own);
    if (!CorrectSize(result, Circumference(s.own))) {
        s.failure = "ERR_TOOLPATH_SHAPE_SIZE";
        return s;
    }
    for (const Point& p : result) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            s.failure = "ERR_TOOLPATH_SHAPE_NOT_FINITE";
            return s;
        }
    }

    // Duplicate removal: a point on top of the one before it goes, from the
    // result and from the outline itself (the closing pair included).
    for (size_t k = 1; k <= result.size() && result.size() > 1; ++k) {
        const size_t compared = k == result.size() ? 0 : k;
        const Point& p = result[compared];
        const Point& q = result[k - 1];
        if (std::fabs(p.x - q.x) < kDuplicate && std::fabs(p.y - q.y) < kDuplicate) {
            result.erase(result.begin() + static_cast<long>(compared));
            s.removed.push_back(static_cast<int>(compared));
        }
    }
    s.work = std::move(work);
    s.result = std::move(result);
    return s;
}

void NToolPathShape::ApplySmoothing(const Smoothed& s)
{
    if (s.failure != nullptr && !s.copiesKept)
        Fail(s.failure);
    KeepCopies(s.own, s.own, s.own);
    if (s.reallyRough) {
        std::printf("Shape really rough, need to remove bad points and smooth.\n");
        std::fflush(stdout);
    }
    if (s.failure != nullptr)
        Fail(s.failure);
    for (int index : s.removed)
        DeletePoint(index);
    Write(s.result, *this);
    KeepCopies(s.work, s.result, s.own);
}

bool NToolPathShape::SamePoints(const Points& a, const Points& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const Point& p = a[i];
        const Point& q = b[i];
        if (!SameBits(p.x, q.x) || !SameBits(p.y, q.y) || !SameBits(p.z, q.z) || p.corner != q.corner ||
            p.central != q.central)
            return false;
    }
    return true;
}

void NToolPathShape::Reset(NShape& shape)
{
    mRoughPoints.clear();
    const Points points = Read(shape);
    ClearPoints();
    Reserve(static_cast<int>(points.size()));
    for (const Point& p : points)
        AddPoint(p.x, p.y, 0.0);
    KeepCopies(points, points, points);
}

void NToolPathShape::Reset(const std::vector<std::pair<double, double>>& xy)
{
    mRoughPoints.clear();
    Points points(xy.size());
    for (size_t i = 0; i < xy.size(); ++i) {
        points[i].x = xy[i].first;
        points[i].y = xy[i].second;
    }
    ClearPoints();
    Reserve(static_cast<int>(points.size()));
    for (const Point& p : points)
        AddPoint(p.x, p.y, 0.0);
    KeepCopies(points, points, points);
}

void NToolPathShape::KeepCopies(const Points& work, const Points& result, const Points& original)
{
    mWorkPoints = work;
    mResultPoints = result;
    mOriginalPoints = original;
    mWorkShape.reset();
    mResultShape.reset();
    mOriginalShape.reset();
    mHaveCopies = true;
}

const NShape* NToolPathShape::Inspect(const Points& points, std::unique_ptr<NShape>& built) const
{
    if (!mHaveCopies)
        return nullptr;
    if (!built) {
        auto shape = std::make_unique<NShape>("", nullptr);
        shape->Reserve(static_cast<int>(points.size()));
        for (const Point& p : points)
            shape->AddPoint(p.x, p.y, p.z);
        Write(points, *shape);
        built = std::move(shape);
    }
    return built.get();
}

bool NToolPathShape::MarkCorners(Points& work) const
{
    const int n = static_cast<int>(work.size());
    FindCorners(work);
    int central = 0;
    for (const Point& p : work)
        central += p.central ? 1 : 0;
    if (central < n / 5)
        FindArcs(work);
    InitialSmoothing(work);
    return central > n / 5;
}

void NToolPathShape::FindCorners(Points& shape)
{
    const int n = static_cast<int>(shape.size());
    if (n < MIN_POINTS)
        return;
    auto at = [&](int i) -> const Point& { return shape[static_cast<size_t>(Wrap(i, n))]; };
    auto direction = [&](int from, int to) {
        return ComputeAngle(at(to).x - at(from).x, at(to).y - at(from).y);
    };
    std::vector<bool> central(static_cast<size_t>(n), false);
    for (int i = 0; i < n; ++i) {
        const double prev = direction(i, i - 1);
        const double next = direction(i, i + 1);
        const double outerPrev = direction(i - 1, i - 2);
        const double outerNext = direction(i + 1, i + 2);
        const bool ascending = next > prev;
        const double inner = ascending ? next - prev : kTwoPi - prev + next;
        const double outer = ascending ? outerNext - outerPrev : kTwoPi - outerPrev + outerNext;
        const bool innerSharp = inner > kCornerHigh || inner < kCornerLow;
        const bool outerSharp = outer > kCornerHigh || outer < kCornerLow;
        if (innerSharp && outerSharp)
            central[static_cast<size_t>(i)] = true;
    }
    for (int i = 0; i < n; ++i) {
        if (!central[static_cast<size_t>(i)])
            continue;
        shape[static_cast<size_t>(i)].central = true;
        for (int k = -kCornerReach; k <= kCornerReach; ++k)
            shape[static_cast<size_t>(Wrap(i + k, n))].corner = true;
    }
}

void NToolPathShape::FindArcs(Points& shape)
{
    const int n = static_cast<int>(shape.size());
    if (n < MIN_POINTS)
        return;
    const int shortest = static_cast<int>(std::floor(kArcShare * n));
    Points copy = shape;
    std::vector<bool> taken(static_cast<size_t>(n), false);
    std::vector<int> arc(static_cast<size_t>(n), 0);
    auto fits = [&](int i, double cx, double cy, double r) {
        const Point& p = shape[static_cast<size_t>(i)];
        return std::fabs(std::hypot(p.x - cx, p.y - cy) - r) < kArcTolerance;
    };
    // Longest run a circle tried at j could reach: the untaken stretch
    // around j (both ways round when nothing is taken), counted only as far
    // as needed to know whether it beats limit.
    auto reachExceeds = [&](int j, int limit) {
        int reach = 0;
        for (int k = 0; k < n && reach <= limit; ++k) {
            if (taken[static_cast<size_t>(Wrap(j + k, n))])
                break;
            ++reach;
        }
        for (int k = 0; k < n - 1 && reach <= limit; ++k) {
            if (taken[static_cast<size_t>(Wrap(j - 1 - k, n))])
                break;
            ++reach;
        }
        return reach > limit;
    };
    // A run only shortens from one pass to the next (the circles stay, and
    // taken points only add up), so the longest run a start point reached
    // in the last pass bounds what it can reach now.
    constexpr int kUnknown = std::numeric_limits<int>::max();
    std::vector<int> longest(static_cast<size_t>(n), kUnknown);
    int pass = 0;
    int best = 0;
    do {
        ++pass;
        best = 0;
        double bestX = 0.0, bestY = 0.0, bestR = 1.0;
        for (int j = 0; j < n && best < n; ++j) {
            if (taken[static_cast<size_t>(j)])
                continue;
            // Only a run longer than the best so far replaces it.
            if (longest[static_cast<size_t>(j)] <= best || !reachExceeds(j, best))
                continue;
            const Point& a = shape[static_cast<size_t>(j)];
            int reached = 0;
            int l = j + 2;
            for (; l < n && best < n; ++l) {
                if (taken[static_cast<size_t>(l)])
                    continue;
                const int m = (j + n - l) < (l - j) ? ((j + n + l) / 2) % n : (j + l) / 2;
                if (taken[static_cast<size_t>(m)])
                    continue;
                const Point& b = shape[static_cast<size_t>(m)];
                const Point& c = shape[static_cast<size_t>(l)];
                ArcProbe probe(a.x, a.y, b.x, b.y, c.x, c.y);
                int run = 0;
                for (int k = 0; k < n; ++k) {
                    const int i = Wrap(j + k, n);
                    if (taken[static_cast<size_t>(i)] || !probe.Fits(shape[static_cast<size_t>(i)]))
                        break;
                    ++run;
                }
                for (int k = 0; k < n - 1; ++k) {
                    const int i = Wrap(j - 1 - k, n);
                    if (taken[static_cast<size_t>(i)] || !probe.Fits(shape[static_cast<size_t>(i)]))
                        break;
                    ++run;
                }
                reached = std::max(reached, run);
                if (run > best) {
                    best = run;
                    bestX = probe.X();
                    bestY = probe.Y();
                    bestR = probe.Radius();
                }
            }
            longest[static_cast<size_t>(j)] = l < n ? kUnknown : reached;
        }
        if (best > shortest) {
            const NUtils::NCircle circle(bestX, bestY, bestR);
            for (int i = 0; i < n; ++i) {
                if (!fits(i, bestX, bestY, bestR))
                    continue;
                taken[static_cast<size_t>(i)] = true;
                arc[static_cast<size_t>(i)] = pass;
                NearestOnCircle(circle, shape[static_cast<size_t>(i)], copy[static_cast<size_t>(i)].x,
                                copy[static_cast<size_t>(i)].y);
            }
        }
    } while (best > shortest);

    for (int k = 0; k < n; ++k) {
        const int number = arc[static_cast<size_t>(k)];
        if (number == 0)
            continue;
        bool inner = true;
        for (int d : {-2, -1, 1, 2})
            inner = inner && arc[static_cast<size_t>(Wrap(k + d, n))] == number;
        if (inner)
            copy[static_cast<size_t>(k)].corner = true;
    }
    for (size_t i = 0; i < shape.size(); ++i) {
        shape[i].x = copy[i].x;
        shape[i].y = copy[i].y;
        shape[i].z = copy[i].z;
        shape[i].corner = copy[i].corner;
    }
}

void NToolPathShape::StandardSmooth(unsigned passes, std::vector<double>& values, const Points& shape)
{
    if (values.empty())
        return;
    SmoothSection(passes, 0, static_cast<unsigned>(values.size() - 1), values, shape);
}

void NToolPathShape::SmoothSection(unsigned passes, unsigned first, unsigned last, std::vector<double>& values,
                                   const Points& shape)
{
    const int n = static_cast<int>(values.size());
    if (n < 3 || shape.size() != values.size())
        return;
    for (unsigned pass = 0; pass < passes; ++pass) {
        const std::vector<double> before = values;
        for (unsigned i = first; i <= last && static_cast<int>(i) < n; ++i) {
            if (shape[i].corner)
                continue;
            const int k = static_cast<int>(i);
            values[i] = (before[static_cast<size_t>(Wrap(k - 1, n))] + 2.0 * before[i] +
                         before[static_cast<size_t>(Wrap(k + 1, n))]) /
                        4.0;
        }
    }
}

std::vector<std::pair<int, int>> NToolPathShape::RoughSections(const std::vector<int>& indices)
{
    std::vector<std::pair<int, int>> sections;
    if (indices.size() < 2)
        return sections;
    int first = indices.front();
    for (size_t i = 0; i + 1 < indices.size(); ++i) {
        if (indices[i + 1] - indices[i] > kRoughGap) {
            sections.emplace_back(first, indices[i]);
            first = indices[i + 1];
        }
    }
    sections.emplace_back(first, indices.back());
    return sections;
}

void NToolPathShape::SmoothCoordinate(Points& work, unsigned passes, bool x)
{
    std::vector<double> values(work.size());
    for (size_t i = 0; i < work.size(); ++i)
        values[i] = x ? work[i].x : work[i].y;
    StandardSmooth(passes, values, work);
    for (size_t i = 0; i < work.size(); ++i)
        (x ? work[i].x : work[i].y) = values[i];
}

void NToolPathShape::InitialSmoothing(Points& work) const
{
    const unsigned passes = mSmoothingPasses > 0 ? static_cast<unsigned>(mSmoothingPasses) : 0U;
    SmoothCoordinate(work, passes, true);
    SmoothCoordinate(work, passes, false);
    if (!mRoughPoints.empty())
        SmoothRoughSections(work);
}

void NToolPathShape::SmoothRoughSections(Points& work) const
{
    const int n = static_cast<int>(work.size());
    for (const auto& [first, last] : RoughSections(mRoughPoints)) {
        // Indices come from the planner's analysis of the same outline; a
        // section outside it is skipped rather than read past the end.
        if (first < 0 || last >= n || first > last)
            continue;
        for (bool x : {true, false}) {
            std::vector<double> values(work.size());
            for (size_t i = 0; i < work.size(); ++i)
                values[i] = x ? work[i].x : work[i].y;
            SmoothSection(kRoughPasses, static_cast<unsigned>(first), static_cast<unsigned>(last), values, work);
            for (size_t i = 0; i < work.size(); ++i)
                (x ? work[i].x : work[i].y) = values[i];
        }
    }
}

void NToolPathShape::Smooth(Points& work, Points& result, const Points& original)
{
    const int n = static_cast<int>(result.size());
    if (n == 0)
        return;
    const auto at = [n](int m, int d) {
        // One step round is enough once there are two points or more.
        const int k = m + d;
        return static_cast<size_t>(n < 2 ? Wrap(k, n) : k < 0 ? k + n : k >= n ? k - n : k);
    };
    // The state of the outline at the start of a pass lives in one of two
    // sets, the pass writes the next state into the other, and the next pass
    // reads that one: per point its place (result equals work at the start
    // of each pass, so a moved point is work's point scaled), the squares
    // and radius the circle fits read, the last pass it moved in and whether
    // it moved in the pass before. Set 0 starts as work, with every point
    // to be worked out.
    std::array<Points, 2> place{work, work};
    std::array<std::vector<Squares>, 2> squares{std::vector<Squares>(static_cast<size_t>(n)),
                                                std::vector<Squares>(static_cast<size_t>(n))};
    std::array<std::vector<int>, 2> movedIn{std::vector<int>(static_cast<size_t>(n), -1),
                                            std::vector<int>(static_cast<size_t>(n), -1)};
    std::array<std::vector<char>, 2> moved{std::vector<char>(static_cast<size_t>(n), 1),
                                           std::vector<char>(static_cast<size_t>(n), 0)};
    // Per point: its traced radius (never changes).
    std::vector<double> traced(static_cast<size_t>(n));
    for (int m = 0; m < n; ++m) {
        traced[static_cast<size_t>(m)] = Radius(original[static_cast<size_t>(m)]);
        squares[0][static_cast<size_t>(m)] = Squares(work[static_cast<size_t>(m)]);
    }
    // Per point, the radius of its crossing with circle one (through m-2,
    // m-1, m+1) and with circle two (through m-1, m+1, m+2) and the pass
    // that worked it out: it stays exact as long as neither the points the
    // circle was built from nor the point itself moved since.
    std::vector<double> nearOne(static_cast<size_t>(n));
    std::vector<double> nearTwo(static_cast<size_t>(n));
    std::vector<int> oneFrom(static_cast<size_t>(n), -1);
    std::vector<int> twoFrom(static_cast<size_t>(n), -1);
    // Within a pass every point is worked out from the last pass's state
    // alone and writes only its own entries of the next one, so the points
    // of a pass are shared out among a team of threads (as many as this
    // thread's OpenMP setting asks for, at most eight): the result is the
    // same bit for bit, whatever the number of threads. A short outline is
    // not worth waking them for.
    const int threads = n >= kSharedSmoothing ? std::clamp(omp_get_max_threads(), 1, kSmoothingThreads) : 1;
    // The set that holds the outline once the passes are done.
    int finalSet = 0;
    // Runs the passes from the given one on a team of threads that stay
    // together for all of them and meet once a pass, when its points are
    // worked out. Each pass counts its moves in one of three counters; the
    // leader clears the pass before's counter once every thread has read it
    // and before the pass after next adds to it. A team whose first thread
    // waits at the meeting far longer than it works has threads that do not
    // get to run (the machine is busy with other work): it stops, and the
    // calling thread goes on alone from the next pass. Returns that pass, or the
    // pass limit once the smoothing is done.
    const auto runPasses = [&](int from, int team) {
        using Clock = std::chrono::steady_clock;
        std::array<std::atomic<int>, 3> movedCounts{};
        // The pass after whose meeting the team stops: set by the leader one
        // pass ahead, so that every thread has seen it at that meeting.
        std::atomic<int> stopAfter{RADIAL_PASSES};
        int stoppedAt = RADIAL_PASSES;
        finalSet = from & 1;
        Clock::duration busy{}, waited{};
        int stalls = 0;
#pragma omp parallel num_threads(team) if (team > 1)
        {
            const bool leader = omp_get_thread_num() == 0;
            const bool judged = leader && team > 1;
            for (int pass = from; pass < RADIAL_PASSES; ++pass) {
                const Clock::time_point start = judged ? Clock::now() : Clock::time_point{};
                const size_t now = static_cast<size_t>(pass & 1);
                const size_t next = now ^ 1U;
                const Points& work = place[now];
                const std::vector<Squares>& sq = squares[now];
                const std::vector<int>& in = movedIn[now];
                const std::vector<char>& before = moved[now];
                int movedHere = 0;
#pragma omp for schedule(static) nowait
                for (int m = 0; m < n; ++m) {
                    const size_t i = static_cast<size_t>(m);
                    // The point stays unless it moves below. The other set
                    // holds its state of two passes ago, which is still its
                    // state unless it moved in the last pass (all points
                    // count as moved before the first).
                    if (before[i]) {
                        place[next][i] = work[i];
                        squares[next][i] = sq[i];
                        movedIn[next][i] = in[i];
                    }
                    moved[next][i] = 0;
                    // A point is worked out again only when it or a point
                    // within two of it moved in the last pass: with the same
                    // five points and traced radius it comes to the same
                    // decision, and a point that stayed stays again.
                    const bool inner = m >= 2 && m + 2 < n;
                    char check = 0;
                    if (inner) {
                        check = static_cast<char>(before[i - 2] | before[i - 1] | before[i] | before[i + 1] |
                                                  before[i + 2]);
                    } else {
                        for (int d = -2; d <= 2; ++d)
                            check = static_cast<char>(check | before[at(m, d)]);
                    }
                    if (!check || work[i].corner)
                        continue;
                    // The cheap conditions first: a point that has left the
                    // band about its traced radius stays, whatever its
                    // neighbours say.
                    const double r0 = sq[i].radius;
                    if (!(std::fabs(traced[i] - r0) < kRadialLimit && r0 > 0.0))
                        continue;
                    const Point& p = work[i];
                    const size_t b2 = inner ? i - 2 : at(m, -2);
                    const size_t b1 = inner ? i - 1 : at(m, -1);
                    const size_t a1 = inner ? i + 1 : at(m, 1);
                    const size_t a2 = inner ? i + 2 : at(m, 2);
                    const int since = std::max({in[i], in[b1], in[a1]});
                    if (!(std::max(since, in[b2]) < oneFrom[i])) {
                        nearOne[i] = NearestRadius(work[b2], sq[b2], work[b1], sq[b1], work[a1], sq[a1], p, r0);
                        oneFrom[i] = pass;
                    }
                    if (!(std::max(since, in[a2]) < twoFrom[i])) {
                        nearTwo[i] = NearestRadius(work[b1], sq[b1], work[a1], sq[a1], work[a2], sq[a2], p, r0);
                        twoFrom[i] = pass;
                    }
                    const double r1 = nearOne[i];
                    const double r2 = nearTwo[i];
                    if (std::fabs(r1 - r2) < kCircleAgreement) {
                        const double r = (r1 + 2.0 * r0 + r2) / 4.0;
                        const double scale = r / r0;
                        if (std::isfinite(scale) && scale != 1.0) {
                            Point& q = place[next][i];
                            q.x *= scale;
                            q.y *= scale;
                            squares[next][i] = Squares(q);
                            movedIn[next][i] = pass;
                            moved[next][i] = 1;
                            ++movedHere;
                        }
                    }
                }
                std::atomic<int>& count = movedCounts[static_cast<size_t>(pass % 3)];
                if (movedHere > 0)
                    count.fetch_add(movedHere, std::memory_order_relaxed);
                const Clock::time_point arrived = judged ? Clock::now() : Clock::time_point{};
#pragma omp barrier
                if (leader) {
                    finalSet = static_cast<int>(next);
                    // Every thread has read the pass before's counter (it
                    // has come to this meeting since); the pass after next
                    // counts in it.
                    movedCounts[static_cast<size_t>((pass + 2) % 3)].store(0, std::memory_order_relaxed);
                }
                // A pass that moved nothing leaves every later pass the same input.
                if (count.load(std::memory_order_relaxed) == 0)
                    break;
                if (judged) {
                    // A wait far beyond the usual few microseconds means a
                    // thread of the team did not get to run. A stall now and
                    // then is borne; many of them, or waits that outweigh
                    // the work, are not.
                    const Clock::duration wait = Clock::now() - arrived;
                    busy += arrived - start;
                    waited += wait;
                    stalls += wait > kStall ? 1 : 0;
                    if (stalls >= kMostStalls || (waited > kLongestWait && waited > 2 * busy))
                        stopAfter.store(std::min(stopAfter.load(std::memory_order_relaxed), pass + 1),
                                        std::memory_order_relaxed);
                }
                if (stopAfter.load(std::memory_order_relaxed) <= pass) {
                    if (leader)
                        stoppedAt = pass + 1;
                    break;
                }
            }
        }
        return stoppedAt;
    };
    // The team is led from the smoothing's own thread, which runs at normal
    // priority: threads started from the planner's thread would inherit its
    // real-time priority and could keep the cycle and the drives from
    // running. That thread and its team stay from one outline to the next.
    int from = RADIAL_PASSES;
    if (threads > 1)
        NNormalPriorityWorker::Smoothing().Run([&] { from = runPasses(0, threads); });
    else
        from = runPasses(0, 1);
    if (from < RADIAL_PASSES)
        runPasses(from, 1);
    work = place[static_cast<size_t>(finalSet)];
    result = work;
}

bool NToolPathShape::CorrectSize(Points& result, double target)
{
    // Scale the radii until the smoothed outline is as long as the traced
    // one. A rounds limit that runs out, or an outline without width, leaves
    // a wrong size: the caller refuses it.
    for (int round = 0; round < SIZE_ROUNDS; ++round) {
        const double w = Width(result);
        const double c = Circumference(result);
        if (std::fabs(target - c) <= SIZE_TOLERANCE)
            return true;
        const double factor = (w + (target - c) / kTwoPi) / w;
        if (!(w > 0.0) || !std::isfinite(factor) || !(factor > 0.0))
            return false;
        for (Point& q : result) {
            q.x *= factor;
            q.y *= factor;
        }
    }
    return std::fabs(target - Circumference(result)) <= SIZE_TOLERANCE;
}

} // namespace NJob
