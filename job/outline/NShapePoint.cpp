#include "job/outline/NShapePoint.h"
#include "job/outline/NShape.h"

#include "nutils/text/NWException.h"

#include <cmath>
#include <cstring>
#include <type_traits>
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

namespace {

const NShapePointRange& RangeOf(int index) { return kShapePointRanges[index]; }

} // namespace

// ---------------------------------------------------------------- values

NShapePointValue::NShapePointValue(NShapePoint* owner, int index)
    : mOwner(owner), mValue(RangeOf(index).value), mIndex(static_cast<uint8_t>(index))
{
    const NShapePointRange& range = RangeOf(index);
    mValid = range.minimum <= mValue && mValue <= range.maximum;
}

double NShapePointValue::GetDefaultValue() const
{
    if (const auto* p = Built())
        return p->GetDefaultValue();
    return RangeOf(mIndex).value;
}

void NShapePointValue::SetValid(bool valid)
{
    if (auto* p = Built())
        p->SetValid(valid);
    else
        mValid = valid;
}

void NShapePointValue::SetEmpty(bool empty)
{
    if (auto* p = Built()) {
        p->SetEmpty(empty);
        return;
    }
    // Every value of a point is a required one: empty is not valid.
    mEmpty = empty;
    if (empty)
        mValid = false;
}

void NShapePointValue::SetValueChanged(bool changed)
{
    if (auto* p = Built())
        p->SetValueChanged(changed);
    else
        mValueChanged = changed;
}

bool NShapePointValue::NotifiesOnlyItsPoint() const
{
    const auto* p = Built();
    return p == nullptr || (p->GetNumberOfObserver() == 1 &&
                            p->GetObserver(0) == static_cast<const NUtils::NObserver*>(mOwner) &&
                            p->GetRestriction() == NUtils::OBSERVER_NORMAL);
}

bool NShapePointValue::HasChanged() const
{
    if (const auto* p = Built())
        return p->HasChanged();
    return mChanged;
}

void NShapePointValue::SetChanged(bool changed, void* updater)
{
    if (auto* p = Built()) {
        p->SetChanged(changed, updater);
        return;
    }
    mChanged = changed;
    mUpdater = updater;
}

void* NShapePointValue::GetLastUpdater() const
{
    if (const auto* p = Built())
        return p->GetLastUpdater();
    return mUpdater;
}

void NShapePointValue::LinkWith(NUtils::NParam* partner, bool enable)
{
    mOwner->GetGroup();
    Built()->LinkWith(partner, enable);
}

void NShapePointValue::Restart()
{
    const NShapePointRange& range = RangeOf(mIndex);
    if (auto* p = Built()) {
        p->SetValue(range.value, false, nullptr, false, false);
        p->SetChanged(false, nullptr);
        return;
    }
    // The quiet write of the default and the cleared change mark, as on a
    // parameter.
    mValue = range.value;
    mEmpty = false;
    mValid = range.minimum <= mValue && mValue <= range.maximum;
    mValueChanged = true;
    mChanged = false;
    mUpdater = nullptr;
}

void NShapePointAngle::SetRadians(double radians, bool, void*, bool, bool)
{
    SetValue(NAngle(radians, NAngle::RADIANS).GetRadians(), false, nullptr, true, true);
}

void NShapePointAngle::SetDegrees(double degrees, bool, void*, bool, bool)
{
    SetValue(NAngle(degrees, NAngle::DEGREES).GetRadians(), false, nullptr, true, true);
}

void NShapePointAngle::SetAngle(const NAngle& angle) { SetValue(angle.GetRadians(), false, nullptr, true, true); }

// ---------------------------------------------------------------- point

struct NShapePoint::Params {
    explicit Params(const std::string& name) : group(name) {}
    NSetupGroup group;
    NUtils::NDoubleParam R{true};
    NUtils::NAngleParam A{true};
    NUtils::NDoubleParam X{true};
    NUtils::NDoubleParam Y{true};
    NUtils::NDoubleParam Z{true};
    NUtils::NDoubleParam& Get(int index)
    {
        switch (index) {
        case 0: return R;
        case 1: return A;
        case 2: return X;
        case 3: return Y;
        default: return Z;
        }
    }
};

NShapePoint::NShapePoint(const std::string& name, NSetupGroup* parent) : NWLanguage(PointTextsID())
{
    if (parent || !name.empty())
        Build(name, parent);
}

NShapePoint::NShapePoint(const NShapePoint& other) : NObservable(), NObserver(), NWLanguage(other)
{
    if (other.mParams)
        Build(other.mParams->group.GetName(), nullptr);
    *this = other;
}

