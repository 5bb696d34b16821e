#pragma once
// One row of a step's CSV export, built as a default-formatted string stream
// would build it (numbers with six significant digits, as printf's "%g"
// writes them) but without a stream, its locale look-ups and its buffer per
// row: the planner writes some hundred thousand rows per job.

#include <charconv>
#include <concepts>
#include <string>
#include <string_view>
#include <system_error>

class NCsvRow {
public:
    NCsvRow& operator<<(double value)
    {
        // "-1.23457e-308" is the longest a number with six digits gets.
        char buffer[32];
        char* end = AppendPlain(buffer, value);
        if (end == nullptr)
            end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6).ptr;
        mText.append(buffer, end);
        return *this;
    }
    NCsvRow& operator<<(std::string_view text)
    {
        mText.append(text);
        return *this;
    }
    NCsvRow& operator<<(const char* text) { return *this << std::string_view(text); }
    // Whole numbers would be written differently by a stream ("1234567"
    // rather than "1.23457e+06"): not taken.
    template <std::integral Integer>
    NCsvRow& operator<<(Integer) = delete;

    const std::string& str() const& { return mText; }
    std::string str() && { return std::move(mText); }

    // Writes a number from 0.0001 to just under 999999.5 (either sign: the
    // numbers six digits write without an exponent) into buffer (room for
    // 16 characters) and returns the end; nullptr, with nothing written, for
    // any other value.
    // Exact: the value times a power of ten is rounded in integers, half to
    // even as the general conversion rounds, at a fraction of its cost.
    static char* AppendPlain(char* buffer, double value);

private:
    std::string mText;
};
