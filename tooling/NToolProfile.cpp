/*
 * Builds, queries and edits a tool outline kept as a row of points, where a bit mask on a point
 * tells which segments it belongs to. Segment queries locate a point through FirstOfType and then
 * read coordinates from it or its neighbours. AddToolPoint checks start and order,
 * NewNToolAddToolPoint and AdjustZ do not, and merging rebuilds the row through the checked path.
 * Code that changes the number of points has to end in UpdateNumToolPoints, so that the public
 * count agrees with the vector. Failures leave through Raise, which throws with one of the message
 * keys.
 */
#include "tooling/NToolProfile.h"

#include "nutils/text/NWException.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
// Points keep their raw coordinates: a point outside a parameter's display
// range still describes the tool.
double RawR(const NToolPoint& p) { return p.R.GetRawValue(); }
double RawZ(const NToolPoint& p) { return p.Z.GetRawValue(); }
unsigned TypeOf(const NToolPoint& p) { return static_cast<unsigned>(p.Type.GetRawValue()); }
} // namespace

NToolPoint::NToolPoint()
{
    Type.Init(0, 0, INT_MAX, "Type");
    R.Init(0.0, 0.0, 30.0, "R");
    Z.Init(0.0, -200.0, 200.0, "Z");
    RLabel.Init("", "RLabel");
    ZLabel.Init("", "ZLabel");
}

NToolPoint::NToolPoint(double r, double z, unsigned type) : NToolPoint()
{
    // Values are set after the delegated constructor has run, because its Init calls put the
    // starting values in place.
    Type.SetValue(static_cast<int>(type));
    R.SetValue(r);
    Z.SetValue(z);
}

NToolPoint::NToolPoint(const NToolPoint& other) : NToolPoint()
{
    *this = other;
}

NToolPoint& NToolPoint::operator=(const NToolPoint& other)
{
    if (this != &other) {
        Type = other.Type;
        R = other.R;
        Z = other.Z;
        RLabel = other.RLabel;
        ZLabel = other.ZLabel;
    }
    return *this;
}

void NToolProfile_Language::DefineText()
{
    // The keys have to match the strings passed to Raise letter for letter; the compiler cannot
    // check this.
    SetText("ERR_TOOL_POINT_OUT_OF_RANGE", "The requested tool point index is out of range.");
    SetText("ERR_TOOL_POINT_OUT_OF_ORDER",
            "The new tool point is located in front of the previous point.  This is an invalid configuration.");
    SetText("ERR_TOOL_POINT_NOT_STARTED_PROPERLY", "The first point must start at a Z position of 0.0.");
    SetText("ERR_TOOL_POINT_CANNOT_FIND_RADIUS",
            "There are not enough tool profile points available to determine the radius at the specified location.");
    SetText("ERR_TOOL_POINT_CANNOT_CALCULATE",
            "The radius at the specified Z position cannot be calculated, since there are 2 points with the same Z "
            "value but at a different radius.");
    SetText("ERR_TOOL_PROFILE_TYPE_NOT_FOUND", "The requested type of segment was not found on the profile.");
}

bool FindToolPointByTypeFunctor::operator()(const NToolPoint* point) const
{
    // With mask 0x102, a point typed 0x2 fails and one typed 0x302 passes. Mask 0 matches any
    // point, since no bit can be missing.
    return (TypeOf(*point) & mType) == mType;
}

NToolProfile::NToolProfile() : NWLanguage(NToolProfile_Language().GetClassID())
{
    NumToolPoints.Init(0, 0, INT_MAX, "NumToolPoints");
}

NToolProfile::NToolProfile(const NToolProfile& other) : NToolProfile()
{
    *this = other;
}

NToolProfile& NToolProfile::operator=(const NToolProfile& other)
{
    // Without this test a self-assignment would clear the points before copying them.
    if (this == &other)
        return *this;
    mPoints.clear();
    // Points are duplicated, not shared, so editing one profile later does not show in the other.
    for (const auto& point : other.mPoints)
        mPoints.push_back(std::make_unique<NToolPoint>(*point));
    UpdateNumToolPoints();
    return *this;
}

void NToolProfile::Raise(const char* key) const
{
    throw NUtils::NWException(this, key);
}

NToolPoint& NToolProfile::operator[](int index)
{
    if (index < 0 || index >= static_cast<int>(mPoints.size()))
        Raise("ERR_TOOL_POINT_OUT_OF_RANGE");
    return *mPoints[index];
}

NToolPoint NToolProfile::operator[](int index) const
{
    if (index < 0 || index >= static_cast<int>(mPoints.size()))
        Raise("ERR_TOOL_POINT_OUT_OF_RANGE");
    // Hands out a copy, so changes made to the result do not reach the profile, unlike with the
    // non-const overload.
    return *mPoints[index];
}

void NToolProfile::ClearToolPoints()
{
    mPoints.clear();
    UpdateNumToolPoints();
}

void NToolProfile::UpdateNumToolPoints()
{
    NumToolPoints.SetValue(static_cast<int>(mPoints.size()));
}

