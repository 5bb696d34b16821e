/*
 * Joins, splices and trims edge polylines at the place where two of them cross in the (R, Z) plane
 * or where one meets a sphere in space. Merging and inserting start from FirstCrossing, which
 * tries pairs of edges through Crossing; trimming starts from FirstMeeting. When the search finds
 * nothing, the segment stays as it was. After a change, RemoveDuplicates folds coinciding points
 * together, since a crossing can fall on an existing vertex.
 */
#include "edgeprofile/NLensProfileSegment.h"

#include "job/outline/NShape.h"

#include <cmath>

namespace NEdgeProfile {

namespace {
NLensProfilePoint PointFromRZ(double r, const NAngle& a, double z, int type)
{
    NLensProfilePoint point;
    point.R.SetValue(r);
    point.A.SetAngle(a);
    point.Z.SetValue(z);
    point.Type.SetValue(type);
    return point;
}

NLensProfilePoint PointFromXYZ(const NUtils::NPoint3D& p, int type)
{
    NLensProfilePoint point;
    point.X.SetValue(p.GetX());
    point.Y.SetValue(p.GetY());
    point.Z.SetValue(p.GetZ());
    point.Type.SetValue(type);
    return point;
}

NUtils::NPoint3D Point3D(const NLensProfilePoint& p)
{
    return NUtils::NPoint3D(p.X.GetValue(), p.Y.GetValue(), p.Z.GetValue());
}
} // namespace

NLensProfileSegment& NLensProfileSegment::operator=(const NLensProfileSegment& other)
{
    // Without this check, self-assignment would clear the very points it is about to copy.
    if (this == &other)
        return *this;
    mPoints.clear();
    for (const auto& point : other.mPoints)
        mPoints.push_back(point);
    return *this;
}

// Folds neighbours whose R and Z both differ by less than 1e-7 into the earlier point, which keeps
// its coordinates and gains the Type bits of the later one: types 1 and 4 become 5. The index
// moves on only when nothing was erased, so a run of close points is compared with its first
// point.
void NLensProfileSegment::RemoveDuplicates()
{
    size_t i = 0;
    while (mPoints.size() >= 2 && i + 1 < mPoints.size()) {
        NLensProfilePoint& p = mPoints[i];
        const NLensProfilePoint& q = mPoints[i + 1];
        if (std::fabs(p.R.GetValue() - q.R.GetValue()) < 1e-7 && std::fabs(p.Z.GetValue() - q.Z.GetValue()) < 1e-7) {
            p.Type.SetValue(p.Type.GetValue() | q.Type.GetValue());
            mPoints.erase(mPoints.begin() + static_cast<long>(i) + 1);
        } else {
            ++i;
        }
    }
}

bool NLensProfileSegment::Crossing(const NLensProfileSegment& a, size_t i, const NLensProfileSegment& b, size_t j,
                                   NLensProfilePoint* out)
{
    const NLensProfilePoint& a0 = a.mPoints[i];
    const NLensProfilePoint& a1 = a.mPoints[i + 1];
    const NLensProfilePoint& b0 = b.mPoints[j];
    const NLensProfilePoint& b1 = b.mPoints[j + 1];
    double r = 0.0, z = 0.0;
    if (!NJob::NShape::LinesIntersect(a0.R.GetValue(), a0.Z.GetValue(), a1.R.GetValue(), a1.Z.GetValue(),
                                      b0.R.GetValue(), b0.Z.GetValue(), b1.R.GetValue(), b1.Z.GetValue(), r, z))
        return false;
    // A bit survives if both ends of an edge carry it, and the bits of the two edges are then
    // combined. With ends 1 and 3 on a and 4 and 6 on b, the result is 1 | 4 = 5.
    const int type = (a0.Type.GetValue() & a1.Type.GetValue()) | (b0.Type.GetValue() & b1.Type.GetValue());
    *out = PointFromRZ(r, NAngle(a0.A.GetRadians(), NAngle::RADIANS), z, type);
    return true;
}

// Edges of a are the outer loop, so the crossing nearest the front end of a wins by edge; if
// several edges of b cross that same edge of a, the lowest edge of b is taken. The outputs i and j
// are set only on success.
bool NLensProfileSegment::FirstCrossing(const NLensProfileSegment& a, const NLensProfileSegment& b, size_t* i,
                                        size_t* j, NLensProfilePoint* out)
{
    if (a.mPoints.size() < 2 || b.mPoints.size() < 2)
        return false;
    for (size_t ii = 0; ii + 1 < a.mPoints.size(); ++ii) {
        for (size_t jj = 0; jj + 1 < b.mPoints.size(); ++jj) {
            if (Crossing(a, ii, b, jj, out)) {
                *i = ii;
                *j = jj;
                return true;
            }
        }
    }
    return false;
}

void NLensProfileSegment::MergeSegments(const NLensProfileSegment& a, const NLensProfileSegment& b)
{
    size_t i = 0, j = 0;
    NLensProfilePoint crossing;
    if (!FirstCrossing(a, b, &i, &j, &crossing))
        return;
    // Built apart from this segment, because a or b may be this segment and must stay intact until
    // the last point is copied. With i = 1, j = 2 and five points in b, the result is a0, a1,
    // crossing, b3, b4.
    NLensProfileSegment result;
    for (size_t k = 0; k <= i; ++k)
        result.mPoints.push_back(a.mPoints[k]);
    result.mPoints.push_back(crossing);
    for (size_t k = j + 1; k < b.mPoints.size(); ++k)
        result.mPoints.push_back(b.mPoints[k]);
    *this = result;
    RemoveDuplicates();
}

void NLensProfileSegment::InsertSegment(const NLensProfileSegment& a, const NLensProfileSegment& b)
{
    size_t i = 0, j = 0;
    NLensProfilePoint crossing;
    if (!FirstCrossing(a, b, &i, &j, &crossing))
        return;
    NLensProfileSegment result;
    GetFirstPartOfSegment(a, static_cast<int>(i), result);
    result.mPoints.push_back(crossing);
    // Follows b from its first crossing until it crosses edge i of a again. With j = 0 and the
    // second crossing on edge 2 of b, the points added are b1, b2 and that crossing, after which a
    // resumes at i + 1.
    for (size_t k = j + 1; k + 1 < b.mPoints.size(); ++k) {
        NLensProfilePoint second;
        if (Crossing(a, i, b, k, &second)) {
            result.mPoints.push_back(b.mPoints[k]);
            result.mPoints.push_back(second);
            break;
        }
        result.mPoints.push_back(b.mPoints[k]);
    }
    GetLastPartOfSegment(a, static_cast<int>(i), result);
    *this = result;
    RemoveDuplicates();
}

// Appends points 0 to index, inclusive, without clearing out. A negative index adds nothing, and
// one past the end adds the whole source.
void NLensProfileSegment::GetFirstPartOfSegment(const NLensProfileSegment& source, int index,
                                                NLensProfileSegment& out)
{
    for (int k = 0; k <= index && k < static_cast<int>(source.mPoints.size()); ++k)
        out.mPoints.push_back(source.mPoints[static_cast<size_t>(k)]);
}

// Appends the points after index, so that with GetFirstPartOfSegment at the same index each source
// point is copied once. An index of -1 or lower gives the whole source.
void NLensProfileSegment::GetLastPartOfSegment(const NLensProfileSegment& source, int index,
                                               NLensProfileSegment& out)
{
    for (int k = index < -1 ? 0 : index + 1; k < static_cast<int>(source.mPoints.size()); ++k)
        out.mPoints.push_back(source.mPoints[static_cast<size_t>(k)]);
}

bool NLensProfileSegment::FirstMeeting(const NSphere& sphere, size_t* edge, NUtils::NPoint3D* point) const
{
    for (size_t i = 0; i + 1 < mPoints.size(); ++i) {
        if (sphere.IntersectsLine(Point3D(mPoints[i]), Point3D(mPoints[i + 1]), point)) {
            *edge = i;
            return true;
        }
    }
    return false;
}

void NLensProfileSegment::TrimAtFront(const NSphere& sphere)
{
    size_t i = 0;
    NUtils::NPoint3D meeting;
    if (!FirstMeeting(sphere, &i, &meeting))
        return;
    // Built before the erase, which removes the point whose Type it takes. With five points and a
    // meeting on edge 1, points 0 and 1 go and the meeting point becomes the new start before
    // points 2 to 4.
    const NLensProfilePoint point = PointFromXYZ(meeting, mPoints[i].Type.GetValue());
    mPoints.erase(mPoints.begin(), mPoints.begin() + static_cast<long>(i) + 1);
    mPoints.insert(mPoints.begin(), point);
    RemoveDuplicates();
}

void NLensProfileSegment::TrimAtBack(const NSphere& sphere)
{
    size_t i = 0;
    NUtils::NPoint3D meeting;
    if (!FirstMeeting(sphere, &i, &meeting))
        return;
    // Takes the Type of the edge's back end, the nearest point about to be cut off. The search
    // runs from the front end, so everything behind the first meeting is dropped, even if the
    // sphere is met again further on.
    const NLensProfilePoint point = PointFromXYZ(meeting, mPoints[i + 1].Type.GetValue());
    mPoints.erase(mPoints.begin() + static_cast<long>(i) + 1, mPoints.end());
    mPoints.push_back(point);
    RemoveDuplicates();
}

bool NLensProfileSegment::IntersectsBack(const NSphere& sphere) const
{
    size_t i = 0;
    NUtils::NPoint3D meeting;
    return FirstMeeting(sphere, &i, &meeting);
}

} // namespace NEdgeProfile