NShapePoint::~NShapePoint()
{
    if (!mParams)
        return;
    if (mParentGroup && !mParams->group.GetName().empty())
        mParentGroup->RemoveGroup(mParams->group.GetName());
    for (int i = 0; i < 5; ++i)
        mParams->Get(i).RemoveObserver(this);
}

void NShapePoint::Build(const std::string& name, NSetupGroup* parent)
{
    if (!mParams) {
        auto params = std::make_unique<struct Params>(name);
        params->R.Init(-1.0, 0.0, 100.0, "R");
        params->A.InitAngle(NAngle(0.0, NAngle::DEGREES), NAngle(-720.0, NAngle::DEGREES),
                            NAngle(720.0, NAngle::DEGREES), "A");
        params->X.Init(0.0, -100.0, 100.0, "X");
        params->Y.Init(0.0, -100.0, 100.0, "Y");
        params->Z.Init(0.0, -50.0, 50.0, "Z");
        params->group.ReserveParams(5);
        for (int i = 0; i < 5; ++i) {
            NUtils::NDoubleParam& p = params->Get(i);
            const NShapePointValue& v = Value(i);
            // The parameter takes the value's whole state, quietly.
            p.SetValue(v.mValue, false, nullptr, false, false);
            p.SetEmpty(v.mEmpty);
            p.SetValid(v.mValid);
            p.SetValueChanged(v.mValueChanged);
            p.SetChanged(v.mChanged, v.mUpdater);
            params->group.AddParam(&p);
            p.AddObserver(this, NUtils::OBSERVER_NORMAL);
        }
        mParams = std::move(params);
        for (int i = 0; i < 5; ++i)
            Value(i).mParam = &mParams->Get(i);
    } else {
        mParams->group.SetName(name);
    }
    mParentGroup = parent;
    if (parent)
        parent->AddGroup(&mParams->group);
}

void NShapePoint::DropGroup()
{
    if (!mParams)
        return;
    for (int i = 0; i < 5; ++i) {
        NUtils::NDoubleParam& p = mParams->Get(i);
        p.RemoveObserver(this);
        NShapePointValue& v = Value(i);
        v.mValue = p.GetRawValue();
        v.mEmpty = p.IsEmpty();
        v.mValid = p.IsValid();
        v.mValueChanged = p.HasValueChanged();
        v.mChanged = p.HasChanged();
        v.mUpdater = p.GetLastUpdater();
        v.mParam = nullptr;
    }
    mParams.reset();
    mParentGroup = nullptr;
}

NSetupGroup* NShapePoint::GetGroup()
{
    if (!mParams) {
        if (mOwner)
            mOwner->BuildPointGroups();
        if (!mParams)
            Build("", nullptr);
    }
    return &mParams->group;
}

const NSetupGroup* NShapePoint::GetGroup() const { return const_cast<NShapePoint*>(this)->GetGroup(); }

NShapePointValue& NShapePoint::Value(int index)
{
    switch (index) {
    case 0: return R;
    case 1: return A;
    case 2: return X;
    case 3: return Y;
    default: return Z;
    }
}

void NShapePoint::ResetToNew()
{
    // The values a new point has, written without notification; the flags
    // end as in a new point: valid by range, not empty, nothing pending.
    for (int i = 0; i < 5; ++i)
        Value(i).Restart();
    mCentralCorner = false;
    mCorner = false;
    SetChanged(false, nullptr);
}

void NShapePoint::Adopt(const std::string& name, NSetupGroup* parent)
{
    ResetToNew();
    Build(name, parent);
}

void NShapePoint::CheckIsJobValid(uint32_t mask) const
{
    if ((mask & kPointMask) == 0)
        return;
    const std::pair<const NShapePointValue*, const char*> checks[] = {
        {&R, ERR_R_INVALID}, {&A, ERR_A_INVALID}, {&X, ERR_X_INVALID}, {&Y, ERR_Y_INVALID}, {&Z, ERR_Z_INVALID}};
    for (const auto& [value, key] : checks)
        if (!value->IsValid())
            throw NUtils::NWException(GetStringID(key));
}

// What a copy takes from the source point (A as its angle gives it), read
// once each: a built point's parameters are read with acquire loads, after
// each of which the compiler would read again every member it had read
// before (whether each value's parameter is built, for one).
struct NShapePoint::CopiedValues {
    double r;
    bool rValid;
    double a;
    double x;
    double y;
    double z;
};

