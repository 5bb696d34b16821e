/*
 * Implements what the kinds of parameter share: the stored header, the empty and valid flags, the
 * link between two parameters and the strict reading of numbers from text. A link is a pointer to
 * the partner plus an entry in the partner's mLinkedBy; SetPartner keeps the two in step, so that
 * the destructor can cut off whoever still points here. Values cross a link through
 * UpdateLinkedValue, which calls the partner's UpdateFromLink. Code that reports a change calls
 * SetChanged first, since NotifyObservers does nothing while that flag is clear.
 */
#include "nutils/param/NParam.h"

#include "nutils/thread/NLog.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <limits>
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
    // Takes this parameter out of its partner's mLinkedBy; left there, the partner's own
    // destructor would later write through a dead pointer.
    SetPartner(nullptr);
}

// Sets one direction of a link; LinkWith calls it for both. When two parameters link in turn with
// the same third, both still point at it, so mLinkedBy is a list.
void NParam::SetPartner(NParam* partner)
{
    // The old entry goes before the pointer is overwritten; setting the same partner again thus
    // leaves one entry, not two.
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

// Must read in the order WriteObject writes. The type code is replaced too, the flags are taken as
// stored without the rule of SetEmpty, and no observer is notified.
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
    // One way: SetEmpty(false) leaves mValid as it is.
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
    // ClearThisValue, not Clear: with two partners pointing at each other, Clear would call itself
    // back and forth without end.
    if (mLinkEnabled && mLinkPartner)
        mLinkPartner->ClearThisValue();
}

void NParam::LinkWith(NParam* partner, bool enable)
{
    SetPartner(partner);
    if (partner && partner != this)
        partner->SetPartner(this);
    // With enable set, this side's value wins: it is handed to the partner unless it is empty.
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
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string out;
    // n leaves out the closing NUL: 127 characters still fit, 128 need the second pass. An empty
    // result or a format error gives an empty string.
    if (n > 0 && static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else if (n > 0) {
        out.resize(static_cast<size_t>(n));
        std::vsnprintf(out.data(), out.size() + 1, format, again);
    }
    va_end(again);
    return out;
}

std::optional<int> NParam::ReadInt(const std::string& text)
{
    const char* begin = text.c_str();
    while (std::isspace(static_cast<unsigned char>(*begin)))
        ++begin;
    // Digits must follow the optional sign at once (strtoll would skip blanks there).
    const char* digits = (*begin == '+' || *begin == '-') ? begin + 1 : begin;
    if (!std::isdigit(static_cast<unsigned char>(*digits)))
        return std::nullopt;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(begin, &end, 10);
    if (errno == ERANGE || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    while (std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    if (*end != '\0' || end - text.c_str() != static_cast<std::ptrdiff_t>(text.size()))
        return std::nullopt; // trailing text, or a NUL inside the text
    return static_cast<int>(value);
}

// Checks the spelling by hand first, because strtod alone would also take hexadecimal, "inf" and
// "nan". ".5" and "5." pass; "." has no digit and "1e" no exponent, so both give none.
std::optional<double> NParam::ReadReal(const std::string& text)
{
    if (text.find('\0') != std::string::npos)
        return std::nullopt;
    const char* begin = text.c_str();
    while (std::isspace(static_cast<unsigned char>(*begin)))
        ++begin;
    const char* at = begin;
    if (*at == '+' || *at == '-')
        ++at;
    bool digits = false;
    while (std::isdigit(static_cast<unsigned char>(*at))) {
        ++at;
        digits = true;
    }
    if (*at == '.') {
        ++at;
        while (std::isdigit(static_cast<unsigned char>(*at))) {
            ++at;
            digits = true;
        }
    }
    if (!digits)
        return std::nullopt;
    if (*at == 'e' || *at == 'E') {
        ++at;
        if (*at == '+' || *at == '-')
            ++at;
        if (!std::isdigit(static_cast<unsigned char>(*at)))
            return std::nullopt;
        while (std::isdigit(static_cast<unsigned char>(*at)))
            ++at;
    }
    const char* number = at;
    while (std::isspace(static_cast<unsigned char>(*at)))
        ++at;
    if (*at != '\0')
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    // strtod must stop where the check did: in a locale with a decimal comma it reads "1.5" only
    // up to the point, and the text is refused instead of becoming 1. The finite test turns away
    // "1e999".
    if (end != number || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void NParam::LogRefusedText(const char* what, const std::string& text) const
{
    static NLogSource source{"NParam"};
    // The text may come from outside: only its start, without control characters.
    std::string shown = text.substr(0, 32);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    NLog::Log(&source, NLog::LOG_PARAMS, NLog::LEVEL_WRN, "%s of %s not changed: \"%s\" is no whole number within int",
              what, mName.c_str(), shown.c_str());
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
