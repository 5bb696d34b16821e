#pragma once
// The base of every coordinate system: a multi-axis PVT profile is planned in
// the coordinates of the tool and the lens, and a coordinate system rewrites
// each point's positions into machine-axis positions before the profile goes
// to the drives (Convert), or back again (Extract).
//
// The base leaves every position as it is; the axes, the main spindle, the
// drill and the probe override the per-axis operations. It holds what a
// conversion may need (blade radius and reference Z, tool type, installed
// chuck and top-side clamp) and a settings group for the parameters its
// subclasses add, which the owning part saves with its own settings.
//
// The cycle sets the fields before a phase; Convert reads them on the
// motion-profile thread while the profile is prepared. The numbers are kept
// atomically, so neither side ever sees a torn value.

#include "nutils/param/NParamGroup.h"

#include <atomic>
#include <memory>

class NChuck;
class NTopSideClamp;
class NMultiAxisPvtProfile;

class NCoordinateSystem {
public:
    NCoordinateSystem();
    NCoordinateSystem(const NCoordinateSystem&) = delete;
    NCoordinateSystem& operator=(const NCoordinateSystem&) = delete;
    virtual ~NCoordinateSystem();

    NUtils::NParamGroup* GetSettings() { return mSettings.get(); }

    unsigned GetToolType() const { return mToolType.load(); }
    void SetToolType(unsigned type) { mToolType = type; }
    double GetBladeRadius() const { return mBladeRadius.load(); }
    void SetBladeRadius(double radius) { mBladeRadius = radius; }
    double GetBladeRefZ() const { return mBladeRefZ.load(); }
    void SetBladeRefZ(double z) { mBladeRefZ = z; }
    const NChuck* GetCurrentChuck() const { return mCurrentChuck.load(); }
    void SetCurrentChuck(NChuck* chuck) { mCurrentChuck = chuck; }
    const NTopSideClamp* GetCurrentClamp() const { return mCurrentClamp.load(); }
    void SetCurrentClamp(NTopSideClamp* clamp) { mCurrentClamp = clamp; }
    double GetCAxisBacklash() const { return mCAxisBacklash.load(); }
    void SetCAxisBacklash(double backlash) { mCAxisBacklash = backlash; }

    // Rewrites every point's positions, in place, from tool coordinates into
    // machine axes. Every conversion of a point sees the point's unconverted
    // values. Throws (plain text) when the axes do not all hold the same
    // number of points; the profile is then left as it was. A profile without
    // a Z axis has no points to convert.
    void Convert(NMultiAxisPvtProfile* profile) const;
    // The inverse: machine axes back into tool coordinates.
    void Extract(NMultiAxisPvtProfile* profile) const;
    // Shifts every point of a rising run of C positions by the C-axis
    // backlash, the first point of each run duplicated first on every axis
    // (the copy keeps the old position), and traces the changes into
    // temp/backlash.csv.
    void AdjustForBacklash(NMultiAxisPvtProfile* profile) const;

    virtual double ConvertX(double x, double y, double z, double b, double c, double xRotationOffset,
                            double zRotationOffset) const;
    virtual double ConvertY(double x, double y, double z, double b, double c) const;
    virtual double ConvertZ(double x, double y, double z, double b, double c, double xRotationOffset,
                            double zRotationOffset) const;
    virtual double ConvertB(double x, double y, double z, double b, double c) const;
    virtual double ConvertC(double x, double y, double z, double b, double c) const;
    virtual double ExtractX(double x, double y, double z, double b, double c, double xRotationOffset,
                            double zRotationOffset) const;
    virtual double ExtractY(double x, double y, double z, double b, double c) const;
    virtual double ExtractZ(double x, double y, double z, double b, double c, double xRotationOffset,
                            double zRotationOffset) const;
    virtual double ExtractB(double x, double y, double z, double b, double c) const;
    virtual double ExtractC(double x, double y, double z, double b, double c, double xRotationOffset,
                            double zRotationOffset) const;

private:
    enum class Direction { CONVERT, EXTRACT };
    void Transform(NMultiAxisPvtProfile* profile, Direction direction) const;

    std::unique_ptr<NUtils::NParamGroup> mSettings;
    std::atomic<unsigned> mToolType{0};
    std::atomic<double> mBladeRadius{0.0};
    std::atomic<double> mBladeRefZ{0.0};
    std::atomic<NChuck*> mCurrentChuck{nullptr};
    std::atomic<NTopSideClamp*> mCurrentClamp{nullptr};
    std::atomic<double> mCAxisBacklash{0.0};
};