std::string NToolProfile::NameToolPoint(unsigned index)
{
    return "ToolPoint" + std::to_string(index);
}

void NToolProfile::AllocateStorage()
{
    // Here the count drives the storage, the reverse of UpdateNumToolPoints: set NumToolPoints
    // first, then call this. Earlier points are discarded, a negative count is taken as 0, and new
    // points start with type 0 at R 0 and Z 0.
    const int n = std::max(0, NumToolPoints.GetValue());
    mPoints.clear();
    NumToolPoints.SetValue(n);
    for (int i = 0; i < n; ++i)
        mPoints.push_back(std::make_unique<NToolPoint>());
    UpdateNumToolPoints();
}

void NToolProfile::AddToolPoint(const NToolPoint& point)
{
    // Equal Z is accepted, which is how a step is stored: R 10 and R 12, both at Z 8, form a
    // shoulder. The checks come before the push, so a refused point leaves the profile as it was.
    if (!mPoints.empty() && RawZ(*mPoints.back()) > RawZ(point))
        Raise("ERR_TOOL_POINT_OUT_OF_ORDER");
    if (mPoints.empty() && RawZ(point) != 0.0)
        Raise("ERR_TOOL_POINT_NOT_STARTED_PROPERLY");
    mPoints.push_back(std::make_unique<NToolPoint>(point));
    UpdateNumToolPoints();
}

void NToolProfile::NewNToolAddToolPoint(const NToolPoint& point)
{
    // Appends without the start and order checks of AddToolPoint, so the caller answers for both.
    mPoints.push_back(std::make_unique<NToolPoint>(point));
    UpdateNumToolPoints();
}

double NToolProfile::GetRadius(double z) const
{
    if (mPoints.size() < 2)
        Raise("ERR_TOOL_POINT_CANNOT_FIND_RADIUS");
    for (size_t i = 0; i + 1 < mPoints.size(); ++i) {
        const double z0 = RawZ(*mPoints[i]);
        const double z1 = RawZ(*mPoints[i + 1]);
        if (z0 >= z && z >= z1) {
            const double r0 = RawR(*mPoints[i]);
            const double r1 = RawR(*mPoints[i + 1]);
            const double dz = z1 - z0;
            // Linear interpolation: between R 10 at z0 and R 14 at z1, a position a quarter of the
            // way along gives 11.
            if (dz != 0.0)
                return r0 + (z - z0) / dz * (r1 - r0);
            // A step has two radii at a single Z, so there is nothing to divide by; the larger
            // radius is returned.
            return std::max(r0, r1);
        }
    }
    Raise("ERR_TOOL_POINT_CANNOT_FIND_RADIUS");
}

int NToolProfile::FirstOfType(unsigned type) const
{
    FindToolPointByTypeFunctor has(type);
    for (size_t i = 0; i < mPoints.size(); ++i)
        if (has(mPoints[i].get()))
            return static_cast<int>(i);
    // The callers test for -1 and raise before using the result as an index.
    return -1;
}

double NToolProfile::GetPosition(NToolSegmentType type, double* width) const
{
    const int first = FirstOfType(type);
    if (first < 0)
        Raise("ERR_TOOL_PROFILE_TYPE_NOT_FOUND");
    if (width) {
        FindToolPointByNotTypeFunctor hasNot(type);
        // The width covers the first unbroken run of the type. With Z at 0, 2, 5 and 9 and the
        // type on the middle two, first is 1, the scan stops at 3, and the width is 5 - 2 = 3. If
        // the run reaches the end, last stays on the final point. The point at first has the type,
        // so i - 1 cannot fall below first.
        size_t last = mPoints.size() - 1;
        for (size_t i = first; i < mPoints.size(); ++i)
            if (hasNot(mPoints[i].get())) {
                last = i - 1;
                break;
            }
        *width = RawZ(*mPoints[last]) - RawZ(*mPoints[first]);
    }
    return RawZ(*mPoints[first]);
}

double NToolProfile::GetRadius(NToolSegmentType type) const
{
    return GetRadius(GetPosition(type));
}

NAngle NToolProfile::GetAngle(NToolSegmentType type) const
{
    const double z = GetPosition(type);
    // The slope is taken across 0.2 of Z, centred on the segment's first point. Radii of 10.0 and
    // 10.2 give atan2(0.2, 0.2), or 45 degrees, and the two swapped give 45 as well once the sign
    // is dropped. GetRadius throws if it has no answer for either sample.
    const double r1 = GetRadius(z - 0.1);
    const double r2 = GetRadius(z + 0.1);
    double degrees = NAngle(std::atan2(r2 - r1, 0.2), NAngle::RADIANS).GetDegrees();
    if (degrees < 0)
        degrees = -degrees;
    return NAngle(degrees, NAngle::DEGREES);
}

