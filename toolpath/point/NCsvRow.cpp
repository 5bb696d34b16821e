#include "toolpath/point/NCsvRow.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace {

constexpr int kDigits = 6; // significant digits of "%g"

// The number as std::to_chars writes it with six significant digits: exact,
// but a few hundred instructions a number, and the exports write millions.
void AppendPrecise(std::string& text, double value)
{
    // "-1.23457e-308" is the longest a number with six digits gets.
    char buffer[32];
    const std::to_chars_result end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, kDigits);
    text.append(buffer, end.ptr);
}

} // namespace

// The shortest decimal that reads back as the value (a much cheaper
// conversion) is rounded to six digits instead. That gives the digits of the
// value itself unless the shortest decimal lies on the very middle between
// two six-digit numbers: any other middle lies farther from it than the
// value does (the value is within half a unit in the last place of it, the
// middles are a seventh digit apart), so the value rounds the same way. The
// middle case, non-finite numbers and numbers too small for full precision
// take the exact conversion.
void NCsvRow::AppendNumber(double value)
{
    if (value == 0.0) {
        mText.append(std::signbit(value) ? "-0" : "0");
        return;
    }
    if (!std::isfinite(value) || std::fabs(value) < std::numeric_limits<double>::min()) {
        AppendPrecise(mText, value);
        return;
    }
    // d[.ddd...]e(+|-)XX[X], at most 17 digits.
    char shortest[32];
    const std::to_chars_result end =
        std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific);
    const char* at = shortest;
    const bool negative = *at == '-';
    if (negative)
        ++at;
    char digits[20];
    int count = 0;
    for (; at < end.ptr && *at != 'e'; ++at)
        if (*at != '.')
            digits[count++] = *at;
    // The exponent: its sign, then two or three digits (the text has no end mark).
    int exponent = 0;
    const bool negativeExponent = at + 1 < end.ptr && at[1] == '-';
    for (at += 2; at < end.ptr; ++at)
        exponent = exponent * 10 + (*at - '0');
    if (negativeExponent)
        exponent = -exponent;
    if (count > kDigits) {
        // The digits past the sixth: exactly "5" is the middle.
        if (count == kDigits + 1 && digits[kDigits] == '5') {
            AppendPrecise(mText, value);
            return;
        }
        const bool up = digits[kDigits] >= '5';
        count = kDigits;
        if (up) {
            int i = count - 1;
            while (i >= 0 && digits[i] == '9')
                digits[i--] = '0';
            if (i >= 0) {
                ++digits[i];
            } else {
                // 999999.5 and the like: one digit more before the point.
                digits[0] = '1';
                count = 1;
                ++exponent;
            }
        }
    }
    while (count > 1 && digits[count - 1] == '0')
        --count;

    char out[40];
    char* o = out;
    if (negative)
        *o++ = '-';
    if (exponent < -4 || exponent >= kDigits) {
        *o++ = digits[0];
        if (count > 1) {
            *o++ = '.';
            for (int i = 1; i < count; ++i)
                *o++ = digits[i];
        }
        *o++ = 'e';
        *o++ = exponent < 0 ? '-' : '+';
        const int magnitude = std::abs(exponent);
        if (magnitude >= 100)
            *o++ = static_cast<char>('0' + magnitude / 100);
        *o++ = static_cast<char>('0' + magnitude / 10 % 10);
        *o++ = static_cast<char>('0' + magnitude % 10);
    } else if (exponent >= 0) {
        // Whole digits (padded with zeros), then any fraction.
        for (int i = 0; i <= exponent; ++i)
            *o++ = i < count ? digits[i] : '0';
        if (count > exponent + 1) {
            *o++ = '.';
            for (int i = exponent + 1; i < count; ++i)
                *o++ = digits[i];
        }
    } else {
        *o++ = '0';
        *o++ = '.';
        for (int i = -1; i > exponent; --i)
            *o++ = '0';
        for (int i = 0; i < count; ++i)
            *o++ = digits[i];
    }
    mText.append(out, o);
}
