/*
 * Stores a real value with range and default, and works out on each set whether the value is
 * valid. An out-of-range value is kept, not rejected: GetValue then answers with the default,
 * while the raw value stays readable. SetValue is the usual way in; it stores and notifies through
 * SetThisValue, then updates the link partner. The angle parameter builds on the same path.
 */
#include "nutils/param/NDoubleParam.h"

#include <cmath>

namespace NUtils {

NDoubleParam::NDoubleParam(bool valueRequired) : NDoubleParam(DOUBLE_PARAM, valueRequired) {}

// Lets a derived class pass its own type number, as NAngleParam does.
NDoubleParam::NDoubleParam(int type, bool valueRequired)
    : NParam(type, valueRequired), mValue(-2147483648.0), mDefault(-2147483648.0)
{
    mEmpty = true;
    mValid = false;
}

NDoubleParam::NDoubleParam(const NDoubleParam& other) : NDoubleParam(DOUBLE_PARAM, true) { *this = other; }

NDoubleParam& NDoubleParam::operator=(const NDoubleParam& other)
{
    // All fields are copied before the notification, so observers see value, range and flags that
    // belong together.
    mValue = other.mValue.load();
    mMin = other.mMin;
    mMax = other.mMax;
    mEmpty = other.mEmpty.load();
    mValid = other.mValid.load();
    mDefault = other.mDefault;
    mValueChanged = true;
    SetChanged(true, nullptr);
    NotifyObservers();
    UpdateLinkedValue();
    return *this;
}

NDoubleParam& NDoubleParam::operator=(double value)
{
    SetValue(value, false, nullptr, true, true);
    return *this;
}

void NDoubleParam::SetValueAsString(const std::string& text, bool, void*, bool)
{
    SetValue(ReadDouble(text), false, nullptr, true, true);
}

void NDoubleParam::ResetToDefault() { SetThisValue(mDefault, false, nullptr, true); }

std::string NDoubleParam::GetDefaultToString() const { return Format("%f", mDefault); }

std::string NDoubleParam::ToString() const { return Format("%f", mValue.load()); }

void NDoubleParam::SetThisValue(double value, bool, void* updater, bool notify)
{
    double old = mValue;
    mValue = value;
    mEmpty = false;
    mValid = mMin <= value && value <= mMax; // NaN is not valid
    mValueChanged = true;
    // Going from 5.0 to 5.0000005 stores the new value without notifying; SetValue still updates
    // the link afterwards.
    if (std::fabs(old - value) > 1e-6) {
        SetChanged(true, updater);
        if (notify)
            NotifyObservers(this, nullptr);
    }
}

void NDoubleParam::SetValue(double value, bool flag, void* updater, bool notify, bool link)
{
    SetThisValue(value, flag, updater, notify);
    if (link)
        UpdateLinkedValue();
}

void NDoubleParam::Init(double value, double minimum, double maximum, const std::string& name)
{
    mName = name;
    // The range must come before the value, because validity is worked out when the value is set.
    SetRange(minimum, maximum);
    SetValue(value, true, nullptr, true, true);
    SetDefaultValue(value);
}

double NDoubleParam::GetClampedValue() const
{
    // std::fmax and std::fmin ignore a NaN operand, so without this test NaN would come back as
    // the minimum.
    if (std::isnan(mValue))
        return mValue;
    // With range 0 to 10, a stored 12 gives 10 here, whereas GetValue gives the default.
    return std::fmin(std::fmax(mValue, mMin), mMax);
}

void NDoubleParam::SetValueIfEmpty(double value)
{
    if (mEmpty)
        SetValue(value, false, nullptr, true, true);
}

void NDoubleParam::SetRange(double minimum, double maximum)
{
    mMin = minimum;
    mMax = maximum;
    // Setting the current value again works out its validity for the new range: 12 is invalid in 0
    // to 10 and becomes valid in 0 to 20. SetMinValue and SetMaxValue do not do this.
    SetValue(mValue, true, nullptr, true, true);
}

void NDoubleParam::StaticSetMinValue(NParam* param, const std::string& text)
{
    // A null pointer or a parameter of another type is ignored.
    if (auto* p = dynamic_cast<NDoubleParam*>(param))
        p->SetMinValue(ReadDouble(text));
}

void NDoubleParam::StaticSetMaxValue(NParam* param, const std::string& text)
{
    if (auto* p = dynamic_cast<NDoubleParam*>(param))
        p->SetMaxValue(ReadDouble(text));
}

void NDoubleParam::UpdateFromLink()
{
    auto* partner = dynamic_cast<NDoubleParam*>(mLinkPartner);
    if (!mLinkEnabled || !partner)
        return;
    // The raw value is taken and checked against this parameter's own range, so it can be valid on
    // one side only.
    SetThisValue(partner->mValue, false, nullptr, true);
    mDefault = partner->mDefault;
}

void NDoubleParam::AutoEnableLink()
{
    if (auto* partner = dynamic_cast<NDoubleParam*>(mLinkPartner))
        EnableLink(GetValue() == partner->GetValue(), true);
}

void NDoubleParam::WriteObject(std::shared_ptr<NOutputStream> out)
{
    NParam::WriteObject(out);
    // Range, value and default follow the base fields in the order that ReadObject expects.
    out->WriteBinaryDouble(mMin);
    out->WriteBinaryDouble(mMax);
    out->WriteBinaryDouble(mValue);
    out->WriteBinaryDouble(mDefault);
}

void NDoubleParam::ReadObject(std::shared_ptr<NInputStream> in)
{
    NParam::ReadObject(in);
    mMin = in->ReadBinaryDouble();
    mMax = in->ReadBinaryDouble();
    mValue = in->ReadBinaryDouble();
    mDefault = in->ReadBinaryDouble();
}

} // namespace NUtils