namespace {

// Whether writing `value` into the parameter (SetValue) would leave it exactly
// as it is: the same stored bits (so nothing is marked changed and nobody is
// told), already written and not empty, the validity the write gives
// (`valid`), and no link partner to pass the value on to.
[[gnu::always_inline]] inline bool WriteChangesNothing(const NUtils::NDoubleParam& param, double value, bool valid)
{
    const double held = param.GetRawValue();
    // A point's parameters are plain double and angle parameters: their
    // validity is asked without a virtual call.
    return std::memcmp(&held, &value, sizeof held) == 0 && !param.IsEmpty() && param.HasValueChanged() &&
           !param.IsLinkEnabled() && param.NUtils::NDoubleParam::IsValid() == valid;
}

// Writes the value as operator= does (the angle, as SetAngle writes it, with
// notification), unless that would change nothing; whether it wrote.
[[gnu::always_inline]] inline bool CopyValue(NUtils::NDoubleParam& param, double value, bool notify)
{
    if (WriteChangesNothing(param, value, param.GetMin() <= value && value <= param.GetMax()))
        return false;
    param.SetValue(value, false, nullptr, notify, true);
    return true;
}

} // namespace

// The values of `s` written onto the parameters of the built group, inlined
// into Assign (the values stay in registers). Outlines are copied onto
// outlines that mostly hold the same points already (an outline reloaded
// from its frame trace at every resize): writes that would change nothing
// are left out. Returns whether anything was written.
[[gnu::always_inline]] inline bool NShapePoint::CopyOntoParams(const CopiedValues& s)
{
    Params& d = *mParams;
    bool written = false;
    if (!WriteChangesNothing(d.R, s.r, s.rValid)) {
        d.R.SetValue(s.r, false, nullptr, false, true);
        d.R.SetValid(s.rValid);
        written = true;
    }
    written = CopyValue(d.A, s.a, true) || written;
    written = CopyValue(d.X, s.x, false) || written;
    written = CopyValue(d.Y, s.y, false) || written;
    written = CopyValue(d.Z, s.z, false) || written;
    return written;
}

// As CopyOntoParams, onto the plain values of a point without group.
[[gnu::always_inline]] inline bool NShapePoint::CopyOntoValues(const CopiedValues& s)
{
    const auto unchanged = [](const NShapePointValue& v, double value, bool valid) {
        return std::memcmp(&v.mValue, &value, sizeof value) == 0 && !v.mEmpty && v.mValueChanged && v.mValid == valid;
    };
    const auto copy = [&unchanged](NShapePointValue& v, double value, bool notify) {
        const NShapePointRange& range = RangeOf(v.mIndex);
        if (unchanged(v, value, range.minimum <= value && value <= range.maximum))
            return false;
        v.SetValue(value, false, nullptr, notify, true);
        return true;
    };
    bool written = false;
    if (!unchanged(R, s.r, s.rValid)) {
        R.SetValue(s.r, false, nullptr, false, true);
        R.SetValid(s.rValid);
        written = true;
    }
    written = copy(A, s.a, true) || written;
    written = copy(X, s.x, false) || written;
    written = copy(Y, s.y, false) || written;
    written = copy(Z, s.z, false) || written;
    return written;
}

NShapePoint& NShapePoint::operator=(const NShapePoint& other)
{
    Assign(other);
    return *this;
}

bool NShapePoint::Assign(const NShapePoint& other)
{
    if (this == &other)
        return false;
    // The source's values read once each, with one look at whether its
    // group is built; then one look at whether this point's is.
    CopiedValues s;
    if (const Params* p = other.mParams.get()) {
        s = {p->R.GetRawValue(), p->R.NUtils::NDoubleParam::IsValid(), p->A.GetAngle().GetRadians(),
             p->X.GetValue(),    p->Y.GetValue(),                       p->Z.GetValue()};
    } else {
        const auto value = [](const NShapePointValue& v) { return v.mValid ? v.mValue : RangeOf(v.mIndex).value; };
        s = {other.R.mValue,     other.R.mValid, NAngle(other.A.mValue, NAngle::RADIANS).GetRadians(),
             value(other.X), value(other.Y), value(other.Z)};
    }
    const bool written = mParams ? CopyOntoParams(s) : CopyOntoValues(s);
    const bool marked = mCorner != other.mCorner;
    mCorner = other.mCorner;
    return written || marked;
}

void NShapePoint::UpdateObserver(NUtils::NObservable* source, void*)
{
    // A parameter of the built group was written.
    for (int i = 0; mParams && i < 5; ++i)
        if (source == &mParams->Get(i)) {
            ValueChanged(i);
            return;
        }
    ValueChanged(-1);
}

void NShapePoint::ValueChanged(int index)
{
    if (mCoupling) {
        // A written from X and Y inside this coupling: X and Y stay as written.
        SetChanged(true, this);
        NotifyObservers();
        return;
    }
    if (index == 2 || index == 3) {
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
    } else if (index == 0 || index == 1) {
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
