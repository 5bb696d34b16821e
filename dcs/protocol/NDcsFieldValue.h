#pragma once
// One field value of a DCS record: its text, stored without surrounding blanks.

#include "dcs/protocol/NDcsElement.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>

#include "nutils/text/NWLanguage.h"

class NDcsFieldValue : public NDcsElement {
public:
    // Declared type of a typed record's values.
    enum NDcsFieldType {
        FIELD_NONE = 0,
        FIELD_TEXT = 1,
        FIELD_INTEGER = 2,
        FIELD_INTEGER_OTHER = 3,
        FIELD_DECIMAL = 4,
        FIELD_DECIMAL_OTHER = 5,
    };

    // Which value of a typed record an operation addresses.
    enum EYE {
        RIGHT_EYE = 0,
        LEFT_EYE = 1,
        BOTH_EYES = 2,
    };

    static const std::string mUnknownData; // "?"

    NDcsFieldValue() = default;
    explicit NDcsFieldValue(const std::string& text);
    // The same value from a view of the text, without a copy of it first.
    static NDcsFieldValue FromView(std::string_view text);

    void Set(const std::string& text);
    void Set(const char* text) { Set(std::string(text)); }
    void Set(int value);
    void Set(char value);
    void Set(float value); // fixed notation with two decimals
    void SetEmpty() { mData.clear(); }
    void SetUnknown() { mData = mUnknownData; }

    const std::string& Get() const { return mData; }
    unsigned int GetLength() const { return static_cast<unsigned int>(mData.size()); }

    bool IsEmpty() const { return mData.empty(); }
    bool IsUnknown() const { return mData == mUnknownData; }
    // Not empty, an optional leading sign, digits otherwise (a lone sign counts).
    static bool IsInteger(const std::string& text);
    bool IsInt() const { return IsInteger(mData); }
    bool IsString() const { return !IsEmpty() && !IsUnknown() && !IsInt(); }
    bool IsChar() const { return mData.size() == 1 && IsString(); }

    // The integer when IsInt (a lone sign reads 0), else 0. An integer beyond
    // the range of int raises NUtils::NWException "ERR_NUMBER_OUT_OF_RANGE".
    int GetInt() const;
    // '?' when unknown, the character when IsChar, else 0.
    char GetChar() const;
    // 0.0 when empty; otherwise the leading number of the text (0.0 when there
    // is none). A magnitude beyond the range of double raises
    // NUtils::NWException "ERR_NUMBER_OUT_OF_RANGE".
    double GetFloat() const;

private:
    std::string mData;
};

// Texts of the field value (module "NDcs", class "NDcsFieldValue").
class NDcsFieldValue_Language : public NUtils::NWLanguageDefinition {
public:
    NDcsFieldValue_Language();
    void DefineText() override;
};

// A value as DCS text through a string stream with default settings
// (a char gives the character itself).
template <typename T>
std::string DCS2STR(const T& value)
{
    std::ostringstream stream;
    stream << value;
    return stream.str();
}

// The same text for a number with a fraction, without building a stream (a
// default stream writes it as printf's "%.6g").
inline std::string DCS2STR(double value)
{
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%.6g", value);
    return std::string(text, length > 0 ? static_cast<std::size_t>(std::min<int>(length, sizeof text - 1)) : 0);
}

inline std::string DCS2STR(float value)
{
    return DCS2STR(static_cast<double>(value));
}
