#include "toolpath/spiral/NSpiralAngleIndex.h"

#include "nutils/geometry/NAngle.h"
#include "toolpath/point/NPathMath.h"

#include <algorithm>
#include <cmath>

namespace {
using NPathMath::kTwoPi;
// Arcs from this length on go into every bucket (a third of a turn, less a
// safety margin): from two thirds of a turn the hold test accepts angles
// off the shorter arc.
constexpr double kWideArc = kTwoPi / 3.0 - 0.05;
// Widening of every arc; the angle arithmetic rounds a few ulp of a turn.
constexpr double kMargin = 1e-7;
constexpr size_t kMinBuckets = 8;
constexpr size_t kMaxBuckets = 16384;

double WrapToTurn(double x)
{
    double v = std::fmod(x, kTwoPi);
    if (v < 0.0)
        v += kTwoPi;
    return v;
}
} // namespace

void NSpiralAngleIndex::Clear()
{
    mBuilt = false;
    mSegments = 0;
    mBuckets = 0;
    mStart.clear();
    mList.clear();
}

size_t NSpiralAngleIndex::BucketOf(double wrapped) const
{
    const double k = std::floor(wrapped * static_cast<double>(mBuckets) / kTwoPi);
    if (!(k > 0.0))
        return 0;
    return std::min(static_cast<size_t>(k), mBuckets - 1);
}

void NSpiralAngleIndex::Build(const std::vector<double>& angles)
{
    Clear();
    const size_t m = angles.size();
    mSegments = m;
    mBuilt = true;
    if (m == 0)
        return;

    // Per segment: -1 holds nothing, -2 wide, else the arc's start (wrapped)
    // with its length in arcs.
    std::vector<double> starts(m);
    std::vector<double> lengths(m);
    size_t wide = 0;
    for (size_t s = 0; s < m; ++s) {
        const double x1 = angles[s];
        const double x2 = angles[(s + 1) % m];
        const double d = NAngle::AngleDelta(x1, x2);
        if (!std::isfinite(x1) || !std::isfinite(x2) || !std::isfinite(d)) {
            starts[s] = -1.0;
            continue;
        }
        if (d >= kWideArc) {
            starts[s] = -2.0;
            ++wide;
            continue;
        }
        const double a = WrapToTurn(x1);
        const double b = WrapToTurn(x2);
        double diff = b - a;
        if (diff > NAngle::PI)
            diff -= kTwoPi;
        else if (diff <= -NAngle::PI)
            diff += kTwoPi;
        starts[s] = diff >= 0.0 ? a : b;
        lengths[s] = std::fabs(diff);
    }

    size_t buckets = std::clamp(m, kMinBuckets, kMaxBuckets);
    // Wide segments sit in every bucket: keep their copies near the path size.
    if (wide > 0 && wide * buckets > 4 * m + 64)
        buckets = std::max<size_t>(1, (4 * m + 64) / wide);
    mBuckets = buckets;
    const double width = kTwoPi / static_cast<double>(buckets);
    const long count = static_cast<long>(buckets);

    const auto forEachBucket = [&](size_t s, auto&& visit) {
        if (starts[s] == -1.0)
            return;
        if (starts[s] == -2.0) {
            for (size_t k = 0; k < buckets; ++k)
                visit(k);
            return;
        }
        const long k0 = static_cast<long>(std::floor((starts[s] - kMargin) / width));
        const long k1 = static_cast<long>(std::floor((starts[s] + lengths[s] + kMargin) / width));
        // An arc shorter than a turn touches each bucket at most once.
        const long last = std::min(k1, k0 + count - 1);
        for (long k = k0; k <= last; ++k)
            visit(static_cast<size_t>(((k % count) + count) % count));
    };

    mStart.assign(buckets + 1, 0);
    for (size_t s = 0; s < m; ++s)
        forEachBucket(s, [&](size_t k) { ++mStart[k + 1]; });
    for (size_t k = 0; k < buckets; ++k)
        mStart[k + 1] += mStart[k];
    mList.resize(mStart[buckets]);
    std::vector<uint32_t> fill(mStart.begin(), mStart.end() - 1);
    for (size_t s = 0; s < m; ++s)
        forEachBucket(s, [&](size_t k) { mList[fill[k]++] = static_cast<uint32_t>(s); });
}

