#include "nutils/param/NParam.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace NUtils {

NParam::NParam(int type, bool valueRequired) : mName("(none)"), mType(type), mValueRequired(valueRequired) {}

NParam::NParam(int type, const std::string& name, bool valueRequired)
    : mName(name), mType(type), mValueRequired(valueRequired)
{
}

NParam::~NParam()
{
    // A partner that outlives this parameter must not reach it any more.
    for (NParam* other : mLinkedBy) {
        other->mLinkPartner = nullptr;
        other->mLinkEnabled = false;
    }
    SetPartner(nullptr);
}

void NParam::SetPartner(NParam* partner)
{
    if (mLinkPartner) {
        auto& list = mLinkPartner->mLinkedBy;
        auto it = std::find(list.begin(), list.end(), this);
        if (it != list.end())
            list.erase(it);
    }
    mLinkPartner = partner;
    if (partner)
        partner->mLinkedBy.push_back(this);
}

void NParam::WriteObject(std::shared_ptr<NOutputStream> out)
{
    out->WriteBinaryInt(mType);
    out->WriteBinaryBool(mValid);
    out->WriteBinaryBool(mEmpty);
    out->WriteBinaryBool(mValueRequired);
    out->WriteBinaryString(mName);
}

void NParam::ReadObject(std::shared_ptr<NInputStream> in)
{
    mType = in->ReadBinaryInt();
    mValid = in->ReadBinaryBool();
    mEmpty = in->ReadBinaryBool();
    mValueRequired = in->ReadBinaryBool();
    mName = in->ReadBinaryString();
}

void NParam::SetEmpty(bool empty)
{
    mEmpty = empty;
    if (mValueRequired && empty)
        mValid = false;
}

void NParam::ClearThisValue()
{
    mEmpty = true;
    mValid = !mValueRequired;
    SetChanged(true, nullptr);
    NotifyObservers();
}

void NParam::Clear()
{
    ClearThisValue();
    if (mLinkEnabled && mLinkPartner)
        mLinkPartner->ClearThisValue();
}

void NParam::LinkWith(NParam* partner, bool enable)
{
    SetPartner(partner);
    if (partner && partner != this)
        partner->SetPartner(this);
    EnableLink(enable, true);
}

void NParam::EnableLink(bool enable, bool update)
{
    if (!mLinkPartner) {
        mLinkEnabled = false;
        return;
    }
    mLinkEnabled = enable;
    mLinkPartner->mLinkEnabled = enable;
    if (!mEmpty && enable && update) {
        UpdateLinkedValue();
        mLinkPartner->SetChanged(true, nullptr);
        mLinkPartner->NotifyObservers();
    }
}

void NParam::UpdateLinkedValue() const
{
    if (mLinkEnabled && mLinkPartner)
        mLinkPartner->UpdateFromLink();
}

std::string NParam::Format(const char* format, ...)
{
    // Most texts (a number) fit a small buffer and are written once; a
    // longer one is written again into a string of its length.
    char small[128];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string out;
    if (n > 0 && static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else if (n > 0) {
        out.resize(static_cast<size_t>(n));
        std::vsnprintf(out.data(), out.size() + 1, format, again);
    }
    va_end(again);
    return out;
}

int NParam::ReadInt(const std::string& text)
{
    // As atoi does on this platform, without its undefined overflow.
    return static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(std::strtol(text.c_str(), nullptr, 10))));
}

double NParam::ReadDouble(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

void NParam::StaticSetValueAsString(NParam* param, const std::string& text)
{
    param->SetValueAsString(text, false, nullptr, true);
}

void NParam::StaticSetDefaultValueAsString(NParam* param, const std::string& text)
{
    param->SetDefaultValueAsString(text);
}

} // namespace NUtils
