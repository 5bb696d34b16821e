#pragma once
// One point of an outline, held in polar (R, A) and cartesian (X, Y) form at
// once, with a height Z and two corner marks. Writing either form with
// notification recomputes the other and tells the owning outline.
//
// The five values are plain numbers with the state a setup parameter keeps
// (validity by range, empty, written, changed and its last writer), read and
// written as the parameters were. A point's setup group with its five
// parameters is built only when something asks for it (GetGroup, a link):
// from then on the parameters hold the values and the point forwards to
// them. Outlines that belong to a setup tree build the groups of all their
// points; the working outlines of the planner and the queries' point copies
// never do, and stay a few hundred bytes per point.

#include "job/outline/NJobValidCheck.h"
#include "nutils/geometry/NAngle.h"
#include "nutils/param/NAngleParam.h"
#include "nutils/param/NDoubleParam.h"
#include "nutils/param/NObservable.h"
#include "nutils/setup/NSetupGroup.h"
#include "nutils/text/NWLanguage.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace NJob {

class NShape;
class NShapePoint;

// Default, lowest and highest value of R, A, X, Y and Z as the point's
// parameters are set up (A in radians, as NAngle converts degrees).
struct NShapePointRange {
    double value;
    double minimum;
    double maximum;
};
inline constexpr NShapePointRange kShapePointRanges[5] = {
    {-1.0, 0.0, 100.0},
    {(NAngle::TWO_PI * 0.0) / 360.0, (NAngle::TWO_PI * -720.0) / 360.0, (NAngle::TWO_PI * 720.0) / 360.0},
    {0.0, -100.0, 100.0},
    {0.0, -100.0, 100.0},
    {0.0, -50.0, 50.0},
};

class NShapePoint_Language : public NUtils::NWLanguageDefinition {
public:
    NShapePoint_Language() : NWLanguageDefinition("NJob", "NShapePoint") { LoadText(); }
    void DefineText() override;
};

// One value of a point, with the reading and writing a setup parameter of
// the same range gives (NUtils::NDoubleParam).
class NShapePointValue {
public:
    NShapePointValue(const NShapePointValue&) = delete;
    NShapePointValue& operator=(const NShapePointValue&) = delete;

    double GetValue() const;
    double GetRawValue() const;
    double GetDefaultValue() const;
    double GetMin() const;
    double GetMax() const;
    bool IsValid() const;
    void SetValid(bool valid);
    bool IsEmpty() const;
    void SetEmpty(bool empty);
    bool HasValueChanged() const;
    void SetValueChanged(bool changed);
    void SetSaved() { SetValueChanged(false); }
    bool HasChanged() const;
    void SetChanged(bool changed, void* updater);
    void* GetLastUpdater() const;
    bool IsLinkEnabled() const;
    // Whether the value's notifications reach its point alone, unrestricted
    // (a plain value's always do).
    bool NotifiesOnlyItsPoint() const;
    // Links the value's parameter (its point's group is built first).
    void LinkWith(NUtils::NParam* partner, bool enable);
    void SetValue(double value, bool flag = false, void* updater = nullptr, bool notify = true, bool link = true);
    // SetValue(GetValue() * ratio), left out when it would write the bits
    // and state the value holds. Whether the stored value (as bits) or its
    // validity changed.
    bool Scale(double ratio);

protected:
    friend class NShapePoint;
    NShapePointValue(NShapePoint* owner, int index);
    // The parameter holding the value once the point's group is built.
    NUtils::NDoubleParam* Built() const { return mParam; }
    // Back to the state of a newly built value, quietly.
    void Restart();

    NShapePoint* mOwner;
    // The parameter of the point's built group that holds the value (set
    // while the group is built): outlines in a setup tree read their values
    // through it by the thousand.
    NUtils::NDoubleParam* mParam = nullptr;
    double mValue;
    void* mUpdater = nullptr;
    uint8_t mIndex;
    bool mValid = false;
    bool mEmpty = false;
    bool mValueChanged = true;
    bool mChanged = false;
};

