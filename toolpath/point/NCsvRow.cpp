#include "toolpath/point/NCsvRow.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

using Wide = unsigned __int128;

constexpr std::uint64_t kPowersOfFive[] = {1, 5, 25, 125, 625, 3125, 15625, 78125, 390625, 1953125};
constexpr double kLowerBounds[] = {1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5};

// The magnitude m * 2^e times 10^p (0 <= p <= 9), rounded to an integer half
// to even; false when the result does not fit in 64 bits.
bool RoundedTimesPowerOfTen(std::uint64_t m, int e, int p, std::uint64_t& result)
{
    const Wide product = static_cast<Wide>(m) * kPowersOfFive[p];
    const int shift = -(e + p);
    if (shift <= 0) {
        // The product is a whole number of at least 2^52: far beyond six
        // digits, and never asked for.
        return false;
    }
    if (shift >= 128) {
        result = 0;
        return true;
    }
    const Wide quotient = product >> shift;
    const Wide remainder = product & ((static_cast<Wide>(1) << shift) - 1);
    const Wide half = static_cast<Wide>(1) << (shift - 1);
    Wide rounded = quotient;
    if (remainder > half || (remainder == half && (quotient & 1) != 0))
        ++rounded;
    if (rounded > UINT64_MAX)
        return false;
    result = static_cast<std::uint64_t>(rounded);
    return true;
}

// Room for the longest number this writes without its sign ("0.000123457").
constexpr int kBlock = 16;

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// The same as RoundedTimesPowerOfTen for a magnitude that times 10^p stays
// below 2^31, mostly from one multiplication: the product's rounding error
// is below 2^-22 of a unit there, so a fraction further than a millionth
// from a half rounds the same way as the exact product's; only near a half
// (a tie or close to one) is the exact product worked out.
bool RoundedDigits(double magnitude, std::uint64_t m, int e, int p, std::uint64_t& result)
{
    const double y = magnitude * kPowersOfTen[p];
    if (y < 2147483648.0) {
        const std::uint64_t whole = static_cast<std::uint64_t>(y);
        const double fraction = y - static_cast<double>(whole);
        if (fraction < 0.499999 || fraction > 0.500001) {
            result = whole + (fraction > 0.5 ? 1 : 0);
            return true;
        }
    }
    return RoundedTimesPowerOfTen(m, e, p, result);
}

} // namespace

char* NCsvRow::AppendPlain(char* buffer, double value)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    // Zeros, subnormals, infinities and NaN are left to the general conversion.
    if (biased == 0 || biased == 0x7FF)
        return nullptr;
    const double magnitude = negative ? -value : value;
    if (!(magnitude >= 1e-4 && magnitude < 1e6))
        return nullptr;
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int e = biased - 1075;

    // The decimal exponent x of the value rounded to six digits: first
    // guessed from the magnitude, then put right from the rounded digits
    // (a guess off by one gives five or seven digits).
    int x = 0;
    if (magnitude >= 1.0) {
        while (x < 5 && magnitude >= kLowerBounds[x + 5])
            ++x;
    } else {
        x = -1;
        while (x > -4 && magnitude < kLowerBounds[x + 4])
            --x;
    }
    std::uint64_t digits = 0;
    for (int attempt = 0;; ++attempt) {
        if (x < -4 || x > 5 || attempt == 3)
            return nullptr;
        if (!RoundedDigits(magnitude, m, e, 5 - x, digits))
            return nullptr;
        if (digits >= 1000000)
            ++x;
        else if (digits < 100000)
            --x;
        else
            break;
    }

    // The digits, then the number put together in a block of its own with
    // copies of a fixed size (a copy of a varying length is a call), and the
    // block copied out whole: the buffer has room for it.
    char text[16] = {};
    for (int i = 5; i >= 0; --i) {
        text[i] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    int last = 5;
    while (last > 0 && text[last] == '0')
        --last;
    char block[kBlock] = {};
    int length = 0;
    if (x >= 0) {
        // x + 1 digits before the point, the rest (without trailing zeros) after it.
        std::memcpy(block, text, 8);
        length = x + 1;
        if (last > x) {
            block[x + 1] = '.';
            std::memcpy(block + x + 2, text + x + 1, 8);
            length = last + 2;
        }
    } else {
        // "0.", the zeros after the point, the digits.
        std::memcpy(block, "0.000000", 8);
        std::memcpy(block + 1 - x, text, 8);
        length = 2 - x + last;
    }
    char* out = buffer;
    if (negative)
        *out++ = '-';
    std::memcpy(out, block, kBlock);
    out += length;
    return out;
}
