#include "job/outline/NShapePoint.h"

#include "nutils/text/NWException.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace NJob {

namespace {
constexpr uint32_t kPointMask = 21;
constexpr const char* ERR_R_INVALID = "ERR_R_INVALID";
constexpr const char* ERR_A_INVALID = "ERR_A_INVALID";
constexpr const char* ERR_X_INVALID = "ERR_X_INVALID";
constexpr const char* ERR_Y_INVALID = "ERR_Y_INVALID";
constexpr const char* ERR_Z_INVALID = "ERR_Z_INVALID";
} // namespace

void NShapePoint_Language::DefineText()
{
    SetText(ERR_R_INVALID, "The shape point's (R)adius value is invalid.");
    SetText(ERR_A_INVALID, "The shape point's (A)ngle value is invalid.");
    SetText(ERR_X_INVALID, "The shape point's (X) value is invalid.");
    SetText(ERR_Y_INVALID, "The shape point's (Y) value is invalid.");
    SetText(ERR_Z_INVALID, "The shape point's (Z) value is invalid.");
}

namespace {

// The class id of the point texts, with the texts registered. Outlines build
// thousands of points: the texts are registered once per thread and text
// store (again after the store is erased) instead of by every point.
const NUtils::NWClassID& PointTextsID()
{
    static const NUtils::NWClassID id = NShapePoint_Language().GetClassID();
    thread_local bool loaded = false;
    thread_local unsigned loadedGeneration = 0;
    const unsigned generation = NUtils::NWTranslator::GetGeneration();
    if (!loaded || loadedGeneration != generation) {
        NShapePoint_Language();
        loaded = true;
        loadedGeneration = generation;
    }
    return id;
}

} // namespace

NShapePoint::NShapePoint(const std::string& name, NSetupGroup* parent)
    : NWLanguage(PointTextsID()), mParentGroup(parent), mGroup(name)
{
    Initialize();
    if (mParentGroup)
        mParentGroup->AddGroup(&mGroup);
}

NShapePoint::NShapePoint(const NShapePoint& other)
    : NObservable(), NObserver(), NWLanguage(other), mParentGroup(nullptr), mGroup(other.mGroup.GetName())
{
    Initialize();
    *this = other;
}

NShapePoint::~NShapePoint()
{
    if (mParentGroup && !mGroup.GetName().empty())
        mParentGroup->RemoveGroup(mGroup.GetName());
    R.RemoveObserver(this);
    A.RemoveObserver(this);
    X.RemoveObserver(this);
    Y.RemoveObserver(this);
    Z.RemoveObserver(this);
}

void NShapePoint::Initialize()
{
    R.Init(-1.0, 0.0, 100.0, "R");
    A.InitAngle(NAngle(0.0, NAngle::DEGREES), NAngle(-720.0, NAngle::DEGREES), NAngle(720.0, NAngle::DEGREES), "A");
    X.Init(0.0, -100.0, 100.0, "X");
    Y.Init(0.0, -100.0, 100.0, "Y");
    Z.Init(0.0, -50.0, 50.0, "Z");
    mGroup.ReserveParams(5);
    for (NUtils::NParam* p : {static_cast<NUtils::NParam*>(&R), static_cast<NUtils::NParam*>(&A),
                              static_cast<NUtils::NParam*>(&X), static_cast<NUtils::NParam*>(&Y),
                              static_cast<NUtils::NParam*>(&Z)}) {
        mGroup.AddParam(p);
        p->AddObserver(this, NUtils::OBSERVER_NORMAL);
    }
    mCentralCorner = false;
    mCorner = false;
    // The validity checks are fixed for every point (CheckIsJobValid runs
    // them directly): no check records are built per point.
}

void NShapePoint::ResetToNew()
{
    // The values Initialize gives, written without notification; the flags
    // end as in a new point: valid by range, not empty, nothing pending.
    R.SetValue(-1.0, false, nullptr, false, false);
    A.SetValue(0.0, false, nullptr, false, false);
    X.SetValue(0.0, false, nullptr, false, false);
    Y.SetValue(0.0, false, nullptr, false, false);
    Z.SetValue(0.0, false, nullptr, false, false);
    for (NUtils::NParam* p : {static_cast<NUtils::NParam*>(&R), static_cast<NUtils::NParam*>(&A),
                              static_cast<NUtils::NParam*>(&X), static_cast<NUtils::NParam*>(&Y),
                              static_cast<NUtils::NParam*>(&Z)})
        p->SetChanged(false, nullptr);
    mCentralCorner = false;
    mCorner = false;
    SetChanged(false, nullptr);
}

