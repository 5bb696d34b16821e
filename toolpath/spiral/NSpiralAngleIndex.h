#pragma once
// Angular buckets over the segments of a closed path, so an angle look-up
// tests only the segments that can hold the angle instead of the whole path.
//
// Segment s runs from point s to point s + 1 (the last one back to point 0).
// A segment holds an angle when the angle lies on the shorter arc between its
// ends; such a segment is listed in every bucket its arc touches, widened by
// a margin far above the rounding of the angle arithmetic. A segment whose
// arc is a third of a turn or more is listed in every bucket: near half a
// turn the hold test also accepts angles off the shorter arc. A segment with
// an end that is not a number holds nothing and is listed nowhere.
//
// Each bucket lists its segments in ascending order, so a caller that tests
// the candidates in that order meets the same first hit as a walk over all
// segments from 0.

#include "toolpath/point/NPoint5D.h"

#include <cstdint>
#include <span>
#include <vector>

class NSpiralAngleIndex {
public:
    // Builds the buckets from the angles of the path's points (radians).
    void Build(const std::vector<double>& angles);
    void Clear();
    bool IsBuilt() const { return mBuilt; }
    size_t GetNbrOfSegments() const { return mSegments; }

    // The segments that may hold angle x (radians), ascending; every segment
    // that holds x is among them. Empty when x is not a number.
    std::span<const uint32_t> Candidates(double x) const;

private:
    size_t BucketOf(double wrapped) const;

    bool mBuilt = false;
    size_t mSegments = 0;
    size_t mBuckets = 0;
    // Segments of bucket k: mList[mStart[k] .. mStart[k + 1]).
    std::vector<uint32_t> mStart;
    std::vector<uint32_t> mList;
};

// The entry of a list of angles nearest to a given angle, found among the
// few entries about it on the circle rather than by a walk over all. The
// distance of the caller decides between the entries that lie within a
// rounding margin of the nearest, so its choice (and its tie rule) stands.
class NSpiralNearestAngle {
public:
    // Angles in radians, in the caller's order. A list with an angle that is
    // not a number is not indexed (IsUsable answers false).
    void Build(const std::vector<double>& angles);
    void Clear();
    bool IsUsable() const { return mUsable; }

    // Positions (in the caller's order) of the entries within the margin of
    // the nearest to angle x (radians), written to out; empty when x is not
    // a number.
    void Near(double x, std::vector<uint32_t>& out) const;

private:
    bool mUsable = false;
    // Wrapped angles ascending, with their positions.
    std::vector<double> mAngles;
    std::vector<uint32_t> mPositions;
};

// The buckets of a spiral run's own lists (final path, start shape, a path
// of the spiral's own), by angle or by base angle, built on first use and
// rebuilt when a list's storage or size changed. The owner drops them
// whenever it changes a list in place.
class NSpiralPathBuckets {
public:
    static constexpr size_t SLOTS = 3;
    const NSpiralAngleIndex& For(size_t slot, const std::vector<NPoint5D>& points, bool base);
    // The buckets of `points` when it is one of the run's lists (the final
    // path, the start shape or the run's own path); none for any other list.
    const NSpiralAngleIndex* ForRunList(const std::vector<NPoint5D>& points, const std::vector<NPoint5D>& finalPath,
                                        const std::vector<NPoint5D>& startShape,
                                        const std::vector<NPoint5D>* runList, bool base);
    void Drop();

private:
    struct Entry {
        const NPoint5D* data = nullptr;
        size_t size = 0;
        NSpiralAngleIndex index;
    };
    Entry mEntries[2 * SLOTS];
};

// The first of the candidates (ascending) that passes hit, in the order of
// a walk over every segment from segment from round the path: those from
// `from` on, then those before it. Answers the segment or -1.
template <class Hit>
long FirstHit(std::span<const uint32_t> candidates, size_t from, Hit&& hit)
{
    const uint32_t first = static_cast<uint32_t>(from);
    size_t middle = 0;
    while (middle < candidates.size() && candidates[middle] < first)
        ++middle;
    for (size_t k = middle; k < candidates.size(); ++k)
        if (hit(static_cast<size_t>(candidates[k])))
            return static_cast<long>(candidates[k]);
    for (size_t k = 0; k < middle; ++k)
        if (hit(static_cast<size_t>(candidates[k])))
            return static_cast<long>(candidates[k]);
    return -1;
}
