#include "nutils/param/NStringParam.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <mutex>

namespace NUtils {

namespace {

// The texts of the text parameters are read and replaced under one of these
// locks, picked by the parameter's address. None is held while observers
// run, and never two at once.
std::mutex& TextLock(const void* param)
{
    static std::array<std::mutex, 64> locks;
    return locks[(reinterpret_cast<std::uintptr_t>(param) >> 4) % locks.size()];
}

} // namespace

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
    SetValue(other.GetValue());
    mValid = other.IsValid();
    mEmpty = other.mEmpty.load();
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

std::string NStringParam::GetValue() const
{
    std::lock_guard<std::mutex> lock(TextLock(this));
    return mValue;
}

bool NStringParam::operator==(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(TextLock(this));
    return mValue == text;
}

bool NStringParam::IsValid() const
{
    std::lock_guard<std::mutex> lock(TextLock(this));
    return mValid && !mValue.empty();
}

void NStringParam::SetValue(const std::string& value)
{
    {
        std::lock_guard<std::mutex> lock(TextLock(this));
        mValue = value;
    }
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
    SetValue(partner->GetValue());
    mLinkEnabled = true;
}

void NStringParam::AutoEnableLink()
{
    if (auto* partner = dynamic_cast<NStringParam*>(mLinkPartner))
        EnableLink(GetValue() == partner->GetValue(), true);
}

void NStringParam::ToUpper()
{
    {
        std::lock_guard<std::mutex> lock(TextLock(this));
        for (char& c : mValue)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (!mEmpty) {
        SetChanged(true, nullptr);
        NotifyObservers();
    }
}

void NStringParam::ToLower()
{
    {
        std::lock_guard<std::mutex> lock(TextLock(this));
        for (char& c : mValue)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (!mEmpty) {
        SetChanged(true, nullptr);
        NotifyObservers();
    }
}

void NStringParam::WriteObject(std::shared_ptr<NOutputStream> out)
{
    NParam::WriteObject(out);
    out->WriteBinaryInt(mSizeHint);
    out->WriteBinaryString(GetValue());
    out->WriteBinaryString(mDefault);
}

void NStringParam::ReadObject(std::shared_ptr<NInputStream> in)
{
    NParam::ReadObject(in);
    mSizeHint = in->ReadBinaryInt();
    std::string value = in->ReadBinaryString();
    {
        std::lock_guard<std::mutex> lock(TextLock(this));
        mValue = std::move(value);
    }
    mDefault = in->ReadBinaryString();
}

} // namespace NUtils