void NShapePoint::Adopt(const std::string& name, NSetupGroup* parent)
{
    ResetToNew();
    mGroup.SetName(name);
    mParentGroup = parent;
    if (mParentGroup)
        mParentGroup->AddGroup(&mGroup);
}

void NShapePoint::CheckIsJobValid(uint32_t mask) const
{
    if ((mask & kPointMask) == 0)
        return;
    const std::pair<const NUtils::NParam*, const char*> checks[] = {
        {&R, ERR_R_INVALID}, {&A, ERR_A_INVALID}, {&X, ERR_X_INVALID}, {&Y, ERR_Y_INVALID}, {&Z, ERR_Z_INVALID}};
    for (const auto& [param, key] : checks)
        if (!param->IsValid())
            throw NUtils::NWException(GetStringID(key));
}

namespace {

// Whether writing `value` into the parameter (SetValue) would leave it
// exactly as it is: the same stored bits (so nothing is marked changed and
// nobody is told), already written and not empty, the validity the write
// gives (`valid`), and no link partner to pass the value on to.
bool WriteChangesNothing(const NUtils::NDoubleParam& param, double value, bool valid)
{
    const double held = param.GetRawValue();
    return std::memcmp(&held, &value, sizeof held) == 0 && !param.IsEmpty() && param.HasValueChanged() &&
           !param.IsLinkEnabled() && param.IsValid() == valid;
}

bool InRange(const NUtils::NDoubleParam& param, double value)
{
    return param.GetMin() <= value && value <= param.GetMax();
}

// Writes the value as operator= does, unless that would change nothing.
void CopyValue(NUtils::NDoubleParam& param, double value)
{
    if (!WriteChangesNothing(param, value, InRange(param, value)))
        param.SetValue(value, false, nullptr, false, true);
}

} // namespace

NShapePoint& NShapePoint::operator=(const NShapePoint& other)
{
    if (this == &other)
        return *this;
    // Outlines are copied onto outlines that mostly hold the same points
    // already (an outline reloaded from its frame trace at every resize):
    // writes that would change nothing are left out.
    const double r = other.R.GetRawValue();
    if (!WriteChangesNothing(R, r, other.R.IsValid())) {
        R.SetValue(r, false, nullptr, false, true);
        R.SetValid(other.R.IsValid());
    }
    const double a = other.A.GetAngle().GetRadians();
    if (!WriteChangesNothing(A, a, InRange(A, a)))
        A.SetAngle(other.A.GetAngle());
    CopyValue(X, other.X.GetValue());
    CopyValue(Y, other.Y.GetValue());
    CopyValue(Z, other.Z.GetValue());
    mCorner = other.mCorner;
    return *this;
}

void NShapePoint::UpdateObserver(NUtils::NObservable* source, void*)
{
    if (mCoupling) {
        // A written from X and Y inside this coupling: X and Y stay as written.
        SetChanged(true, this);
        NotifyObservers();
        return;
    }
    if (source == &X || source == &Y) {
        // The stored values, so that a position beyond the range leaves R
        // beyond it too (and marked invalid).
        const double x = X.GetRawValue();
        const double y = Y.GetRawValue();
        R.SetValue(std::hypot(x, y), false, nullptr, false, true);
        mCoupling = true;
        try {
            A.SetRadians(std::atan2(y, x));
        } catch (...) {
            mCoupling = false;
            throw;
        }
        mCoupling = false;
    } else if (source == &R || source == &A) {
        const double r = R.GetRawValue();
        const double a = A.GetRadians();
        X.SetValue(r * std::cos(a), false, nullptr, false, true);
        Y.SetValue(r * std::sin(a), false, nullptr, false, true);
    }
    SetChanged(true, this);
    NotifyObservers();
}

void NShapePoint::Move(double dx, double dy)
{
    Move(std::hypot(dx, dy), NAngle(std::atan2(dy, dx), NAngle::RADIANS));
}

void NShapePoint::Move(double distance, const NAngle& direction)
{
    if (R.GetValue() == 0.0) {
        A.SetAngle(direction);
        R.SetValue(distance);
        return;
    }
    const double x = X.GetValue();
    const double y = Y.GetValue();
    const double a0 = std::atan2(y, x);
    const double nx = x + distance * direction.Cos();
    const double ny = y + distance * direction.Sin();
    const double a1 = std::atan2(ny, nx);
    A.SetRadians(A.GetRadians() + (a1 - a0));
    R.SetValue(std::hypot(nx, ny));
}

double NShapePoint::GetDistance(const NShapePoint& other) const
{
    const double dx = X.GetValue() - other.X.GetValue();
    const double dy = Y.GetValue() - other.Y.GetValue();
    const double dz = Z.GetValue() - other.Z.GetValue();
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace NJob
