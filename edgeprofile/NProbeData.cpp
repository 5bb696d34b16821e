/*
 * Stores probe points as raw readings with separate corrections, and keeps them in an ordered list
 * that mirrors itself into setup groups. A point adds its corrections only when its angle or
 * position is read, so the setters change raw values while the getters return corrected ones. The
 * list owns its points; adding one names its group by index, links that group under the list's own
 * and updates NumPoints. Removal renames and relinks the groups that remain.
 */
#include "edgeprofile/NProbeData.h"

#include "nutils/text/NWException.h"

#include <climits>
#include <sstream>

namespace NEdgeProfile {

namespace {
const NAngle kAngleMin(-720.0, NAngle::DEGREES);
const NAngle kAngleMax(720.0, NAngle::DEGREES);
} // namespace

NProbePoint::NProbePoint(const NAngle& angle, double radius, double height, double offset)
{
    Build(angle, radius, height, offset, NAngle(), 0.0);
}

// Copies raw values and corrections separately, so the copy can still be corrected further.
// Reading through GetAngle and GetPosition here would apply the corrections twice.
NProbePoint::NProbePoint(const NProbePoint& other)
{
    Build(NAngle(other.mAngle.GetRadians(), NAngle::RADIANS), other.mRadius.GetValue(), other.mPosition.GetValue(),
          other.mOffset.GetValue(), NAngle(other.mCoffset.GetRadians(), NAngle::RADIANS),
          other.mPositionOffset.GetValue());
}

// Gives the parameters their ranges and registers them with this point's own group. The group is
// handed the addresses of the members, so each new point, copies included, has to register its
// own.
void NProbePoint::Build(const NAngle& angle, double radius, double height, double offset, const NAngle& coffset,
                        double positionOffset)
{
    mAngle.InitAngle(angle, kAngleMin, kAngleMax, "Angle");
    mRadius.Init(radius, 0.0, 100.0, "Radius");
    mPosition.Init(height, -100.0, 100.0, "Position");
    mOffset.Init(offset, -100.0, 100.0, "Offset");
    mCoffset.InitAngle(coffset, kAngleMin, kAngleMax, "Coffset");
    mPositionOffset.Init(positionOffset, -100.0, 100.0, "PositionOffset");
    mGroup.AddParam(&mAngle);
    mGroup.AddParam(&mRadius);
    mGroup.AddParam(&mPosition);
    mGroup.AddParam(&mOffset);
    mGroup.AddParam(&mCoffset);
    mGroup.AddParam(&mPositionOffset);
}

// A raw angle of 90 degrees with a Coffset of 5 reads as 85. SetAngle writes the raw angle, so
// reading back after it still subtracts Coffset.
NAngle NProbePoint::GetAngle() const
{
    return NAngle(mAngle.GetRadians() - mCoffset.GetRadians(), NAngle::RADIANS);
}

void NProbePoint::SetAngle(const NAngle& angle)
{
    mAngle.SetAngle(angle);
}

void NProbePoint::SetRadius(double radius)
{
    mRadius.SetValue(radius);
}

// A raw position of 2.0 with Offset 0.5 and PositionOffset -0.1 reads as 2.4.
double NProbePoint::GetPosition() const
{
    return mPosition.GetValue() + mOffset.GetValue() + mPositionOffset.GetValue();
}

void NProbePoint::SetPosition(double position)
{
    mPosition.SetValue(position);
}

void NProbePoint::SetOffset(double offset)
{
    mOffset.SetValue(offset);
}

// Accumulates on the present offset, whereas SetOffset replaces it: 0.2 adjusted by 0.1 gives 0.3.
void NProbePoint::AdjustOffset(double delta)
{
    mOffset.SetValue(mOffset.GetValue() + delta);
}

void NProbePoint::SetCaxisOffset(const NAngle& angle)
{
    mCoffset.SetAngle(angle);
}

void NProbePoint::SetPositionOffset(double offset)
{
    mPositionOffset.SetValue(offset);
}

// Uses the corrected angle and height, so it can differ from the raw values that ToString prints.
NUtils::NPoint3D NProbePoint::GetPoint3D() const
{
    return NUtils::NPoint3D(GetRadius(), GetAngle(), GetPosition());
}

std::string NProbePoint::ToString() const
{
    std::ostringstream text;
    text << "[R = " << mRadius.GetValue() << " A = " << mAngle.GetDegrees() << " Z = " << mPosition.GetValue()
         << "]";
    return text.str();
}

std::ostream& operator<<(std::ostream& out, const NProbePoint& point)
{
    out << point.ToString();
    return out;
}

// ---------------------------------------------------------------------------

NProbeData::NProbeData()
{
    Initialize();
}

NProbeData::NProbeData(const NProbeData& other) : mGroup(other.mGroup.GetName())
{
    // The parameters must be set up first, because the assignment that follows appends points and
    // writes NumPoints.
    Initialize();
    *this = other;
}

NProbeData& NProbeData::operator=(const NProbeData& other)
{
    if (this == &other)
        return *this;
    // Corrections are folded into the new raw values: angle 90 with Coffset 5 and position 2.0
    // with Offset 0.5 become angle 85 and position 2.5, with all corrections zero.
    for (const auto& point : other.mPoints)
        Append(std::make_unique<NProbePoint>(point->GetAngle(), point->GetRadius(), point->GetPosition(), 0.0));
    NumPoints.SetValue(other.NumPoints.GetValue());
    return *this;
}

NProbeData::~NProbeData()
{
    ClearPoints();
}

void NProbeData::Initialize()
{
    mPoints.clear(); // called by the constructors only, on an empty list
    NumPoints.Init(0, 0, INT_MAX, "NumPoints");
    mGroup.AddParam(&NumPoints);
}

void NProbeData::ClearPoints()
{
    mPoints.clear();
    NumPoints.SetValue(0);
    mGroup.ClearGroups();
}

// The pointers stay owned by the list and are valid only until their point is removed or the list
// is cleared.
std::vector<NProbePoint*> NProbeData::GetProbePoints() const
{
    std::vector<NProbePoint*> points;
    points.reserve(mPoints.size());
    for (const auto& point : mPoints)
        points.push_back(point.get());
    return points;
}

// The size before insertion is the new point's index, so the first is Point0. The group is named
// and linked before the move, after which point is null.
void NProbeData::Append(std::unique_ptr<NProbePoint> point)
{
    const std::string name = "Point" + std::to_string(mPoints.size());
    point->GetSetupGroup()->SetName(name);
    mGroup.AddGroup(point->GetSetupGroup());
    mPoints.push_back(std::move(point));
    NumPoints.SetValue(static_cast<int>(mPoints.size()));
}

void NProbeData::AddPoint(const NAngle& angle, double radius, double height, double offset)
{
    Append(std::make_unique<NProbePoint>(angle, radius, height, offset));
}

// Null is ignored. The caller keeps its point; the list stores a copy with raw values and
// corrections still apart, unlike list assignment.
void NProbeData::AddPoint(const NProbePoint* point)
{
    if (!point)
        return;
    Append(std::make_unique<NProbePoint>(*point));
}

void NProbeData::RemovePoint(unsigned index)
{
    if (index >= mPoints.size())
        return;
    mPoints.erase(mPoints.begin() + index);
    // Removing index 1 of three turns the former Point2 into Point1. The child groups are then
    // relinked in list order, without the removed one.
    for (size_t i = 0; i < mPoints.size(); ++i)
        mPoints[i]->GetSetupGroup()->SetName("Point" + std::to_string(i));
    RebuildChildGroups();
    NumPoints.SetValue(static_cast<int>(mPoints.size()));
}

void NProbeData::RebuildChildGroups()
{
    mGroup.ClearGroups();
    for (const auto& point : mPoints)
        mGroup.AddGroup(point->GetSetupGroup());
}

NProbePoint* NProbeData::GetPoint(unsigned index) const
{
    if (index >= mPoints.size())
        throw NUtils::NWException("Invalid Point Index");
    return mPoints[index].get();
}

NProbePoint* NProbeData::GetLastPoint() const
{
    if (mPoints.empty())
        throw NUtils::NWException("Invalid Point Index");
    return mPoints.back().get();
}

void NProbeData::RotateFirstToLast()
{
    if (mPoints.size() < 2)
        return;
    // Taken out of the list before the erase, which would otherwise destroy the point; pointers to
    // it held elsewhere stay valid.
    std::unique_ptr<NProbePoint> first = std::move(mPoints.front());
    mPoints.erase(mPoints.begin());
    mPoints.push_back(std::move(first));
}

// Starts from a NumPoints already set, for example by a read, and leaves it unchanged. With
// NumPoints 3 and an empty list it creates Point0 to Point2, ready to be filled; points already in
// the list are kept and the new ones follow them.
void NProbeData::AllocateStorage()
{
    const int count = NumPoints.GetValue();
    for (int i = 0; i < count; ++i) {
        auto point = std::make_unique<NProbePoint>(NAngle(), 0.0, 0.0, 0.0);
        point->GetSetupGroup()->SetName("Point" + std::to_string(mPoints.size()));
        mGroup.AddGroup(point->GetSetupGroup());
        mPoints.push_back(std::move(point));
    }
}

} // namespace NEdgeProfile
