/*
 * Holds an integer with limits, a default and flags that say whether it can be used. A number
 * outside the limits is stored and marked not valid instead of being refused, and GetValue then
 * answers with the default. Setting by number, text, range or reset goes through SetValue to
 * SetThisValue and then updates the linked partner. Text for the value or the default passes
 * ReadValue, which does not look at the limits.
 */
#include "nutils/param/NIntParam.h"

#include <algorithm>
#include <cmath>

namespace NUtils {

NIntParam::NIntParam(bool valueRequired) : NParam(INT_PARAM, valueRequired), mValue(INT_MIN), mDefault(INT_MIN)
{
    mEmpty = true;
    mValid = false;
}

NIntParam::NIntParam(int value, bool valueRequired) : NParam(INT_PARAM, valueRequired), mValue(value), mDefault(value)
{
    mEmpty = false;
    mValid = true;
}

NIntParam::NIntParam(const NIntParam& other) : NIntParam(true) { *this = other; }

NIntParam& NIntParam::operator=(const NIntParam& other)
{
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

NIntParam& NIntParam::operator=(int value)
{
    SetValue(value, false, nullptr, true);
    return *this;
}

std::optional<int> NIntParam::ReadValue(const std::string& text) const
{
    if (const std::optional<int> whole = ReadInt(text))
        return whole;
    if (!mTakesDecimals)
        return std::nullopt;
    const std::optional<double> real = ReadReal(text); // finite only
    if (!real)
        return std::nullopt;
    const double rounded = std::round(*real); // halves away from zero
    // Checked before the cast, since converting a double outside int is undefined. The rounded
    // number counts: 2147483647.4 is taken as 2147483647, while 2147483647.5 rounds to 2147483648
    // and is refused.
    if (!(rounded >= static_cast<double>(INT_MIN) && rounded <= static_cast<double>(INT_MAX)))
        return std::nullopt;
    return static_cast<int>(rounded);
}

void NIntParam::SetValueAsString(const std::string& text, bool, void*, bool)
{
    if (const std::optional<int> value = ReadValue(text))
        SetValue(*value, false, nullptr, true);
    else
        LogRefusedText("Value", text);
}

void NIntParam::SetDefaultValueAsString(const std::string& text)
{
    // Stored without a range check or notification, though it changes what GetValue returns while
    // the parameter is not valid.
    if (const std::optional<int> value = ReadValue(text))
        mDefault = *value;
    else
        LogRefusedText("Default", text);
}

void NIntParam::ResetToDefault() { SetValue(mDefault, false, nullptr, true); }

std::string NIntParam::GetDefaultToString() const { return Format("%d", mDefault); }

std::string NIntParam::ToString() const { return mValid ? Format("%d", mValue.load()) : "?"; }

void NIntParam::SetThisValue(int value, bool, void* updater, bool notify)
{
    int old = mValue;
    mValue = value;
    mEmpty = false;
    mValid = mMin <= value && value <= mMax;
    mValueChanged = true;
    // Storing the same number again renews the flags above but tells nobody. With notify false the
    // changed flag stays up, so the next NotifyObservers call reports the change.
    if (old != value) {
        SetChanged(true, updater);
        if (notify)
            NotifyObservers(this, nullptr);
    }
}

void NIntParam::SetValue(int value, bool flag, void* updater, bool notify)
{
    SetThisValue(value, flag, updater, notify);
    UpdateLinkedValue();
}

void NIntParam::Init(int value, int minimum, int maximum, const std::string& name)
{
    mName = name;
    SetRange(minimum, maximum);
    // After SetRange, so that the new limits judge the value. Init(20, 0, 10, name) keeps 20 as
    // not valid: GetValue gives the default, also 20, and GetClampedValue gives 10.
    SetValue(value, true, nullptr, true);
    SetDefaultValue(value);
}

// Works on the stored number even when it is not valid. With limits 10 and 0 the result is 0 for
// every value, as the upper limit is applied last.
int NIntParam::GetClampedValue() const
{
    // Written out so that a reversed range does not trip std::clamp.
    return std::min(std::max(mValue.load(), mMin), mMax);
}

void NIntParam::SetRange(int minimum, int maximum)
{
    mMin = minimum;
    mMax = maximum;
    // Stores the same number again to work out mValid. This also clears mEmpty: a parameter
    // without a value now holds INT_MIN, not valid unless minimum is INT_MIN.
    SetValue(mValue, true, nullptr, true);
}

void NIntParam::StaticSetMinValue(NParam* param, const std::string& text)
{
    auto* p = dynamic_cast<NIntParam*>(param);
    if (p == nullptr)
        return;
    if (const std::optional<int> value = ReadInt(text))
        p->SetMinValue(*value);
    else
        p->LogRefusedText("Lower limit", text);
}

void NIntParam::StaticSetMaxValue(NParam* param, const std::string& text)
{
    auto* p = dynamic_cast<NIntParam*>(param);
    if (p == nullptr)
        return;
    if (const std::optional<int> value = ReadInt(text))
        p->SetMaxValue(*value);
    else
        p->LogRefusedText("Upper limit", text);
}

std::string NIntParam::ToChar() const { return mValid ? std::string(1, static_cast<char>(mValue)) : "?"; }

void NIntParam::UpdateFromLink()
{
    auto* partner = dynamic_cast<NIntParam*>(mLinkPartner);
    if (!mLinkEnabled || !partner)
        return;
    // SetThisValue leaves out UpdateLinkedValue, so following the partner starts no link update
    // from here. This parameter's own limits judge the number.
    SetThisValue(partner->mValue, false, nullptr, true);
    mDefault = partner->mDefault;
}

void NIntParam::AutoEnableLink()
{
    if (auto* partner = dynamic_cast<NIntParam*>(mLinkPartner))
        EnableLink(GetValue() == partner->GetValue(), true);
}

void NIntParam::WriteObject(std::shared_ptr<NOutputStream> out)
{
    NParam::WriteObject(out);
    out->WriteBinaryInt(mMin);
    out->WriteBinaryInt(mMax);
    out->WriteBinaryInt(mValue);
    out->WriteBinaryInt(mDefault);
}

void NIntParam::ReadObject(std::shared_ptr<NInputStream> in)
{
    // The order must match WriteObject: base part, lower limit, upper limit, value, default.
    NParam::ReadObject(in);
    mMin = in->ReadBinaryInt();
    mMax = in->ReadBinaryInt();
    mValue = in->ReadBinaryInt();
    mDefault = in->ReadBinaryInt();
}

} // namespace NUtils