double NToolProfile::GetBevelHeight() const
{
    const int bevel = FirstOfType(TOOL_SEGMENT_BEVEL);
    if (bevel < 0)
        Raise("ERR_TOOL_PROFILE_TYPE_NOT_FOUND");
    FindToolPointByTypeFunctor flat(TOOL_SEGMENT_FLAT);
    // Measures to the nearest flat point at or after the first bevel point; a flat before it is
    // not considered. R 10 on the bevel and 12.5 on the flat give 2.5, and a lower flat gives a
    // negative height.
    for (size_t i = bevel; i < mPoints.size(); ++i)
        if (flat(mPoints[i].get()))
            return RawR(*mPoints[i]) - RawR(*mPoints[bevel]);
    Raise("ERR_TOOL_PROFILE_TYPE_NOT_FOUND");
}

double NToolProfile::GetFrontBevelHeight() const
{
    const int bevel = FirstOfType(TOOL_SEGMENT_BEVEL);
    if (bevel < 0)
        Raise("ERR_TOOL_PROFILE_TYPE_NOT_FOUND");
    FindToolPointByTypeFunctor limit(TOOL_SEGMENT_FRONT_BEVEL_LIMIT);
    // Walks back towards the start, so the limit point nearest to the bevel wins. The loop also
    // stops at index 0 without having tested that point, which is why the test is repeated after
    // it.
    int i = bevel;
    while (i > 0 && !limit(mPoints[i].get()))
        --i;
    if (!limit(mPoints[i].get()))
        Raise("ERR_TOOL_PROFILE_TYPE_NOT_FOUND");
    return RawR(*mPoints[i]) - RawR(*mPoints[bevel]);
}

void NToolProfile::AdjustRadius(unsigned type, double delta)
{
    // One shared bit is enough here: mask 0x6 changes a point typed 0x2, which AdjustZ with the
    // same mask leaves alone. The radius stops at 0, so R 1 with a delta of -3 ends at 0.
    for (auto& point : mPoints)
        if (TypeOf(*point) & type)
            point->R.SetValue(std::max(0.0, RawR(*point) + delta));
}

void NToolProfile::SetRadius(unsigned type, double r)
{
    for (auto& point : mPoints)
        if (TypeOf(*point) & type)
            point->R.SetValue(r);
}

void NToolProfile::AdjustZ(unsigned type, double dz)
{
    // The order of the points is not tested afterwards, so the caller has to choose a dz that
    // keeps neighbours in sequence.
    for (auto& point : mPoints)
        if ((TypeOf(*point) & type) == type)
            point->Z.SetValue(RawZ(*point) + dz);
}

void NToolProfile::MergeProfile(double zOffset, const NToolProfile& other)
{
    if (NumToolPoints.GetValue() == 0) {
        *this = other;
        return;
    }
    if (other.mPoints.empty())
        return;
    PerformMerge(zOffset, other);
}

int NToolProfile::FindMergeLocation(double zOffset, const NToolProfile& other) const
{
    if (other.mPoints.empty())
        return -1;
    const double top = RawZ(*other.mPoints.front()) + zOffset;
    const double bottom = RawZ(*other.mPoints.back()) + zOffset;
    // The shifted insert has to fit between two neighbouring points. With points at Z 0 and 20, an
    // insert running from 0 to 5 at offset 8 spans 8 to 13 and gives index 0. The index is at most
    // size - 2, so PerformMerge can use at + 1 without a further test.
    for (size_t i = 0; i + 1 < mPoints.size(); ++i)
        if (top >= RawZ(*mPoints[i]) && RawZ(*mPoints[i + 1]) >= bottom)
            return static_cast<int>(i);
    return -1;
}

void NToolProfile::PerformMerge(double zOffset, const NToolProfile& other)
{
    const int at = FindMergeLocation(zOffset, other);
    // When no gap holds the insert the profile stays as it is, and nothing is raised.
    if (at < 0)
        return;
    // The old points are still needed after the row is cleared, hence the copy. For the same
    // reason other has to be a different object from this one.
    const NToolProfile copy(*this);
    ClearToolPoints();
    for (int i = 0; i <= at; ++i)
        AddToolPoint(*copy.mPoints[i]);
    // The bridge carries the old radius up to the insert, and second returns from the insert's end
    // to the radius of the next old point, so both joins are steps at one Z. As (R, Z), the
    // profile (10, 0), (10, 20) with insert (12, 0), (12, 5) at offset 8 becomes (10, 0), (10, 8),
    // (12, 8), (12, 13), (10, 13), (10, 20).
    NToolPoint bridge(*mPoints.back());
    bridge.Z.SetValue(RawZ(*other.mPoints.front()) + zOffset);
    AddToolPoint(bridge);
    for (const auto& point : other.mPoints) {
        NToolPoint shifted(*point);
        shifted.Z.SetValue(RawZ(*point) + zOffset);
        AddToolPoint(shifted);
    }
    NToolPoint second(*mPoints.back());
    second.R.SetValue(RawR(*copy.mPoints[at + 1]));
    AddToolPoint(second);
    for (size_t i = at + 1; i < copy.mPoints.size(); ++i)
        AddToolPoint(*copy.mPoints[i]);
}
