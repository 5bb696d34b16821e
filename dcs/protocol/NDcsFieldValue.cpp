/*
 * Converts the text of one DCS field to and from typed values. The trimmed text is the only state:
 * the setters replace it, and the getters parse it again on each call. Text that is no number
 * reads as 0, while a number too large for its type raises an exception whose message is defined
 * by the language class here.
 */
#include "dcs/protocol/NDcsFieldValue.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "nutils/text/NWException.h"

const std::string NDcsFieldValue::mUnknownData = "?";

namespace {

[[noreturn]] void ThrowOutOfRange(const std::string& text)
{
    NDcsFieldValue_Language table;
    NUtils::NWLanguage language(table.GetClassID());
    NUtils::NWStringVar vars;
    vars.Set("STRING_A", text);
    throw NUtils::NWException(&language, "ERR_NUMBER_OUT_OF_RANGE", vars);
}

} // namespace

NDcsFieldValue_Language::NDcsFieldValue_Language() : NUtils::NWLanguageDefinition("NDcs", "NDcsFieldValue")
{
    LoadText();
}

void NDcsFieldValue_Language::DefineText()
{
    SetText("ERR_NUMBER_OUT_OF_RANGE", "The number %STRING_A% is out of range.");
}

NDcsFieldValue::NDcsFieldValue(const std::string& text) : mData(Trim(text)) {}

NDcsFieldValue NDcsFieldValue::FromView(std::string_view text)
{
    // The cut Trim makes: blanks (0x20 only) at both ends.
    NDcsFieldValue value;
    const auto first = text.find_first_not_of(' ');
    if (first != std::string_view::npos) {
        value.mData.assign(text.substr(first, text.find_last_not_of(' ') - first + 1));
    }
    return value;
}

void NDcsFieldValue::Set(const std::string& text)
{
    mData = Trim(text);
}

void NDcsFieldValue::Set(int value)
{
    mData = std::to_string(value);
}

void NDcsFieldValue::Set(char value)
{
    // A blank is trimmed away, so setting ' ' leaves the value empty.
    mData = Trim(std::string(1, value));
}

void NDcsFieldValue::Set(float value)
{
    char buffer[400]; // room for the largest float in fixed notation
    std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(value));
    mData = buffer;
}

bool NDcsFieldValue::IsInteger(const std::string& text)
{
    if (text.empty()) {
        return false;
    }
    // Skipping the sign leaves nothing to check in "+" or "-", so a lone sign passes and GetInt
    // reads it as 0.
    std::size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

int NDcsFieldValue::GetInt() const
{
    if (!IsInt()) {
        return 0;
    }
    const bool negative = mData[0] == '-';
    const std::size_t start = (mData[0] == '+' || mData[0] == '-') ? 1 : 0;
    long long value = 0;
    // The digits are summed without their sign, so the limit is a magnitude: 2147483648 for a
    // negative number, 2147483647 otherwise. The cast comes before the negation because the
    // negated minimum does not fit an int.
    const long long limit = negative ? -static_cast<long long>(std::numeric_limits<int>::min())
                                     : std::numeric_limits<int>::max();
    for (std::size_t i = start; i < mData.size(); ++i) {
        value = value * 10 + (mData[i] - '0');
        // Testing after each digit stops the sum soon after it passes the limit, so a text of any
        // length cannot overflow the long long.
        if (value > limit) {
            ThrowOutOfRange(mData);
        }
    }
    return static_cast<int>(negative ? -value : value);
}

char NDcsFieldValue::GetChar() const
{
    if (IsUnknown()) {
        return '?';
    }
    if (IsChar()) {
        return mData[0];
    }
    return 0;
}

double NDcsFieldValue::GetFloat() const
{
    if (mData.empty()) {
        return 0.0;
    }
    errno = 0;
    const double value = std::strtod(mData.c_str(), nullptr);
    // strtod also reports ERANGE for numbers too close to zero; only an infinite result counts as
    // out of range, so a tiny number is returned as strtod gives it.
    if (errno == ERANGE && std::isinf(value)) {
        ThrowOutOfRange(mData);
    }
    return value;
}
