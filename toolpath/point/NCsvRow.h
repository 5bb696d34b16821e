#pragma once
// One row of a step's CSV export, built as a default-formatted string stream
// would build it (numbers with six significant digits, as printf's "%g"
// writes them) but without a stream, its locale look-ups and its buffer per
// row: the planner writes some hundred thousand rows per job.

#include <charconv>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

class NCsvRow {
public:
    NCsvRow() = default;
    // Appends to the caller's text (a file's text being gathered) instead of
    // a row of its own.
    explicit NCsvRow(std::string& target) : mOut(&target) {}
    NCsvRow(const NCsvRow&) = delete;
    NCsvRow& operator=(const NCsvRow&) = delete;
    ~NCsvRow() { Flush(); }

    NCsvRow& operator<<(double value)
    {
        // "-1.23457e-308" is the longest a number with six digits gets.
        if (mUsed + kLongestNumber > sizeof mBuffer)
            Flush();
        char* start = mBuffer + mUsed;
        char* end = AppendPlain(start, value);
        if (end == nullptr)
            end = std::to_chars(start, start + kLongestNumber, value, std::chars_format::general, 6).ptr;
        mUsed = static_cast<std::size_t>(end - mBuffer);
        return *this;
    }
    NCsvRow& operator<<(std::string_view text)
    {
        if (mUsed + text.size() > sizeof mBuffer) {
            Flush();
            if (text.size() > sizeof mBuffer) {
                Text().append(text);
                return *this;
            }
        }
        text.copy(mBuffer + mUsed, text.size());
        mUsed += text.size();
        return *this;
    }
    // A text in an array (a literal: the separators between values); one of
    // a single character goes in as that character. (A text by pointer goes
    // through std::string_view.)
    template <std::size_t N>
    NCsvRow& operator<<(const char (&text)[N])
    {
        if constexpr (N == 2) {
            if (text[0] != '\0' && text[1] == '\0') {
                if (mUsed + 1 > sizeof mBuffer)
                    Flush();
                mBuffer[mUsed++] = text[0];
                return *this;
            }
        }
        return *this << std::string_view(text);
    }
    // Whole numbers would be written differently by a stream ("1234567"
    // rather than "1.23457e+06"): not taken.
    template <std::integral Integer>
    NCsvRow& operator<<(Integer) = delete;

    const std::string& str() &
    {
        Flush();
        return Text();
    }
    std::string str() &&
    {
        Flush();
        return mOut ? *mOut : std::move(mText);
    }

    // Writes a number from 0.0001 to just under 999999.5 (either sign: the
    // numbers six digits write without an exponent) into buffer and returns
    // the end; nullptr, with nothing written, for any other value. The
    // buffer must have room for 17 characters: the bytes after the end are
    // written over too.
    // Exact: the value times a power of ten is rounded as the general
    // conversion rounds (half to even), at a fraction of its cost: from one
    // multiplication where that decides, in integers near a half.
    static char* AppendPlain(char* buffer, double value);

private:
    static constexpr std::size_t kLongestNumber = 32;

    std::string& Text() { return mOut ? *mOut : mText; }
    // The row is gathered in a buffer of its own and goes into the text in
    // one piece (an append per value and separator cost more than its
    // formatting).
    void Flush()
    {
        if (mUsed == 0)
            return;
        Text().append(mBuffer, mUsed);
        mUsed = 0;
    }

    std::string mText;
    std::string* mOut = nullptr;
    std::size_t mUsed = 0;
    char mBuffer[256];
};

// A step whose export rows are written straight into its file's text, with
// no string of their own: the planner's steps export some hundred thousand
// rows per job. ToString(row) gives the same row.
class NCsvRowWriter {
public:
    virtual ~NCsvRowWriter() = default;
    virtual void AppendRow(std::string& text, unsigned long row) const = 0;
};
