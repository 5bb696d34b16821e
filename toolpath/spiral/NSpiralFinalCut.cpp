// The outline the tool actually leaves on the lens: the final-shape
// revolution of the tool centre moved inward by the blade radius with rounded
// joins, cleaned of the loops the offset makes and of points that crowd each
// other, and resampled at equal angles.

#include "toolpath/spiral/NSpiralToolPath.h"

#include "toolpath/step/NSpiralParameters.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
constexpr double kPi = NAngle::PI;
constexpr double kCornerAbove = 3.490658503988659; // 200 degrees
constexpr double kCornerBelow = 2.792526803190927; // 160 degrees
constexpr double kArcStep = 0.08726646259971647;   // 5 degrees
constexpr double kClosePoints = 0.05;              // mm

// LinesIntersect's test with the same arithmetic, for the many pairs that
// do not cross: the crossing point is worked out only for a pair that does
// (px and py are left alone otherwise).
bool Crossing(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4, double& px,
              double& py)
{
    const double d = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
    if (d == 0.0)
        return false;
    const double nt = (x1 - x3) * (y3 - y4) - (y1 - y3) * (x3 - x4);
    // Most pairs lie far apart: a quotient of size 1 or more, of the other
    // sign than d, or 0 (or not a number) rounds to no value inside (0, 1),
    // so those are refused before the divisions.
    if (!(std::fabs(nt) < std::fabs(d)) || nt == 0.0 || (nt > 0.0) != (d > 0.0))
        return false;
    const double t = nt / d;
    const double u = ((x1 - x3) * (y1 - y2) - (y1 - y3) * (x1 - x2)) / d;
    if (!(t > 0.0 && t < 1.0 && u > 0.0 && u < 1.0))
        return false;
    const double a = x1 * y2 - y1 * x2;
    const double b = x3 * y4 - y3 * x4;
    px = (a * (x3 - x4) - (x1 - x2) * b) / d;
    py = (a * (y3 - y4) - (y1 - y2) * b) / d;
    return true;
}
} // namespace

void NSpiralToolPath::FillCornerPoints(CornerStruct& corner, double distance)
{
    const int n = static_cast<int>(std::floor(0.5 + std::fabs(corner.mSpan / kArcStep) * 0.5));
    corner.mArcBefore.clear();
    corner.mArcAfter.clear();
    if (n < 1) {
        corner.mFillCount = 0;
        return;
    }
    const double delta = corner.mSpan / (2.0 * n);
    corner.mFillCount = 2 * (n - 1);
    const double cx = corner.mCornerPoint.GetX();
    const double cy = corner.mCornerPoint.GetY();
    const double a0 = corner.mStartAngle;
    const double a1 = corner.mStartAngle + corner.mSpan;
    const auto arcPoint = [&](double angle) {
        NPoint p;
        p.SetXY(cx + distance * std::cos(angle), cy + distance * std::sin(angle));
        p.SetBaseXY(cx, cy);
        p.SetIndex(corner.mIndex);
        p.ClearCollateralDamageCount();
        return p;
    };
    for (int k = 1; k <= n - 1; ++k) {
        corner.mArcBefore.push_back(arcPoint(a0 + k * delta));
        corner.mArcAfter.push_back(arcPoint(a1 - (n - k) * delta));
    }
}

