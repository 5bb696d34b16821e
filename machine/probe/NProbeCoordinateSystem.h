#pragma once
// The coordinate system of one probe tip: how a point on the lens (radius,
// height, angle) lies in machine axes when that tip touches it, and back.
//
// The tip sits beside the X axis's line by its Y offset, so the lens radius
// it touches and the X axis position are related through Pythagoras, and
// the lens angle it touches is turned from the C axis angle by asin(Y / r).
// The C angle also carries the main spindle's calibrated C offset, which
// the machine connects once every part exists (SetCOffsetReference).
//
// The conversions run on the motion-profile thread while the cycle may edit
// the settings; every setting is one value written whole.

#include "drive/profile/NCoordinateSystem.h"
#include "nutils/param/NUIParam.h"

#include <atomic>
#include <string>

namespace NUtils {
class NAngleParam;
}

class NProbeCoordinateSystem : public NCoordinateSystem {
public:
    // Without a chuck, a lens radius is never taken below this (mm).
    static constexpr double kRadiusWithoutChuck = 10.5;

    // The tip kind comes from the name: "Lower" or "Upper" in it.
    explicit NProbeCoordinateSystem(const std::string& tipName);
    ~NProbeCoordinateSystem() override = default;

    // Lens radius to X axis position.
    double ConvertX(double x, double y, double z, double b, double c, double xRotationOffset,
                    double zRotationOffset) const override;
    // Height to Z axis position.
    double ConvertZ(double x, double y, double z, double b, double c, double xRotationOffset,
                    double zRotationOffset) const override;
    // Lens angle (degrees) to C axis position.
    double ConvertC(double x, double y, double z, double b, double c) const override;
    // X axis position to lens radius.
    double ExtractX(double x, double y, double z, double b, double c, double xRotationOffset,
                    double zRotationOffset) const override;
    double ExtractZ(double x, double y, double z, double b, double c, double xRotationOffset,
                    double zRotationOffset) const override;
    // C axis position (degrees) to lens angle.
    double ExtractC(double x, double y, double z, double b, double c, double xRotationOffset,
                    double zRotationOffset) const override;

    // The main spindle coordinate system's "COffset" (not owned).
    void SetCOffsetReference(NUtils::NAngleParam* cOffset) { mCOffset = cOffset; }
    NUtils::NAngleParam* GetCOffsetReference() const { return mCOffset.load(); }

    NUtils::NUIDoubleParam mXOffset;
    NUtils::NUIDoubleParam mXOffsetRefinement;
    NUtils::NUIDoubleParam mYOffset;
    NUtils::NUIDoubleParam mZOffset;
    NUtils::NUIDoubleParam mDeadband;

private:
    // The spindle's C offset in degrees; ERR_NO_C_OFFSET until it is connected.
    double COffsetDegrees() const;

    std::atomic<NUtils::NAngleParam*> mCOffset{nullptr};
};