std::span<const uint32_t> NSpiralAngleIndex::Candidates(double x) const
{
    if (mBuckets == 0 || !std::isfinite(x))
        return {};
    const size_t k = BucketOf(WrapToTurn(x));
    return {mList.data() + mStart[k], mList.data() + mStart[k + 1]};
}

// ---- Nearest angle

namespace {
// Entries this much farther than the nearest are still handed back: the
// caller's own distance rounds differently from this one.
constexpr double kNearMargin = 1e-9;
} // namespace

void NSpiralNearestAngle::Clear()
{
    mUsable = false;
    mAngles.clear();
    mPositions.clear();
}

void NSpiralNearestAngle::Build(const std::vector<double>& angles)
{
    Clear();
    for (double a : angles)
        if (!std::isfinite(a))
            return;
    std::vector<std::pair<double, uint32_t>> sorted;
    sorted.reserve(angles.size());
    for (size_t i = 0; i < angles.size(); ++i)
        sorted.emplace_back(WrapToTurn(angles[i]), static_cast<uint32_t>(i));
    std::sort(sorted.begin(), sorted.end());
    mAngles.reserve(sorted.size());
    mPositions.reserve(sorted.size());
    for (const auto& [angle, position] : sorted) {
        mAngles.push_back(angle);
        mPositions.push_back(position);
    }
    mUsable = true;
}

void NSpiralNearestAngle::Near(double x, std::vector<uint32_t>& out) const
{
    out.clear();
    const size_t n = mAngles.size();
    if (!mUsable || n == 0 || !std::isfinite(x))
        return;
    const double q = WrapToTurn(x);
    // Distance from q forward (counter-clockwise) to entry j, and back.
    const auto forward = [&](size_t j) { return WrapToTurn(mAngles[j] - q); };
    const auto backward = [&](size_t j) { return WrapToTurn(q - mAngles[j]); };
    const size_t above = static_cast<size_t>(std::lower_bound(mAngles.begin(), mAngles.end(), q) - mAngles.begin()) % n;
    const size_t below = (above + n - 1) % n;
    // The nearest entry is the first one met either way round.
    const auto circular = [](double d) { return std::min(d, kTwoPi - d); };
    const double nearest = std::min(circular(forward(above)), circular(backward(below)));
    const double reach = nearest + kNearMargin;
    for (size_t k = 0, j = above; k < n && forward(j) <= reach; ++k, j = (j + 1) % n)
        out.push_back(mPositions[j]);
    for (size_t k = 0, j = below; k < n && backward(j) <= reach; ++k, j = (j + n - 1) % n)
        out.push_back(mPositions[j]);
}

// ---- Buckets of a run's lists

const NSpiralAngleIndex& NSpiralPathBuckets::For(size_t slot, const std::vector<NPoint5D>& points, bool base)
{
    Entry& entry = mEntries[2 * slot + (base ? 1 : 0)];
    if (!entry.index.IsBuilt() || entry.data != points.data() || entry.size != points.size()) {
        std::vector<double> angles;
        angles.reserve(points.size());
        for (const NPoint5D& p : points)
            angles.push_back(base ? p.GetBaseAngle().GetRadians() : p.GetAngle().GetRadians());
        entry.index.Build(angles);
        entry.data = points.data();
        entry.size = points.size();
    }
    return entry.index;
}

const NSpiralAngleIndex* NSpiralPathBuckets::ForRunList(const std::vector<NPoint5D>& points,
                                                         const std::vector<NPoint5D>& finalPath,
                                                         const std::vector<NPoint5D>& startShape,
                                                         const std::vector<NPoint5D>* runList, bool base)
{
    size_t slot = 0;
    if (&points == &finalPath)
        slot = 0;
    else if (&points == &startShape)
        slot = 1;
    else if (&points == runList)
        slot = 2;
    else
        return nullptr;
    return &For(slot, points, base);
}

void NSpiralPathBuckets::Drop()
{
    for (Entry& entry : mEntries) {
        entry.data = nullptr;
        entry.size = 0;
        entry.index.Clear();
    }
}
