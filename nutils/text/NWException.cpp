#include "nutils/text/NWException.h"

#include <cstdio>

namespace NUtils {

namespace {
const NWClassID& ExceptionClass()
{
    static const NWClassID id("NUtils", "NWException");
    return id;
}
} // namespace

void NWException_Language::DefineText()
{
    SetText("UNKNOWN_ERROR", "Unknown error.");
    SetText("NON_TRANSLATED_ERROR", "%MSG%");
    SetText("SYSTEM_ERROR", "System error: %MSG%");
}

NWException::NWException() : mID(NWStringID(ExceptionClass(), "UNKNOWN_ERROR"))
{
    NWException_Language table;
}

NWException::NWException(const std::string& message)
    : mID(NWStringID(ExceptionClass(), "NON_TRANSLATED_ERROR"), NWStringVar("MSG", message))
{
    NWException_Language table;
}

NWException::NWException(const std::exception& error)
    : mID(NWStringID(ExceptionClass(), "SYSTEM_ERROR"), NWStringVar("MSG", std::string(error.what())))
{
    NWException_Language table;
}

NWException::NWException(const NWStringID& id) : mID(id) {}

NWException::NWException(const NWStringID& id, const NWStringVar& vars) : mID(id, vars) {}

NWException::NWException(const NWStringIdVar& id) : mID(id) {}

NWException::NWException(const NWLanguage* accessor, const char* key)
    : mID(NWStringID(accessor->GetLanguageClassID(), key))
{
}

NWException::NWException(const NWLanguage* accessor, const char* key, const NWStringVar& vars)
    : mID(NWStringID(accessor->GetLanguageClassID(), key), vars)
{
}

NWException::NWException(const NWException& child, const NWStringIdVar& id) : mChildren{child}, mID(id) {}

NWString NWException::GetText() const { return NWTranslator::GetText(mID, NWTranslator::ENGLISH); }

std::string NWException::ToString() const
{
    std::string out = mID.GetID().ToString() + " : " + GetText().GetUTF8();
    for (const auto& child : mChildren)
        out += "\n>>>" + child.ToString();
    return out;
}

void NWException::DebugPrintException() const
{
    std::printf("Exception ID = %s TEXT = %s\n", mID.GetID().ToString().c_str(), GetText().GetUTF8());
}

void NWException::DebugPrint() const
{
    DebugPrintException();
    for (const auto& child : mChildren) {
        std::printf(">>>");
        child.DebugPrintException();
    }
}

std::string NWException::GetStringTranslatedForUI(bool innermostFirst) const
{
    return GetStringTranslatedForUI(this, 0, innermostFirst);
}

std::string NWException::GetStringTranslatedForUI(const NWException* error, uint16_t depth, bool innermostFirst)
{
    if (!error || depth >= 10)
        return {};
    std::string out;
    if (!innermostFirst)
        out += NWTranslator::GetTranslatedText(error->mID).GetUTF8();
    for (const auto& child : error->mChildren)
        out += "\n" + GetStringTranslatedForUI(&child, static_cast<uint16_t>(depth + 1), innermostFirst);
    if (innermostFirst) {
        out += NWTranslator::GetTranslatedText(error->mID).GetUTF8();
        out += "\n";
    }
    return out;
}

bool NWException::IsExceptionNestedInCurrentException(const NWStringIdVar& id) const
{
    if (mID.GetID().GetKey() == id.GetID().GetKey())
        return true;
    for (const auto& child : mChildren)
        if (child.IsExceptionNestedInCurrentException(id))
            return true;
    return false;
}

} // namespace NUtils