void NSpiralToolPath::AdjustPathAlongNormal(const std::vector<NPoint5D>& input, std::vector<NPoint5D>& output,
                                            double distance, bool open)
{
    output.clear();
    const size_t n = input.size();
    if (n == 0)
        return;
    const size_t first = open ? 1 : 0;
    const size_t end = open ? n - 1 : n;
    output.reserve(end > first ? end - first : 0);
    const auto direction = [](const NPoint5D& from, const NPoint5D& to) {
        return NAngle::ComputeAngle(to.GetX() - from.GetX(), to.GetY() - from.GetY());
    };
    for (size_t i = first; i < end; ++i) {
        const NPoint5D& p = input[i];
        const NPoint5D& pp = input[(i + n - 1) % n];
        const NPoint5D& pn = input[(i + 1) % n];
        const NPoint5D& ppp = input[(i + 2 * n - 2) % n];
        const NPoint5D& pnn = input[(i + 2) % n];
        const double aPrev = direction(p, pp);
        const double aNext = direction(p, pn);
        double gap = 0.0;
        double bis = 0.0;
        const bool rising = aNext > aPrev;
        if (rising) {
            gap = aNext - aPrev;
            bis = aPrev + gap / 2.0;
        } else {
            bis = (aPrev + aNext) / 2.0 - kPi;
            gap = 2.0 * kPi - aPrev + aNext;
        }
        const double qx = p.GetX() + distance * std::cos(bis);
        const double qy = p.GetY() + distance * std::sin(bis);
        const double aPrev2 = direction(pp, ppp);
        const double aNext2 = direction(pn, pnn);
        const double gap2 = rising ? aNext2 - aPrev2 : 2.0 * kPi - aPrev2 + aNext2;
        const bool corner = ((gap > kCornerAbove && distance > 0.0) || (gap < kCornerBelow && distance < 0.0)) &&
                            (gap2 > kCornerAbove || gap2 < kCornerBelow);
        if (corner) {
            CornerStruct record;
            record.mIndex = static_cast<int32_t>(i - first);
            record.mCornerPoint.SetXY(p.GetX(), p.GetY());
            record.mOffsetPoint.SetXY(qx, qy);
            record.mSpan = gap - kPi;
            record.mStartAngle = bis - (gap - kPi) / 2.0;
            FillCornerPoints(record, distance);
            mCorners.push_back(record);
        }
        NPoint5D out(qx, qy);
        out.SetBaseXY(p.GetX(), p.GetY());
        output.push_back(out);
    }
}

void NSpiralToolPath::IncludeCorners(std::vector<NPoint>& points) const
{
    size_t extra = 0;
    for (const CornerStruct& corner : mCorners)
        extra += corner.mArcBefore.size() + corner.mArcAfter.size();
    points.reserve(points.size() + extra);
    size_t offset = 0;
    for (const CornerStruct& corner : mCorners) {
        const size_t at = static_cast<size_t>(std::max(corner.mIndex, 0)) + offset;
        if (at >= points.size())
            break; // a record of another list: nothing of it belongs here
        points.insert(points.begin() + static_cast<std::ptrdiff_t>(at + 1), corner.mArcAfter.begin(),
                      corner.mArcAfter.end());
        points.insert(points.begin() + static_cast<std::ptrdiff_t>(at), corner.mArcBefore.begin(),
                      corner.mArcBefore.end());
        offset += corner.mArcBefore.size() + corner.mArcAfter.size();
    }
}

bool NSpiralToolPath::LinesIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                                     double y4, double& px, double& py)
{
    const double d = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
    if (d == 0.0)
        return false;
    const double a = x1 * y2 - y1 * x2;
    const double b = x3 * y4 - y3 * x4;
    const double cx = (a * (x3 - x4) - (x1 - x2) * b) / d;
    const double cy = (a * (y3 - y4) - (y1 - y2) * b) / d;
    // Positions of the crossing along both segments: a segment parallel to
    // an axis crosses like any other.
    const double t = ((x1 - x3) * (y3 - y4) - (y1 - y3) * (x3 - x4)) / d;
    const double u = ((x1 - x3) * (y1 - y2) - (y1 - y3) * (x1 - x2)) / d;
    if (t > 0.0 && t < 1.0 && u > 0.0 && u < 1.0) {
        px = cx;
        py = cy;
        return true;
    }
    px = 0.0;
    py = 0.0;
    return false;
}

