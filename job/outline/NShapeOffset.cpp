// Outlines at a distance from an outline, and the repair of outlines that
// cross themselves.

#include "job/outline/NShape.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace NJob {

using Lock = std::lock_guard<std::recursive_mutex>;

namespace {
constexpr double kIntersectionTolerance = 1e-7;
constexpr double kDuplicateTolerance = 1e-4;
constexpr double kArcStep = NAngle::PI / 90.0;
constexpr double kClosePointLimit = 0.05;

bool Between(double v, double a, double b)
{
    const double lo = std::min(a, b) - kIntersectionTolerance;
    const double hi = std::max(a, b) + kIntersectionTolerance;
    return v >= lo && v <= hi;
}

double SignedAngle(const NVec2& a, const NVec2& b) { return std::atan2(a.Cross(b), a * b); }

double Perimeter(const std::vector<std::unique_ptr<NShapePoint>>& points)
{
    double c = 0.0;
    if (points.empty())
        return c;
    const NShapePoint* prev = points.back().get();
    for (const auto& p : points) {
        c += std::hypot(p->X.GetValue() - prev->X.GetValue(), p->Y.GetValue() - prev->Y.GetValue());
        prev = p.get();
    }
    return c;
}
} // namespace

void NShape::AdjustAlongNormal(double d, bool leaveOutEnds, bool removeOverlaps)
{
    if (d == 0.0)
        return;
    Lock lock(mLock);
    const int n = GetNumPoints();
    NShape scratch("", nullptr);
    scratch.Reserve(n);
    const int first = leaveOutEnds ? 1 : 0;
    const int last = leaveOutEnds ? n - 2 : n - 1;
    for (int i = first; i <= last; ++i) {
        const NShapePoint& p = *mPoints[static_cast<size_t>(i)];
        const double a = GetNormal(i).GetRadians();
        scratch.AddPoint(p.X.GetValue() + d * std::cos(a), p.Y.GetValue() + d * std::sin(a), p.Z.GetValue());
    }
    if (removeOverlaps) {
        std::vector<NVec2> list;
        list.reserve(static_cast<size_t>(scratch.GetNumPoints()));
        for (int i = 0; i < scratch.GetNumPoints(); ++i) {
            const NShapePoint q = scratch.GetPoint(i);
            list.emplace_back(q.X.GetValue(), q.Y.GetValue());
        }
        RemoveOverlapsAndSave(list, d);
    } else {
        *this = scratch;
    }
}

void NShape::CalculateRollCurve(double d)
{
    Lock lock(mLock);
    const int n = GetNumPoints();
    std::vector<NVec2> p;
    p.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const NShapePoint& a = *mPoints[static_cast<size_t>(i)];
        const NShapePoint& b = *mPoints[static_cast<size_t>((i + 1) % n)];
        if (a.X.GetValue() != b.X.GetValue() || a.Y.GetValue() != b.Y.GetValue())
            p.emplace_back(a.X.GetValue(), a.Y.GetValue());
    }
    const size_t m = p.size();
    std::vector<NVec2> normals(m);
    for (size_t k = 0; k < m; ++k) {
        const NVec2 e = p[k] - p[(k + m - 1) % m];
        const double len = e.Length();
        normals[k] = len > 0.0 ? NVec2(e.y, -e.x) * (d / len) : NVec2(0.0, 0.0);
    }
    std::vector<NVec2> result;
    result.reserve(m * 4);
    for (size_t k = 0; k < m; ++k) {
        const NVec2& nk = normals[k];
        const NVec2& nn = normals[(k + 1) % m];
        result.push_back(p[(k + m - 1) % m] + nk);
        result.push_back(p[k] + nk);
        const double phi = std::atan2(nk.Cross(nn), nk * nn);
        if ((phi > 0.0 && d >= 0.0) || (phi <= 0.0 && d < 0.0)) {
            const int t = static_cast<int>(phi / kArcStep);
            if (t == 0)
                continue;
            double step = phi / t;
            double start = std::atan2(nk.y, nk.x);
            if (d < 0.0) {
                start += NAngle::PI;
                step = -step;
            }
            for (int l = 1; l < std::abs(t); ++l)
                result.push_back(p[k] + NVec2(std::cos(start + l * step), std::sin(start + l * step)) * d);
        }
    }
    RemoveOverlapsAndSave(result, d);
}