// The angle value A, in radians (NUtils::NAngleParam).
class NShapePointAngle : public NShapePointValue {
public:
    double GetRadians() const { return GetValue(); }
    double GetDegrees() const { return NAngle(GetValue(), NAngle::RADIANS).GetDegrees(); }
    NAngle GetAngle() const { return NAngle(GetRawValue(), NAngle::RADIANS); }
    void SetRadians(double radians, bool flag = false, void* updater = nullptr, bool notify = true, bool link = true);
    void SetDegrees(double degrees, bool flag = false, void* updater = nullptr, bool notify = true, bool link = true);
    void SetAngle(const NAngle& angle);

private:
    friend class NShapePoint;
    using NShapePointValue::NShapePointValue;
};

class NShapePoint : public NUtils::NObservable, public NUtils::NObserver, public NUtils::NWLanguage {
public:
    // A point with a name or a parent group has its group at once (added to
    // the parent); an unnamed point without parent builds it on request.
    NShapePoint(const std::string& name, NSetupGroup* parent);
    // A free-standing copy: no parent, the source's values; it has a group
    // (of the source's name) when the source has one.
    NShapePoint(const NShapePoint& other);
    ~NShapePoint() override;

    // Back to the values and marks of a newly built point (R -1 and not
    // valid; A, X, Y and Z 0; no marks), quietly: outlines reuse their point
    // objects instead of building new ones.
    void ResetToNew();
    // A point that its outline gave up, made new again (ResetToNew) as the
    // point `name` of another parent group, to which its group is added.
    void Adopt(const std::string& name, NSetupGroup* parent);
    void CheckIsJobValid(uint32_t mask) const;
    NShapePoint& operator=(const NShapePoint& other);
    // operator=, telling whether it wrote anything (a value or the corner
    // mark): false when the point already held the other's values.
    bool Assign(const NShapePoint& other);

    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

    void Move(double dx, double dy);
    void Move(double distance, const NAngle& direction);

    void SetCentralCorner(bool corner) { mCentralCorner = corner; }
    bool IsCentralCorner() const { return mCentralCorner; }
    void SetCorner(bool corner) { mCorner = corner; }
    bool IsACorner() const { return mCorner; }

    // 3-D distance of the read values.
    double GetDistance(const NShapePoint& other) const;

    // The point's setup group (R, A, X, Y, Z), built on the first request:
    // a point of an outline has its outline build the groups of all its
    // points, in list order.
    NSetupGroup* GetGroup();
    const NSetupGroup* GetGroup() const;
    bool HasGroup() const { return mParams != nullptr; }
    NSetupGroup* GetParentGroup() const { return mParentGroup; }
    void SetParentGroup(NSetupGroup* parent) { mParentGroup = parent; }

    NShapePointValue R{this, 0};
    NShapePointAngle A{this, 1};
    NShapePointValue X{this, 2};
    NShapePointValue Y{this, 3};
    NShapePointValue Z{this, 4};

private:
    friend class NShape;
    friend class NShapePointValue;
    struct Params;

    // Builds the group `name` with the five parameters holding the values,
    // added to `parent` when given.
    void Build(const std::string& name, NSetupGroup* parent);
    // Takes the values back from the parameters and drops the group (the
    // point then belongs to no group).
    void DropGroup();
    NShapePointValue& Value(int index);
    // A value written with notification changed by more than the notice
    // threshold: the other form follows, the outline is told.
    void ValueChanged(int index);
    // Assign's writes of the source's values onto the built group's
    // parameters or onto the plain values, leaving out those that would
    // change nothing; whether anything was written.
    struct CopiedValues;
    bool CopyOntoParams(const CopiedValues& source);
    bool CopyOntoValues(const CopiedValues& source);