void NSpiralToolPath::RemoveBadShapePoints(std::vector<NPoint5D>& points) const
{
    if (points.size() <= 2)
        return;
    // The points keep their place in polar form; every crossing test would
    // turn them back into X and Y, so the plane coordinates are kept beside
    // them (the same values the points answer) and follow every change.
    std::vector<double> xs;
    std::vector<double> ys;
    const auto plane = [&] {
        xs.resize(points.size());
        ys.resize(points.size());
        for (size_t k = 0; k < points.size(); ++k) {
            xs[k] = points[k].GetX();
            ys[k] = points[k].GetY();
        }
    };
    const auto erase = [&](size_t from, size_t to) {
        points.erase(points.begin() + static_cast<std::ptrdiff_t>(from), points.begin() + static_cast<std::ptrdiff_t>(to));
        xs.erase(xs.begin() + static_cast<std::ptrdiff_t>(from), xs.begin() + static_cast<std::ptrdiff_t>(to));
        ys.erase(ys.begin() + static_cast<std::ptrdiff_t>(from), ys.begin() + static_cast<std::ptrdiff_t>(to));
    };
    const auto crosses = [&xs, &ys](size_t i, size_t j, double& px, double& py) {
        return Crossing(xs[i], ys[i], xs[i + 1], ys[i + 1], xs[j], ys[j], xs[j + 1], ys[j + 1], px, py);
    };
    plane();

    // Start after a crossing, so that no loop straddles the seam.
    {
        const size_t n = points.size();
        const size_t h = n / 2;
        size_t cut = 0;
        for (size_t i = 0; i < h; ++i) {
            for (size_t j = i + 1; j + 1 < n; ++j) {
                double px = 0.0;
                double py = 0.0;
                if (!crosses(i, j, px, py))
                    continue;
                if (j - i > h && cut < i)
                    cut = i + 2;
                else if (j - i < h && i <= cut && cut < j)
                    cut = j + 2;
            }
        }
        if (cut != 0 && cut < n) {
            std::rotate(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(cut), points.end());
            plane();
        }
    }

    // Cut out loops: every cut removes at least one point, so this ends.
    for (size_t i = 0; points.size() >= 2 && i + 2 < points.size();) {
        const size_t n = points.size();
        bool cutHere = false;
        for (size_t j = n - 2; j >= i + 2; --j) {
            double px = 0.0;
            double py = 0.0;
            if (!crosses(i, j, px, py))
                continue;
            erase(i + 2, j + 1);
            if (px != 0.0 || py != 0.0) {
                points[i + 1].SetXY(px, py);
                xs[i + 1] = points[i + 1].GetX();
                ys[i + 1] = points[i + 1].GetY();
            } else {
                erase(i + 1, i + 2);
            }
            cutHere = true;
            break;
        }
        // After a cut the same segment is tested again (except the first).
        if (!cutHere || i == 0)
            ++i;
    }

    // Drop points that crowd their successor.
    for (size_t k = 0; k < points.size();) {
        const size_t n = points.size();
        const size_t next = (k + 1) % n;
        if (n > 1 && std::hypot(xs[k] - xs[next], ys[k] - ys[next]) < kClosePoints) {
            erase(next, next + 1);
            if (k > 0)
                --k;
        }
        ++k;
    }
}

void NSpiralToolPath::FindFinalCutShape(std::vector<NPoint5D>::const_iterator first,
                                        std::vector<NPoint5D>::const_iterator end)
{
    const std::vector<NPoint5D> working(first, end);
    if (working.empty())
        return;
    // A new run must not insert the joins of an earlier one.
    mCorners.clear();
    AdjustPathAlongNormal(working, mFinalCutShape, -mParameters->GetBladeRadius(), false);

    std::vector<NPoint> plane;
    plane.reserve(mFinalCutShape.size());
    for (const NPoint5D& p : mFinalCutShape) {
        NPoint q;
        q.SetXY(p.GetX(), p.GetY());
        plane.push_back(q);
    }
    IncludeCorners(plane);
    mFinalCutShape.clear();
    mFinalCutShape.reserve(plane.size());
    for (const NPoint& p : plane)
        mFinalCutShape.emplace_back(p.GetX(), p.GetY());
    RemoveBadShapePoints(mFinalCutShape);

    const std::vector<NPoint5D> outline = std::move(mFinalCutShape);
    mFinalCutShape = std::vector<NPoint5D>();
    mFinalCutShape.reserve(FINAL_CUT_SAMPLES);
    // The outline stays as it is while it is sampled: its look-ups use
    // buckets of its own, dropped when the sampling ends (or fails).
    std::vector<double> angles;
    angles.reserve(outline.size());
    for (const NPoint5D& p : outline)
        angles.push_back(p.GetAngle().GetRadians());
    mScopedIndex.Build(angles);
    mScopedList = &outline;
    struct Unscope {
        NSpiralToolPath& self;
        ~Unscope()
        {
            self.mScopedList = nullptr;
            self.mScopedIndex.Clear();
        }
    } unscope{*this};
    for (int k = 0; k < FINAL_CUT_SAMPLES; ++k) {
        const double a = k * 2.0 * kPi / FINAL_CUT_SAMPLES;
        double baseRadius = 0.0;
        double baseAngle = 0.0;
        const double r = InterpolateMaxR(outline, a, baseRadius, baseAngle);
        NPoint5D p;
        p.SetRA(r, NAngle(a, NAngle::RADIANS));
        p.SetBaseRA(baseRadius, NAngle(baseAngle, NAngle::RADIANS));
        p.SetFinalRA(baseRadius, NAngle(baseAngle, NAngle::RADIANS));
        mFinalCutShape.push_back(p);
    }
}
