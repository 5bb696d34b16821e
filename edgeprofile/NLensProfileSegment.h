#pragma once
// One edge cross-section: the polyline that the finished edge follows in the
// radial (R, Z) plane at one outline point, from its front end (the start)
// to its back end. Merging, inserting and trimming against a surface sphere
// are plain polyline geometry; Type bits are combined as points meet.
#include "edgeprofile/NLensProfilePoint.h"
#include "edgeprofile/NSphere.h"

#include <vector>

namespace NEdgeProfile {

class NLensProfileSegment {
public:
    NLensProfileSegment() = default;
    NLensProfileSegment(const NLensProfileSegment&) = default;
    NLensProfileSegment& operator=(const NLensProfileSegment& other);
    virtual ~NLensProfileSegment() = default;

    std::vector<NLensProfilePoint>& GetPoints() { return mPoints; }
    const std::vector<NLensProfilePoint>& GetPoints() const { return mPoints; }
    size_t GetSize() const { return mPoints.size(); }
    NLensProfilePoint& operator[](size_t index) { return mPoints.at(index); }
    const NLensProfilePoint& operator[](size_t index) const { return mPoints.at(index); }
    void AddPoint(const NLensProfilePoint& point) { mPoints.push_back(point); }
    void Clear() { mPoints.clear(); }

    void RemoveDuplicates();
    // This segment becomes the start of a, joined at their first crossing to
    // the rest of b; unchanged when they do not cross. a or b may be this
    // segment itself.
    void MergeSegments(const NLensProfileSegment& a, const NLensProfileSegment& b);
    void MergeFrontSB(const NLensProfileSegment& a, const NLensProfileSegment& b) { MergeSegments(a, b); }
    void MergeBackSB(const NLensProfileSegment& a, const NLensProfileSegment& b) { MergeSegments(a, b); }
    void MergeShelfSegment(const NLensProfileSegment& a, const NLensProfileSegment& b) { MergeSegments(a, b); }
    // This segment becomes a with the part of b between two crossings of one
    // edge of a put in.
    void InsertSegment(const NLensProfileSegment& a, const NLensProfileSegment& b);
    static void GetFirstPartOfSegment(const NLensProfileSegment& source, int index, NLensProfileSegment& out);
    static void GetLastPartOfSegment(const NLensProfileSegment& source, int index, NLensProfileSegment& out);
    void TrimAtFront(const NSphere& sphere);
    void TrimAtBack(const NSphere& sphere);
    bool IntersectsBack(const NSphere& sphere) const;

private:
    // Crossing of edge i of a with edge j of b, built as a profile point.
    static bool Crossing(const NLensProfileSegment& a, size_t i, const NLensProfileSegment& b, size_t j,
                         NLensProfilePoint* out);
    static bool FirstCrossing(const NLensProfileSegment& a, const NLensProfileSegment& b, size_t* i, size_t* j,
                              NLensProfilePoint* out);
    // First edge (from the front end) that meets the sphere, with the meeting point.
    bool FirstMeeting(const NSphere& sphere, size_t* edge, NUtils::NPoint3D* point) const;

    std::vector<NLensProfilePoint> mPoints;
};

} // namespace NEdgeProfile
