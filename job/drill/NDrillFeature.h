#pragma once
// One hole, slot or rectangle drilled into the face of a lens: its position in
// one of three coordinate systems measured against the eye's lens outline
// (centre, box, edge), its depth and its drilling direction, with the
// conversions between the systems, the mirror test between the eyes and the
// collision test of the drill at the feature's radius and tilt.

#include "job/outline/NJobTypes.h"
#include "job/outline/NJobValidCheck.h"
#include "job/outline/NShape.h"
#include "nutils/geometry/NAngle.h"
#include "nutils/setup/NSetupGroup.h"
#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"

#include <cstdint>
#include <map>
#include <string>

namespace NJob {

class NLens;

class NDrillFeature_Language : public NUtils::NWLanguageDefinition {
public:
    NDrillFeature_Language() : NWLanguageDefinition("NJob", "NDrillFeature") { LoadText(); }
    void DefineText() override;
};

class NDrillFeature : public NUtils::NObserver, public NUtils::NWLanguage {
public:
    enum FeatureType { TYPE_HOLE = 1, TYPE_SLOT = 2, TYPE_RECT = 3 };
    enum SideType { SIDE_NASAL = 1, SIDE_TEMPORAL = 2 };
    enum AngleModeType { ANGLE_FRONT = 1, ANGLE_ANGLE = 2, ANGLE_BACK = 3 };
    enum DepthType { DEPTH_THROUGH = 0, DEPTH_REMOVE = 1, DEPTH_REMAIN = 2 };

    NDrillFeature(const std::string& name, NSetupGroup* parent);
    NDrillFeature(const NDrillFeature& other);
    ~NDrillFeature() override;
    NDrillFeature& operator=(const NDrillFeature& other);
    bool operator==(const NDrillFeature& other) const;

    void Initialize();
    static std::map<double, double> CreateCollisionMap();
    void CheckIsJobValid(uint32_t mask) const;
    void CopyFromFeature(const NDrillFeature& other);

    bool OnRightSide() const;
    void UseCenterItems() { Side.SetVisible(false); }
    void UseNonCenterItems() { Side.SetVisible(true); }
    void SetShapePointer(NShape* shape) { mShape = shape; }
    NShape* GetShapePointer() const { return mShape; }
    char GetFrameSide() const { return mShape->GetFrameSide(); }
    bool IsMirrorImage(const NDrillFeature& other, NShape* otherShape) const;
    void FlipFeature();

    // True when the drill would collide; a suggested angle (degrees) goes to
    // angle when one exists. A test that cannot be worked out (the lens gives
    // no tilt at that radius, or a value is not a number) counts as a
    // collision without suggestion. Never throws.
    bool DoesFeatureCollide(const NLens& lens, NAngle* angle = nullptr) const;
    double GetStartXFromCenter() const;
    double GetEndXFromCenter() const;
    bool IsEnabled() const { return mEnabled; }
    void SetEnabled(bool enabled) { mEnabled = enabled; }
    void SetTag(int tag) { DrillTag.SetValue(tag); }
    int GetTag() const { return DrillTag.GetValue(); }
    int GetValueCoordSystem() const { return mValueCoordSystem; }
    void SetValueCoordSystem(int system) { mValueCoordSystem = system; }

    void ConvertToCenterCoords(int system = -1);
    void ConvertFromCenterCoords();
    void CenterToCenterCoords();
    void BoxToCenterCoords(double minX, double maxX);
    void EdgeToCenterCoords();
    void CenterFromCenterCoords();
    void BoxFromCenterCoords(double minX, double maxX);
    void EdgeFromCenterCoords();

    void UpdateObserver(NUtils::NObservable* source, void* argument) override;
    void UpdateDepthFields(NUtils::NObservable* source);
    void UpdateAngleVisibility(NUtils::NObservable* source);
    void UpdateCoordinateSystem(NUtils::NObservable* source);
    void EnableInternalObservers();
    void DisableInternalObservers();

    NSetupGroup* GetGroup() { return &mGroup; }
    const NSetupGroup* GetGroup() const { return &mGroup; }

    // A feature that its drill keeps aside for reuse leaves the drill's
    // group; it comes back under a new name with the values, choices and
    // visibility of a new feature.
    void LeaveParentGroup();
    void ReturnToParentGroup(const std::string& name);

private:
    NSetupGroup* mParentGroup;
    bool mInParentGroup = true;
    NJobValidCheck mCheckList;
    bool mEnabled = true;
    std::map<double, double> mCollisionMap;
    NSetupGroup mGroup;

public:
    NUtils::NUIBoolParam Linked;
    NUtils::NUIListParam Type;
    NUtils::NUIListParam CoordSystem;
    NUtils::NUIListParam Side;
    NUtils::NUIListParam UIDepthType;
    NUtils::NUIDoubleParam UIDepthEntry;
    NUtils::NUIDoubleParam StartX;
    NUtils::NUIDoubleParam StartY;
    NUtils::NUIDoubleParam EndX;
    NUtils::NUIDoubleParam EndY;
    NUtils::NUIDoubleParam Diameter;
    NUtils::NUIDoubleParam Depth;
    NUtils::NUIListParam AngleMode;
    NUtils::NUIAngleParam Angle;
    NUtils::NUIIntParam DrillTag;
    NUtils::NBoolParam Edited{false};

private:
    void MinMaxX(double& minX, double& maxX) const;
    double EdgeX(double y) const;
    void Set(NUtils::NUIDoubleParam& param, double value) { param.SetValue(value, false, this, true, true); }
    void Restore(NUtils::NUIDoubleParam& param) { Set(param, param.GetValue()); }
    double LimitAt(double angle) const;

    NShape* mShape = nullptr;
    int mValueCoordSystem = 0;
    bool mObserving = false;
};

} // namespace NJob