void NShape::RemoveOverlapsAndSave(std::vector<NVec2>& p, double d)
{
    Lock lock(mLock);
    const size_t m = p.size();
    if (m == 0) {
        ClearPoints();
        return;
    }
    size_t s0 = 0;
    if (d > 0.0) {
        for (size_t i = 1; i < m; ++i)
            if (p[i].x > p[s0].x)
                s0 = i;
    } else {
        double best = DBL_MAX;
        for (size_t i = 0; i < m; ++i) {
            const double r = p[i].Length();
            if (r < best) {
                best = r;
                s0 = i;
            }
        }
    }
    for (size_t s = s0; s < s0 + m; ++s) {
        const size_t i = s % m;
        const NVec2 a = p[i];
        const NVec2 b = p[(i + 1) % m];
        bool found = false;
        size_t best = 0;
        NVec2 bestPoint;
        double bestDist = DBL_MAX;
        for (size_t j = (i + 2) % m; j != i; j = (j + 1) % m) {
            const NVec2 c = p[j];
            const NVec2 e = p[(j + 1) % m];
            if (SignedAngle(b, c) > NAngle::PI / 2.0)
                break;
            const NVec2 x = NVec2::GetIntersection(a, b, c, e);
            if (!std::isfinite(x.x) || !std::isfinite(x.y))
                continue;
            const bool accepted = Between(x.x, a.x, b.x) && Between(x.x, c.x, e.x) && Between(x.y, a.y, b.y) &&
                                  Between(x.y, c.y, e.y) && x != a && x != b && x != c && x != e;
            if (accepted && a.DistTo(x) < bestDist) {
                found = true;
                best = j;
                bestPoint = x;
                bestDist = a.DistTo(x);
            }
        }
        if (found) {
            for (size_t k = (i + 1) % m;; k = (k + 1) % m) {
                p[k] = bestPoint;
                if (k == best)
                    break;
            }
            s += (best + m - i - 1) % m;
        }
    }
    for (size_t k = 0; k < m; ++k)
        if (SignedAngle(p[k], p[(k + 1) % m]) < 0.0)
            p[(k + 1) % m] = p[k];
    ClearPoints();
    for (size_t l = 0; l < m; ++l)
        if (p[l].DistTo(p[(l + 1) % m]) > kDuplicateTolerance)
            AddPoint(p[l].x, p[l].y, 0.0);
}

void NShape::LiniarDistributedOnPerimeter(const std::function<double(double)>& spacing)
{
    Lock lock(mLock);
    const int m = GetNumPoints();
    if (m == 0)
        return;
    std::vector<NVec2> p;
    p.reserve(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) {
        const NShapePoint q = GetPoint(i);
        p.emplace_back(q.X.GetValue(), q.Y.GetValue());
    }
    std::vector<double> len(static_cast<size_t>(m));
    double total = 0.0;
    for (int j = 0; j < m; ++j) {
        len[static_cast<size_t>(j)] = p[static_cast<size_t>(j)].DistTo(p[static_cast<size_t>((j + 1) % m)]);
        total += len[static_cast<size_t>(j)];
    }
    const double s = spacing ? spacing(total) : 0.0;
    // No perimeter or no usable spacing: nothing to distribute along.
    if (!(total > 0.0) || !(s > 0.0) || !std::isfinite(s) || !std::isfinite(total))
        return;
    const int count = static_cast<int>((s / 2.0 + total) / s);
    ClearPoints();
    AddPoint(p[0].x, p[0].y, 0.0);
    size_t k = 0;
    double u = 0.0;
    while (GetNumPoints() < count) {
        double rest = (1.0 - u) * len[k];
        if (rest > s) {
            u += s / len[k];
        } else {
            k = (k + 1) % static_cast<size_t>(m);
            while (s > len[k] + rest) {
                rest += len[k];
                k = (k + 1) % static_cast<size_t>(m);
            }
            u = len[k] > 0.0 ? (s - rest) / len[k] : 0.0;
        }
        const NVec2 q = p[k] + (p[(k + 1) % static_cast<size_t>(m)] - p[k]) * u;
        AddPoint(q.x, q.y, 0.0);
    }
}

void NShape::AdjustRotateCount(unsigned i, unsigned j, unsigned& c)
{
    const unsigned n = static_cast<unsigned>(GetNumPoints());
    if (n == 0)
        return;
    const NShapePoint& a = *mPoints[i % n];
    const NShapePoint& b = *mPoints[(i + 1) % n];
    const NShapePoint& e = *mPoints[j % n];
    const NShapePoint& f = *mPoints[(j + 1) % n];
    double x = 0.0, y = 0.0;
    if (!LinesIntersect(a.X.GetValue(), a.Y.GetValue(), b.X.GetValue(), b.Y.GetValue(), e.X.GetValue(),
                        e.Y.GetValue(), f.X.GetValue(), f.Y.GetValue(), x, y))
        return;
    const int span = static_cast<int>(j) - static_cast<int>(i);
    const int half = static_cast<int>(n / 2);
    if (span > half && c <= i)
        c = i + 2;
    else if (span < half && i <= c && c < j)
        c = j + 2;
}

