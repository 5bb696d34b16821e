/*
 * Keeps the polar and Cartesian forms of a profile point in step and offers the same behaviour on
 * plain numbers. A point observes its own R, A, X and Y; a notifying write to one of them reaches
 * UpdateObserver, which recomputes the other pair with silent writes so that the update does not
 * trigger itself. Bulk copies detach the observers first, so stored values arrive unchanged.
 * NLensProfileRefValues repeats these rules without parameters or observers and converts to and
 * from the observable reference point.
 */
#include "edgeprofile/NLensProfilePoint.h"

#include <climits>
#include <cmath>

namespace NEdgeProfile {

namespace {
// A silent write: no observers told, no link updated.
void Store(NUtils::NDoubleParam& param, double value)
{
    param.SetValue(value, false, nullptr, false, false);
}
} // namespace

NLensProfilePointBase::NLensProfilePointBase()
{
    Initialize();
    AddObservers();
}

// The observer base is default constructed on purpose: a copy watches its own parameters, not
// those of the source.
NLensProfilePointBase::NLensProfilePointBase(const NLensProfilePointBase& other) : NObserver()
{
    Initialize();
    *this = other;
    AddObservers();
}

// Detaches while the parameters still exist, since members are destroyed only after this body.
NLensProfilePointBase::~NLensProfilePointBase()
{
    RemoveObservers();
}

void NLensProfilePointBase::Initialize()
{
    using Range = NLensProfilePointRange;
    R.Init(0.0, 0.0, Range::kMaxR, "R");
    A.InitAngle(NAngle(), NAngle(-Range::kMaxADegrees, NAngle::DEGREES), NAngle(Range::kMaxADegrees, NAngle::DEGREES),
                "A");
    X.Init(0.0, -Range::kMaxXY, Range::kMaxXY, "X");
    Y.Init(0.0, -Range::kMaxXY, Range::kMaxXY, "Y");
    Z.Init(0.0, -Range::kMaxZ, Range::kMaxZ, "Z");
}

void NLensProfilePointBase::AddObservers()
{
    R.AddObserver(this);
    A.AddObserver(this);
    X.AddObserver(this);
    Y.AddObserver(this);
}

void NLensProfilePointBase::RemoveObservers()
{
    R.RemoveObserver(this);
    A.RemoveObserver(this);
    X.RemoveObserver(this);
    Y.RemoveObserver(this);
}

// Writes the two forms independently. With the observers attached or a recomputation in between, a
// stored X and Y that differ slightly from R and A would be replaced by derived values.
void NLensProfilePointBase::CopyValues(double r, double a, double x, double y, double z)
{
    RemoveObservers();
    Store(R, r);
    Store(A, a);
    Store(X, x);
    Store(Y, y);
    Store(Z, z);
    AddObservers();
}

NLensProfilePointBase& NLensProfilePointBase::operator=(const NLensProfilePointBase& other)
{
    // R is copied raw, the others as read. An R of 120, above the limit of 100, therefore stays
    // 120 in the copy, while an X of 120 arrives as 0.
    if (this != &other)
        CopyValues(other.R.GetRawValue(), other.A.GetRadians(), other.X.GetValue(), other.Y.GetValue(),
                   other.Z.GetValue());
    return *this;
}

NLensProfilePointBase& NLensProfilePointBase::operator=(const NJob::NShapePoint& other)
{
    CopyValues(other.R.GetValue(), other.A.GetRadians(), other.X.GetValue(), other.Y.GetValue(), other.Z.GetValue());
    return *this;
}

void NLensProfilePointBase::UpdateObserver(NUtils::NObservable* source, void*)
{
    if (source == &X || source == &Y) {
        const double x = X.GetRawValue(), y = Y.GetRawValue();
        Store(R, std::hypot(x, y));
        Store(A, std::atan2(y, x));
    } else if (source == &R || source == &A) {
        const double r = R.GetRawValue();
        const double a = A.GetRadians();
        Store(X, r * std::cos(a));
        Store(Y, r * std::sin(a));
    }
}

// Takes the five values as given and does not check that the polar and Cartesian pairs agree.
NJob::NShapePoint MakeShapePoint(double r, double a, double x, double y, double z)
{
    NJob::NShapePoint point("", nullptr);
    point.R.SetValue(r, false, nullptr, false, false);
    point.A.SetRadians(a);
    point.X.SetValue(x, false, nullptr, false, false);
    point.Y.SetValue(y, false, nullptr, false, false);
    point.Z.SetValue(z, false, nullptr, false, false);
    return point;
}

NJob::NShapePoint NLensProfilePointBase::GetShapePoint() const
{
    return MakeShapePoint(R.GetValue(), A.GetRadians(), X.GetValue(), Y.GetValue(), Z.GetValue());
}

void NLensProfilePointBase::Move(double distance, const NAngle& direction)
{
    const double theta = direction.GetRadians();
    // At the origin the old polar angle has no meaning, so the direction itself becomes A. Writing
    // A before R leaves X and Y at zero until the distance arrives.
    if (R.GetValue() == 0.0) {
        A.SetRadians(theta);
        R.SetValue(distance);
        return;
    }
    // Read X and Y before any write: setting A already changes both through the observer. The
    // change in polar angle is added to A. For example, a point at X 3, Y 0 moved by 4 at 90
    // degrees gets R 5 and A about 53.1 degrees.
    const double x0 = X.GetValue(), y0 = Y.GetValue();
    const double phi0 = std::atan2(y0, x0);
    const double x1 = x0 + distance * std::cos(theta);
    const double y1 = y0 + distance * std::sin(theta);
    const double phi1 = std::atan2(y1, x1);
    A.SetRadians(A.GetRadians() + (phi1 - phi0));
    R.SetValue(std::hypot(x1, y1));
}

void NLensProfilePointBase::Move(double dx, double dy)
{
    Move(std::hypot(dx, dy), NAngle(std::atan2(dy, dx), NAngle::RADIANS));
}

// ---------------------------------------------------------------------------

NLensProfilePoint::NLensProfilePoint()
{
    Initialize();
}

NLensProfilePoint::NLensProfilePoint(const NLensProfilePoint& other) : NLensProfilePointBase()
{
    Initialize();
    *this = other;
}

// Hides the base version, which the base constructor has already run; only Type is set up here.
void NLensProfilePoint::Initialize()
{
    Type.Init(0, 0, INT_MAX, "Type");
}

NLensProfilePoint& NLensProfilePoint::operator=(const NLensProfilePoint& other)
{
    if (this != &other) {
        NLensProfilePointBase::operator=(other);
        Type.SetValue(other.Type.GetValue(), false, nullptr, false);
    }
    return *this;
}

// An outline point carries no Type, so the current tag stays. The reference point differs here: it
// resets its Tilt to 0.
NLensProfilePoint& NLensProfilePoint::operator=(const NJob::NShapePoint& other)
{
    NLensProfilePointBase::operator=(other);
    return *this;
}

NLensProfileReference::NLensProfileReference()
{
    Initialize();
}

NLensProfileReference::NLensProfileReference(const NLensProfileReference& other) : NLensProfilePointBase()
{
    Initialize();
    *this = other;
}

NLensProfileReference::NLensProfileReference(const NJob::NShapePoint& point)
{
    Initialize();
    *this = point;
}

void NLensProfileReference::Initialize()
{
    using Range = NLensProfilePointRange;
    Tilt.InitAngle(NAngle(), NAngle(-Range::kMaxTiltDegrees, NAngle::DEGREES),
                   NAngle(Range::kMaxTiltDegrees, NAngle::DEGREES), "Tilt");
}

NLensProfileReference& NLensProfileReference::operator=(const NLensProfileReference& other)
{
    if (this != &other) {
        NLensProfilePointBase::operator=(other);
        // Tilt has no observer, so this write leaves the position alone.
        Tilt.SetRadians(other.Tilt.GetRadians());
    }
    return *this;
}

NLensProfileReference& NLensProfileReference::operator=(const NJob::NShapePoint& other)
{
    NLensProfilePointBase::operator=(other);
    Tilt.SetRadians(0.0);
    return *this;
}

// ---------------------------------------------------------------------------

NLensProfileRefValues NLensProfileRefValues::Of(const NLensProfileReference& ref)
{
    NLensProfileRefValues v;
    // Raw values are taken so that an out-of-range number survives here and is turned into 0 only
    // when read.
    v.mR = ref.R.GetRawValue();
    v.mA = ref.A.GetRawValue();
    v.mX = ref.X.GetRawValue();
    v.mY = ref.Y.GetRawValue();
    v.mZ = ref.Z.GetRawValue();
    v.mTilt = ref.Tilt.GetRawValue();
    return v;
}

NLensProfileRefValues NLensProfileRefValues::Of(const NJob::NShapePoint& point)
{
    NLensProfileRefValues v;
    v.Assign(point.R.GetValue(), point.A.GetRadians(), point.X.GetValue(), point.Y.GetValue(), point.Z.GetValue());
    return v;
}

void NLensProfileRefValues::Assign(double r, double a, double x, double y, double z)
{
    mR = r;
    mA = a;
    mX = x;
    mY = y;
    mZ = z;
    mTilt = 0.0;
}

NLensProfileRefValues NLensProfileRefValues::Copied() const
{
    // The copy takes R as stored and the other four as read; Tilt goes
    // through an angle write.
    NLensProfileRefValues v;
    v.Assign(mR, A(), X(), Y(), Z());
    v.SetTiltRadians(Tilt());
    return v;
}

// Mixes a raw R with A as read, exactly as UpdateObserver does; an A beyond its range counts as
// angle 0.
void NLensProfileRefValues::PolarMoved()
{
    const double a = A();
    mX = mR * std::cos(a);
    mY = mR * std::sin(a);
}

void NLensProfileRefValues::SetR(double r)
{
    const double old = mR;
    mR = r;
    // A smaller change is stored but leaves X and Y as they were. A NaN also fails this comparison
    // and causes no recomputation.
    if (std::fabs(old - r) > 1e-6)
        PolarMoved();
}

void NLensProfileRefValues::SetAngleValue(double radians)
{
    const double old = mA;
    mA = radians;
    if (std::fabs(old - radians) > 1e-6)
        PolarMoved();
}

void NLensProfileRefValues::SetX(double x)
{
    const double old = mX;
    mX = x;
    if (std::fabs(old - x) > 1e-6) {
        mR = std::hypot(mX, mY);
        mA = std::atan2(mY, mX);
    }
}

// Starting from zeros, radius 30 first gives X 30, Y 0; an angle of 90 degrees then turns that
// into X about 0, Y 30. For an angle within 1e-6 of zero, the result of the first write stands.
NLensProfileRefValues NLensProfileRefValues::At(double radius, const NAngle& angle)
{
    NLensProfileRefValues v;
    v.SetR(radius);
    v.SetA(angle.GetRadians());
    return v;
}

NLensProfileReference NLensProfileRefValues::Reference() const
{
    NLensProfileReference ref;
    // Without detaching, the first write to reach the handler could overwrite values of the other
    // pair. Tilt is unobserved and can follow after reattaching.
    ref.RemoveObservers();
    ref.R.SetValue(mR, false, nullptr, false, false);
    ref.A.SetValue(mA, false, nullptr, false, false);
    ref.X.SetValue(mX, false, nullptr, false, false);
    ref.Y.SetValue(mY, false, nullptr, false, false);
    ref.Z.SetValue(mZ, false, nullptr, false, false);
    ref.AddObservers();
    ref.Tilt.SetValue(mTilt, false, nullptr, false, false);
    return ref;
}

} // namespace NEdgeProfile
