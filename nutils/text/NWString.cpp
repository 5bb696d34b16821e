#include "nutils/text/NWString.h"

#include <cstdio>

namespace NUtils {

void ChangeNewLineToSpace(std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out.push_back(' ');
            ++i;
        } else if (c == '\n') {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    text.swap(out);
}

void TrimLeadingSpaces(std::string& text)
{
    size_t n = 0;
    while (n < text.size() && text[n] == ' ')
        ++n;
    text.erase(0, n);
}

void TrimTrailingSpaces(std::string& text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
}

void NormaliseText(std::string& text)
{
    ChangeNewLineToSpace(text);
    TrimTrailingSpaces(text);
    TrimLeadingSpaces(text);
}

// --- NWClassID

NWClassID::NWClassID(std::string project, std::string className)
    : mProjectName(std::move(project)), mClassName(std::move(className))
{
}

NWClassID::NWClassID(const NWClassID* other)
{
    if (other)
        *this = *other;
}

bool NWClassID::operator==(const NWClassID& other) const
{
    return mProjectName == other.mProjectName && mClassName == other.mClassName;
}

// --- NWStringID

NWStringID::NWStringID(const std::string& project, const std::string& className, const std::string& key)
    : mClassID(project, className), mKey(key)
{
    NormaliseText(mKey);
}

NWStringID::NWStringID(const NWClassID* classId, const char* key) : mClassID(classId), mKey(key ? key : "")
{
    NormaliseText(mKey);
}

NWStringID::NWStringID(const NWClassID& classId, const char* key) : mClassID(classId), mKey(key ? key : "")
{
    NormaliseText(mKey);
}

NWStringID::NWStringID(const NWStringID& other) : mClassID(other.mClassID), mKey(other.mKey)
{
    NormaliseText(mKey);
}

std::string NWStringID::ToString() const
{
    return mClassID.GetProjectName() + "_" + mClassID.GetClassName() + "_" + mKey;
}

// --- NWStringVar

NWStringVar::NWStringVar(const std::string& name, const std::string& value) { Set(name, value); }
NWStringVar::NWStringVar(const std::string& name, const char* value) { Set(name, value); }
NWStringVar::NWStringVar(const std::string& name, double value) { Set(name, value); }
NWStringVar::NWStringVar(const std::string& name, int value) { Set(name, value); }

void NWStringVar::Set(const std::string& name, const std::string& value) { mStrings[name] = value; }
void NWStringVar::Set(const std::string& name, double value) { mDoubles[name] = value; }
void NWStringVar::Set(const std::string& name, int value) { mInts[name] = value; }

std::string NWStringVar::ReplaceVariables(const std::string& text) const
{
    std::string out = text;
    ReplaceStringVariables(out);
    ReplaceDoubleVariables(out);
    ReplaceIntVariables(out);
    return out;
}

void NWStringVar::ReplaceStringVariables(std::string& text) const
{
    for (const auto& [name, value] : mStrings)
        ReplaceStringInPlace(text, GetVarName(name), value);
}

void NWStringVar::ReplaceDoubleVariables(std::string& text) const
{
    for (const auto& [name, value] : mDoubles)
        ReplaceStringInPlace(text, GetVarName(name), GetNDecimalString(value));
}

void NWStringVar::ReplaceIntVariables(std::string& text) const
{
    for (const auto& [name, value] : mInts)
        ReplaceStringInPlace(text, GetVarName(name), std::to_string(value));
}

void NWStringVar::ReplaceStringInPlace(std::string& text, const std::string& search, const std::string& replacement)
{
    if (search.empty())
        return;
    size_t pos = 0;
    while ((pos = text.find(search, pos)) != std::string::npos) {
        text.replace(pos, search.size(), replacement);
        pos += replacement.size();
    }
}

std::string NWStringVar::GetNDecimalString(double value)
{
    // The largest double needs 309 digits before the point.
    char buf[400];
    int n = std::snprintf(buf, sizeof buf, "%0.4f", value);
    return n < 0 ? std::string() : std::string(buf);
}

std::string NWStringVar::GetVariableAsString(const std::string& marker) const
{
    for (const auto& [name, value] : mStrings)
        if (GetVarName(name) == marker)
            return value;
    for (const auto& [name, value] : mDoubles)
        if (GetVarName(name) == marker)
            return GetNDecimalString(value);
    for (const auto& [name, value] : mInts)
        if (GetVarName(name) == marker)
            return GetNDecimalString(value);
    return {};
}

// --- NWStringIdVar

NWStringIdVar::NWStringIdVar(const NWClassID* classId, const char* key, const std::string& name, const std::string& value)
    : mID(classId, key), mVars(name, value)
{
}

NWStringIdVar::NWStringIdVar(const NWClassID* classId, const char* key, const std::string& name, const char* value)
    : mID(classId, key), mVars(name, value)
{
}

NWStringIdVar::NWStringIdVar(const NWClassID* classId, const char* key, const std::string& name, double value)
    : mID(classId, key), mVars(name, value)
{
}

NWStringIdVar::NWStringIdVar(const NWClassID* classId, const char* key, const std::string& name, int value)
    : mID(classId, key), mVars(name, value)
{
}

NWString NWStringIdVar::ReplaceVariables(const NWString& text) const
{
    NWString out;
    out.SetText(mVars.ReplaceVariables(text.GetUTF8()));
    return out;
}

// --- NWString

void NWString::SetText(const std::string& text)
{
    mText = text;
    NormaliseText(mText);
    mOwn = true;
}

bool NWString::HasTranslatedText() const
{
    return std::string(GetUTF8()).find("MSG_ID#") == std::string::npos;
}

void NWString::DebugPrint() const
{
    const char* text = GetUTF8();
    std::printf("%s\n", text);
    for (int i = 0; text[i] != '\0'; ++i)
        std::printf("%d = %d\n", i, static_cast<int>(static_cast<unsigned char>(text[i])));
}

} // namespace NUtils