bool NShape::RemoveBadPoints(unsigned i, unsigned j)
{
    const unsigned n = static_cast<unsigned>(GetNumPoints());
    if (n == 0)
        return false;
    const NShapePoint& a = *mPoints[i % n];
    const NShapePoint& b = *mPoints[(i + 1) % n];
    const NShapePoint& e = *mPoints[j % n];
    const NShapePoint& f = *mPoints[(j + 1) % n];
    double x = 0.0, y = 0.0;
    if (!LinesIntersect(a.X.GetValue(), a.Y.GetValue(), b.X.GetValue(), b.Y.GetValue(), e.X.GetValue(),
                        e.Y.GetValue(), f.X.GetValue(), f.Y.GetValue(), x, y))
        return false;
    for (unsigned k = j; k > i; --k) {
        mPoints[k % n]->X.SetValue(x);
        mPoints[k % n]->Y.SetValue(y);
    }
    return true;
}

namespace {
// Deletes the second of two neighbours closer than the limit, walking on.
void RemoveClosePoints(NShape& shape)
{
    int idx = 0;
    while (idx < shape.GetNumPoints() && shape.GetNumPoints() > 1) {
        const int count = shape.GetNumPoints();
        const NShapePoint& a = shape.GetOrigPoint(idx);
        const NShapePoint& b = shape.GetOrigPoint((idx + 1) % count);
        if (std::hypot(a.X.GetValue() - b.X.GetValue(), a.Y.GetValue() - b.Y.GetValue()) < kClosePointLimit) {
            shape.DeletePoint((idx + 1) % count);
            if (idx > 0)
                --idx;
        }
        ++idx;
    }
}
} // namespace

void NShape::FixBadShapePoints()
{
    Lock lock(mLock);
    const unsigned n = static_cast<unsigned>(GetNumPoints());
    if (n < 2)
        return;
    unsigned c = 0;
    for (unsigned i = 0; i < n / 2; ++i)
        for (unsigned j = i + 2; j < n - 1; ++j)
            AdjustRotateCount(i, j, c);
    if (c % n != 0) {
        RotateListStart(static_cast<int>(c % n));
        UpdateNumPoints(true);
    }
    for (unsigned i = 0; i + 2 < n; ++i)
        for (unsigned j = n - 2; i + 1 < j; --j)
            RemoveBadPoints(i, j);
    RemoveClosePoints(*this);
    NormalizePoints();
}

void NShape::FixBadShapePointsWithIdealShape(const NShape& ideal)
{
    Lock lock(mLock);
    const unsigned n = static_cast<unsigned>(GetNumPoints());
    if (n < 2)
        return;
    unsigned c = 0;
    for (unsigned i = 0; i < n / 2; ++i)
        for (unsigned j = i + 2; j < n - 1; ++j)
            AdjustRotateCount(i, j, c);
    if (c % n != 0) {
        RotateListStart(static_cast<int>(c % n));
        UpdateNumPoints(true);
    }

    if (ideal.GetNumPoints() > 0) {
        if (Perimeter(ideal.mPoints) < Perimeter(mPoints)) {
            NShape scratch("", nullptr);
            NShape& idealRef = const_cast<NShape&>(ideal); // GetClosestPoint only reads
            for (const auto& p : mPoints) {
                const NShapePoint* q = idealRef.GetClosestPoint(*p);
                const double px = p->X.GetValue(), py = p->Y.GetValue();
                const double qx = q->X.GetValue(), qy = q->Y.GetValue();
                if (std::hypot(qx - px, qy - py) > 0.5)
                    scratch.AddPoint(q->R.GetValue(), q->A.GetAngle(), q->Z.GetValue());
                else
                    scratch.AddPoint((px + qx) / 2.0, (py + qy) / 2.0, 0.0);
            }
            ClearPoints();
            *this = scratch;
        } else {
            const int count = GetNumPoints();
            int bestIndex = -1;
            double bestSpike = 0.0;
            auto awayFromDiagonal = [&](int k) {
                const NShapePoint& q = *mPoints[static_cast<size_t>((k + count) % count)];
                return std::fabs(std::fabs(q.X.GetValue()) - std::fabs(q.Y.GetValue())) >= 2.0;
            };
            for (int k = 0; k < count; ++k) {
                if (!awayFromDiagonal(k - 1) || !awayFromDiagonal(k) || !awayFromDiagonal(k + 1))
                    continue;
                const double r = mPoints[static_cast<size_t>(k)]->R.GetValue();
                const double rp = mPoints[static_cast<size_t>((k + count - 1) % count)]->R.GetValue();
                const double rn = mPoints[static_cast<size_t>((k + 1) % count)]->R.GetValue();
                const double spike = std::hypot(r - rp, r - rn);
                if (bestIndex < 0 || spike > bestSpike) {
                    bestSpike = spike;
                    bestIndex = k;
                }
            }
            if (bestIndex >= 0 && bestSpike > 1.0)
                DeletePoint(bestIndex);
        }
    }
    RemoveClosePoints(*this);
    NormalizePoints();
}

} // namespace NJob
