#include "nutils/param/NStringParam.h"

#include <cctype>

namespace NUtils {

NStringParam::NStringParam() : NParam(STRING_PARAM, true), mSizeHint(32)
{
    mEmpty = true;
    mValid = true;
}

NStringParam::NStringParam(const std::string& value)
    : NParam(STRING_PARAM, true), mSizeHint(static_cast<int32_t>(value.size())), mValue(value), mDefault(value)
{
    mEmpty = false;
    mValid = true;
}

NStringParam::NStringParam(const NStringParam& other) : NStringParam() { *this = other; }

NStringParam& NStringParam::operator=(const NStringParam& other)
{
    SetValue(other.mValue);
    mValid = other.IsValid();
    mEmpty = other.mEmpty;
    mDefault = other.mDefault;
    return *this;
}

NStringParam& NStringParam::operator=(const std::string& value)
{
    SetValueAsString(value, false, nullptr, true);
    return *this;
}

NStringParam& NStringParam::operator=(const char* value)
{
    SetValue(std::string(value ? value : ""));
    return *this;
}

void NStringParam::SetValueAsString(const std::string& text, bool, void*, bool) { SetValue(text); }

void NStringParam::SetValue(const std::string& value)
{
    mValue = value;
    mEmpty = false;
    mValid = true;
    SetChanged(true, nullptr);
    mValueChanged = true;
    NotifyObservers(this, nullptr);
    UpdateLinkedValue();
}

void NStringParam::SetValue(double value, unsigned decimals)
{
    SetValue(Format("%.*f", static_cast<int>(decimals), value));
}

void NStringParam::Init(const std::string& value, const std::string& name)
{
    SetValue(value);
    SetDefaultValue(value);
    mName = name;
}

void NStringParam::UpdateFromLink()
{
    auto* partner = dynamic_cast<NStringParam*>(mLinkPartner);
    if (!mLinkEnabled || !partner)
        return;
    mLinkEnabled = false;
    SetValue(partner->mValue);
    mLinkEnabled = true;
}

void NStringParam::AutoEnableLink()
{
    if (auto* partner = dynamic_cast<NStringParam*>(mLinkPartner))
        EnableLink(mValue == partner->mValue, true);
}

void NStringParam::ToUpper()
{
    for (char& c : mValue)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!mEmpty) {
        SetChanged(true, nullptr);
        NotifyObservers();
    }
}

void NStringParam::ToLower()
{
    for (char& c : mValue)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!mEmpty) {
        SetChanged(true, nullptr);
        NotifyObservers();
    }
}

void NStringParam::WriteObject(std::shared_ptr<NOutputStream> out)
{
    NParam::WriteObject(out);
    out->WriteBinaryInt(mSizeHint);
    out->WriteBinaryString(mValue);
    out->WriteBinaryString(mDefault);
}

void NStringParam::ReadObject(std::shared_ptr<NInputStream> in)
{
    NParam::ReadObject(in);
    mSizeHint = in->ReadBinaryInt();
    mValue = in->ReadBinaryString();
    mDefault = in->ReadBinaryString();
}

} // namespace NUtils
