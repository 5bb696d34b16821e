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

NLensProfilePointBase::NLensProfilePointBase(const NLensProfilePointBase& other) : NObserver()
{
    Initialize();
    *this = other;
    AddObservers();
}

NLensProfilePointBase::~NLensProfilePointBase()
{
    RemoveObservers();
}

void NLensProfilePointBase::Initialize()
{
    R.Init(0.0, 0.0, 100.0, "R");
    A.InitAngle(NAngle(), NAngle(-720.0, NAngle::DEGREES), NAngle(720.0, NAngle::DEGREES), "A");
    X.Init(0.0, -100.0, 100.0, "X");
    Y.Init(0.0, -100.0, 100.0, "Y");
    Z.Init(0.0, -50.0, 50.0, "Z");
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

NJob::NShapePoint NLensProfilePointBase::GetShapePoint() const
{
    NJob::NShapePoint point("", nullptr);
    point.R.SetValue(R.GetValue(), false, nullptr, false, false);
    point.A.SetRadians(A.GetRadians());
    point.X.SetValue(X.GetValue(), false, nullptr, false, false);
    point.Y.SetValue(Y.GetValue(), false, nullptr, false, false);
    point.Z.SetValue(Z.GetValue(), false, nullptr, false, false);
    return point;
}

void NLensProfilePointBase::Move(double distance, const NAngle& direction)
{
    const double theta = direction.GetRadians();
    if (R.GetValue() == 0.0) {
        A.SetRadians(theta);
        R.SetValue(distance);
        return;
    }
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
    Tilt.InitAngle(NAngle(), NAngle(-180.0, NAngle::DEGREES), NAngle(180.0, NAngle::DEGREES), "Tilt");
}

NLensProfileReference& NLensProfileReference::operator=(const NLensProfileReference& other)
{
    if (this != &other) {
        NLensProfilePointBase::operator=(other);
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

} // namespace NEdgeProfile