    std::unique_ptr<Params> mParams;
    NShape* mOwner = nullptr;
    NSetupGroup* mParentGroup = nullptr;
    bool mCentralCorner = false;
    bool mCorner = false;
    bool mCoupling = false;
};

// The plain reads and writes are inline: the planner reads outline values
// by the million.
[[gnu::always_inline]] inline double NShapePointValue::GetValue() const
{
    if (mParam) [[unlikely]]
        return mParam->GetValue();
    return mValid ? mValue : kShapePointRanges[mIndex].value;
}

inline double NShapePointValue::GetRawValue() const
{
    if (mParam) [[unlikely]]
        return mParam->GetRawValue();
    return mValue;
}

inline bool NShapePointValue::IsValid() const
{
    // The parameters of a point are plain double and angle parameters,
    // whose validity is the double parameter's: asked without a virtual call.
    if (mParam) [[unlikely]]
        return mParam->NUtils::NDoubleParam::IsValid();
    return mValid;
}

inline double NShapePointValue::GetMin() const
{
    if (mParam) [[unlikely]]
        return mParam->GetMin();
    return kShapePointRanges[mIndex].minimum;
}

inline double NShapePointValue::GetMax() const
{
    if (mParam) [[unlikely]]
        return mParam->GetMax();
    return kShapePointRanges[mIndex].maximum;
}

inline bool NShapePointValue::IsEmpty() const
{
    if (mParam) [[unlikely]]
        return mParam->IsEmpty();
    return mEmpty;
}

inline bool NShapePointValue::HasValueChanged() const
{
    if (mParam) [[unlikely]]
        return mParam->HasValueChanged();
    return mValueChanged;
}

inline bool NShapePointValue::IsLinkEnabled() const
{
    if (mParam) [[unlikely]]
        return mParam->IsLinkEnabled();
    return false;
}

inline void NShapePointValue::SetValue(double value, bool flag, void* updater, bool notify, bool link)
{
    if (mParam) [[unlikely]] {
        mParam->SetValue(value, flag, updater, notify, link);
        return;
    }
    // As a parameter: written, not empty, valid within the range (NaN is
    // not), and changed (with its writer, and told) only beyond 1e-6.
    const double old = mValue;
    const NShapePointRange& range = kShapePointRanges[mIndex];
    mValue = value;
    mEmpty = false;
    mValid = range.minimum <= value && value <= range.maximum;
    mValueChanged = true;
    if (std::fabs(old - value) > 1e-6) {
        mChanged = true;
        mUpdater = updater;
        if (notify) {
            mChanged = false;
            mOwner->ValueChanged(mIndex);
        }
    }
}

// Inlined into the outline's scaling of its radii; the value's state is read
// once each (a built value's parameter is read with acquire loads, after
// each of which the compiler would read again every member read before).
[[gnu::always_inline]] inline bool NShapePointValue::Scale(double ratio)
{
    double before;
    bool valid;
    if (NUtils::NDoubleParam* p = mParam) [[unlikely]] {
        before = p->GetRawValue();
        valid = p->NUtils::NDoubleParam::IsValid();
        const double scaled = (valid ? before : p->GetDefaultValue()) * ratio;
        if (std::memcmp(&before, &scaled, sizeof before) == 0 && valid && !p->IsEmpty() && p->HasValueChanged() &&
            !p->IsLinkEnabled())
            return false;
        p->SetValue(scaled, false, nullptr, true, true);
    } else {
        before = mValue;
        valid = mValid;
        const double scaled = (valid ? before : kShapePointRanges[mIndex].value) * ratio;
        if (std::memcmp(&before, &scaled, sizeof before) == 0 && valid && !mEmpty && mValueChanged)
            return false;
        SetValue(scaled);
    }
    // Read again through the value: an observer told of the write may have
    // built or dropped the point's group. Compared as stored bits: a NaN
    // value written again is no change.
    const double after = GetRawValue();
    return std::memcmp(&before, &after, sizeof before) != 0 || valid != IsValid();
}

} // namespace NJob
