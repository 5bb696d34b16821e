#pragma once
// Positions of the edge profiles, held in polar (R, A) and Cartesian (X, Y)
// form at once with a height Z: a change of R or A moves X and Y, a change of
// X or Y moves R and A. NLensProfilePoint is a vertex of an edge
// cross-section with a Type tag; NLensProfileReference is the reference point
// of an edge profile with a Tilt.
#include "job/outline/NShapePoint.h"
#include "nutils/geometry/NAngle.h"
#include "nutils/param/NAngleParam.h"
#include "nutils/param/NDoubleParam.h"
#include "nutils/param/NIntParam.h"
#include "nutils/param/NObserver.h"

namespace NEdgeProfile {

// The ranges of a profile point's values: a value outside its range reads 0.
struct NLensProfilePointRange {
    static constexpr double kMaxR = 100.0;        // R from 0
    static constexpr double kMaxXY = 100.0;       // X and Y, either sign
    static constexpr double kMaxZ = 50.0;         // either sign
    static constexpr double kMaxADegrees = 720.0; // either sign
    static constexpr double kMaxTiltDegrees = 180.0;
};

// The outline point GetShapePoint gives for these five values.
NJob::NShapePoint MakeShapePoint(double r, double a, double x, double y, double z);

class NLensProfilePointBase : private NUtils::NObserver {
public:
    NLensProfilePointBase();
    NLensProfilePointBase(const NLensProfilePointBase& other);
    NLensProfilePointBase& operator=(const NLensProfilePointBase& other);
    NLensProfilePointBase& operator=(const NJob::NShapePoint& other);
    ~NLensProfilePointBase() override;

    void Initialize();
    void AddObservers();
    void RemoveObservers();

    NJob::NShapePoint GetShapePoint() const;
    void Move(double distance, const NAngle& direction);
    void Move(double dx, double dy);

    NUtils::NDoubleParam R{true};
    NUtils::NAngleParam A{true};
    NUtils::NDoubleParam X{true};
    NUtils::NDoubleParam Y{true};
    NUtils::NDoubleParam Z{true};

protected:
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;
    // Copies the five values as they are stored, without notifications.
    void CopyValues(double r, double a, double x, double y, double z);
};

class NLensProfilePoint : public NLensProfilePointBase {
public:
    NLensProfilePoint();
    NLensProfilePoint(const NLensProfilePoint& other);
    NLensProfilePoint& operator=(const NLensProfilePoint& other);
    NLensProfilePoint& operator=(const NJob::NShapePoint& other);
    ~NLensProfilePoint() override = default;

    void Initialize();

    NUtils::NIntParam Type{true};
};

class NLensProfileReference : public NLensProfilePointBase {
public:
    NLensProfileReference();
    NLensProfileReference(const NLensProfileReference& other);
    explicit NLensProfileReference(const NJob::NShapePoint& point);
    NLensProfileReference& operator=(const NLensProfileReference& other);
    // The five values of the outline point; Tilt 0.
    NLensProfileReference& operator=(const NJob::NShapePoint& other);
    ~NLensProfileReference() override = default;

    void Initialize();

    NUtils::NAngleParam Tilt{true};
};

// A reference point held as plain numbers, for look-ups made once per
// tool-path point. It keeps the stored value of R, A, X, Y, Z and Tilt and
// applies each write under the rules of NLensProfileReference: a read outside
// the value's range gives 0, a write that moves R or A by more than 1e-6
// recomputes X and Y from them, one that moves X or Y recomputes R and A, an
// angle write goes through NAngle. So every read equals, bit for bit, the
// read of a reference point given the same writes.
class NLensProfileRefValues {
public:
    // A new reference point: all six values 0.
    NLensProfileRefValues() = default;
    // The values as the point holds them.
    static NLensProfileRefValues Of(const NLensProfileReference& ref);
    // The point built from an outline point (its five values, Tilt 0).
    static NLensProfileRefValues Of(const NJob::NShapePoint& point);

    double R() const { return Read(mR, 0.0, Range::kMaxR); }
    double A() const { return Read(mA, kMinA, kMaxA); }
    double X() const { return Read(mX, -Range::kMaxXY, Range::kMaxXY); }
    double Y() const { return Read(mY, -Range::kMaxXY, Range::kMaxXY); }
    double Z() const { return Read(mZ, -Range::kMaxZ, Range::kMaxZ); }
    double Tilt() const { return Read(mTilt, kMinTilt, kMaxTilt); }

    // The five values written silently, Tilt 0 (SetFromShapePoint).
    void Assign(double r, double a, double x, double y, double z);
    // What assigning this point to another one leaves there.
    NLensProfileRefValues Copied() const;

    void SetR(double r);
    void SetA(double radians) { SetAngleValue(radians); }
    void SetARadians(double radians) { SetAngleValue(NAngle(radians, NAngle::RADIANS).GetRadians()); }
    void SetX(double x);
    void SetZ(double z) { mZ = z; }
    void SetTiltRadians(double radians) { mTilt = NAngle(radians, NAngle::RADIANS).GetRadians(); }

    // The point MakeRef(radius, angle) gives.
    static NLensProfileRefValues At(double radius, const NAngle& angle);
    NJob::NShapePoint ShapePoint() const { return MakeShapePoint(R(), A(), X(), Y(), Z()); }
    // A reference point whose reads are these.
    NLensProfileReference Reference() const;

private:
    using Range = NLensProfilePointRange;
    static double Read(double value, double minimum, double maximum)
    {
        return minimum <= value && value <= maximum ? value : 0.0; // NaN reads 0
    }
    // The ranges the reference point's angles are given, in the same units.
    static inline const double kMinA = NAngle(-Range::kMaxADegrees, NAngle::DEGREES).GetRadians();
    static inline const double kMaxA = NAngle(Range::kMaxADegrees, NAngle::DEGREES).GetRadians();
    static inline const double kMinTilt = NAngle(-Range::kMaxTiltDegrees, NAngle::DEGREES).GetRadians();
    static inline const double kMaxTilt = NAngle(Range::kMaxTiltDegrees, NAngle::DEGREES).GetRadians();
    void SetAngleValue(double radians);
    void PolarMoved();

    double mR = 0.0;
    double mA = 0.0;
    double mX = 0.0;
    double mY = 0.0;
    double mZ = 0.0;
    double mTilt = 0.0;
};

} // namespace NEdgeProfile
