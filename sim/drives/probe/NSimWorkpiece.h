#pragma once
// What sits in the chuck of the simulated machine, as the probe's tips feel
// it: a lens blank or the probe calibration disk.
//
// Heights are millimetres along the C axis, upwards, in the frame the probe
// calibration sets up: the disk's lower face lies at kDiskLowerFace and its
// upper face at kDiskUpperFace where the tips are calibrated. Places in the
// lens plane are millimetres from the C axis. The lower tip meets the lower
// face, the upper tip the upper face. A lens blank is blocked on its front
// surface, so the front is its lower face and the back its upper face.

#include <memory>
#include <optional>

class NSimWorkpiece {
public:
    virtual ~NSimWorkpiece() = default;
    // Whether the piece has material at (x, y).
    virtual bool Covers(double x, double y) const = 0;
    // Height of the lower and of the upper face at (x, y); meaningful where
    // the piece covers the place.
    virtual double LowerFace(double x, double y) const = 0;
    virtual double UpperFace(double x, double y) const = 0;
};

// The probe calibration disk: a ring of 29 mm radius around a thicker hub of
// 19 mm radius; the tips are calibrated on the ring.
class NSimCalibrationDisk : public NSimWorkpiece {
public:
    static constexpr double kOuterRadius = 29.0;
    static constexpr double kHubRadius = 19.0;
    static constexpr double kDiskLowerFace = 3.1256;
    static constexpr double kDiskUpperFace = 6.2244;
    // The hub stands out of the ring by this much on either face.
    static constexpr double kHubStep = 1.0;

    bool Covers(double x, double y) const override;
    double LowerFace(double x, double y) const override;
    double UpperFace(double x, double y) const override;
};

// A round lens blank with spherical surfaces, centred off the C axis by the
// job's decentration.
struct NSimBlankShape {
    double mDiameter = 70.0;        // mm
    double mFrontRadius = 0.0;      // mm; convex front (rising from its vertex towards the rim); 0: plano
    double mBackRadius = 0.0;       // mm; concave back (rising towards the rim); 0: plano; negative: convex back
    double mCentreThickness = 3.0;  // mm, between the vertices
    double mDecentrationX = 0.0;    // mm, the blank's centre in the lens plane
    double mDecentrationY = 0.0;
    double mFrontVertex = NSimCalibrationDisk::kDiskLowerFace; // height of the front vertex (the chuck face)
};

class NSimBlank : public NSimWorkpiece {
public:
    // The blank of that shape; none when a value is not a finite number, out
    // of what a blank can be (diameter 10 to 120 mm, centre thickness 0.5 to
    // 30 mm, decentration within 20 mm, a surface radius below the blank's
    // half diameter), or when the faces would cross before the rim.
    static std::optional<NSimBlank> Make(const NSimBlankShape& shape);

    bool Covers(double x, double y) const override;
    double LowerFace(double x, double y) const override;
    double UpperFace(double x, double y) const override;
    const NSimBlankShape& Shape() const { return mShape; }

    // Height of a spherical surface of that radius at distance rho from its
    // vertex (0 for a plano surface).
    static double Sag(double radius, double rho);

private:
    explicit NSimBlank(const NSimBlankShape& shape) : mShape(shape) {}
    double Rho(double x, double y) const;

    NSimBlankShape mShape;
};
