#pragma once
// Points measured by the probe on one lens surface, and the ordered list of
// them. Each point and the list carry a setup group, so a list can be written
// to and read back from a setup file: the list group holds NumPoints and the
// child groups Point0, Point1, ... with Angle, Radius, Position, Offset,
// Coffset and PositionOffset.
#include "nutils/geometry/NAngle.h"
#include "nutils/param/NAngleParam.h"
#include "nutils/param/NDoubleParam.h"
#include "nutils/param/NIntParam.h"
#include "nutils/thread/NLog.h"
#include "nutils/geometry/NPoint3D.h"
#include "nutils/setup/NSetupGroup.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace NEdgeProfile {

class NProbePoint {
public:
    NProbePoint(const NAngle& angle, double radius, double height, double offset);
    // The six values as read; an empty group name; always valid.
    NProbePoint(const NProbePoint& other);
    NProbePoint& operator=(const NProbePoint&) = delete;
    ~NProbePoint() = default;

    // Angle - Coffset.
    NAngle GetAngle() const;
    void SetAngle(const NAngle& angle);
    double GetRadius() const { return mRadius.GetValue(); }
    void SetRadius(double radius);
    // Position + Offset + PositionOffset.
    double GetPosition() const;
    void SetPosition(double position);
    void SetOffset(double offset);
    void AdjustOffset(double delta);
    double GetOffset() const { return mOffset.GetValue(); }
    void SetCaxisOffset(const NAngle& angle);
    void SetPositionOffset(double offset);
    NUtils::NPoint3D GetPoint3D() const;

    NSetupGroup* GetSetupGroup() { return &mGroup; }
    const NSetupGroup* GetSetupGroup() const { return &mGroup; }
    void SetIsValid(bool valid) { mValid = valid; }
    bool IsValid() const { return mValid; }

    // "[R = r A = a Z = z]" with the raw angle (degrees) and raw position.
    std::string ToString() const;

    // Raw parameters (the stored file layout).
    const NUtils::NAngleParam& AngleParam() const { return mAngle; }
    const NUtils::NDoubleParam& PositionParam() const { return mPosition; }
    const NUtils::NAngleParam& CoffsetParam() const { return mCoffset; }
    const NUtils::NDoubleParam& PositionOffsetParam() const { return mPositionOffset; }

private:
    void Build(const NAngle& angle, double radius, double height, double offset, const NAngle& coffset,
               double positionOffset);

    NSetupGroup mGroup{""};
    NUtils::NAngleParam mAngle{true};
    NUtils::NDoubleParam mRadius{true};
    NUtils::NDoubleParam mPosition{true};
    NUtils::NDoubleParam mOffset{true};
    NUtils::NAngleParam mCoffset{true};
    NUtils::NDoubleParam mPositionOffset{true};
    bool mValid = true;
};

std::ostream& operator<<(std::ostream& out, const NProbePoint& point);

class NProbeData {
public:
    NProbeData();
    // Same group name; points appended as in operator=.
    NProbeData(const NProbeData& other);
    // Appends one point per source point (effective angle and height, no
    // corrections), then takes the source's NumPoints.
    NProbeData& operator=(const NProbeData& other);
    ~NProbeData();

    void Initialize();
    void ClearPoints();
    unsigned GetNbrPoints() const { return static_cast<unsigned>(mPoints.size()); }
    std::vector<NProbePoint*> GetProbePoints() const;
    void AddPoint(const NAngle& angle, double radius, double height, double offset);
    void AddPoint(const NProbePoint* point);
    // An index at or past the end does nothing. The remaining points' groups
    // are renamed so that names follow the list index again.
    void RemovePoint(unsigned index);
    // NWException "Invalid Point Index" at or past the end.
    NProbePoint* GetPoint(unsigned index) const;
    NProbePoint* GetLastPoint() const;
    void RotateFirstToLast();
    // Appends NumPoints empty points (between two reads of one file).
    void AllocateStorage();

    NSetupGroup* GetSetupGroup() { return &mGroup; }
    const NSetupGroup* GetSetupGroup() const { return &mGroup; }

    NUtils::NIntParam NumPoints{true};

private:
    void Append(std::unique_ptr<NProbePoint> point);
    void RebuildChildGroups();

    NSetupGroup mGroup{""};
    NLogSource mLogSource{"NProbeData"};
    std::vector<std::unique_ptr<NProbePoint>> mPoints;
};

} // namespace NEdgeProfile
