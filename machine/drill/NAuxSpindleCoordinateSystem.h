#pragma once
// The coordinate system of the drill: the drill sits beside the X axis's
// line by the height offset of the tool in use, and is tilted by B (never
// less than 10 degrees, the slide's own tilt), so a point on the lens is
// reached at a shorter X, a turned C, and an X and Z shifted by the tool
// tip's offsets along and across the tilted tool.
//
// The conversions run on the motion-profile thread while the cycle may edit
// the settings; every setting is one value written whole.

#include "drive/profile/NCoordinateSystem.h"
#include "nutils/param/NUIParam.h"

class NAuxSpindleCoordinateSystem : public NCoordinateSystem {
public:
    // The slide never tilts the tool less than this (degrees).
    static constexpr double kMinimumB = 10.0;

    NAuxSpindleCoordinateSystem();
    ~NAuxSpindleCoordinateSystem() override = default;

    double ConvertX(double x, double y, double z, double b, double c, double xRotationOffset,
                    double zRotationOffset) const override;
    double ConvertZ(double x, double y, double z, double b, double c, double xRotationOffset,
                    double zRotationOffset) const override;
    double ConvertB(double x, double y, double z, double b, double c) const override;
    double ConvertC(double x, double y, double z, double b, double c) const override;
    double ExtractX(double x, double y, double z, double b, double c, double xRotationOffset,
                    double zRotationOffset) const override;
    double ExtractZ(double x, double y, double z, double b, double c, double xRotationOffset,
                    double zRotationOffset) const override;
    double ExtractB(double x, double y, double z, double b, double c) const override;
    double ExtractC(double x, double y, double z, double b, double c, double xRotationOffset,
                    double zRotationOffset) const override;

    // X and Z shift of the tool tip caused by the tilt b (degrees).
    double GetXOffsetForToolRotation(double b, double x, double z, double h, double v) const;
    double GetZOffsetForToolRotation(double b, double x, double z, double h, double v) const;
    // Lens radius to X at the drill, and back (height offset of the tool).
    double GetXAtSpindle(double x) const;
    double GetXFromSpindle(double x) const;
    // Lens angle to C at the drill, and back (degrees).
    double GetCAtSpindle(double x, double c) const;
    double GetCFromSpindle(double x, double c) const;
    // Height offset of the current tool type (1 shelf, 2 drill, 3 mill, 4 groove).
    double GetYOffsetForTool() const;
    // No lower bound applies to the drill.
    double GetMinXForCurrentTool(double x, double y, double z, double b, double c, double h, double v) const;

    NUtils::NUIDoubleParam mXOffset;
    NUtils::NUIDoubleParam mShelfYOffset;
    NUtils::NUIDoubleParam mDrillYOffset;
    NUtils::NUIDoubleParam mMillYOffset;
    NUtils::NUIDoubleParam mGrooveYOffset;
    NUtils::NUIDoubleParam mZOffset;
    NUtils::NUIAngleParam mBOffset;
    NUtils::NUIAngleParam mCOffset;
    NUtils::NUIDoubleParam mToolHorizontalOffset;
    NUtils::NUIDoubleParam mToolVerticalOffset;
};
