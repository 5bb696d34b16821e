#include "toolpath/point/NCsvRow.h"

#include <bit>
#include <cstdint>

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
    int x = -5;
    while (x < 5 && magnitude >= kLowerBounds[x + 5])
        ++x;
    std::uint64_t digits = 0;
    for (int attempt = 0;; ++attempt) {
        if (x < -4 || x > 5 || attempt == 3)
            return nullptr;
        if (!RoundedTimesPowerOfTen(m, e, 5 - x, digits))
            return nullptr;
        if (digits >= 1000000)
            ++x;
        else if (digits < 100000)
            --x;
        else
            break;
    }

    char* out = buffer;
    if (negative)
        *out++ = '-';
    char text[6];
    for (int i = 5; i >= 0; --i) {
        text[i] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    int last = 5;
    while (last > 0 && text[last] == '0')
        --last;
    if (x >= 0) {
        // x + 1 digits before the point, the rest (without trailing zeros) after it.
        for (int i = 0; i <= x; ++i)
            *out++ = text[i];
        if (last > x) {
            *out++ = '.';
            for (int i = x + 1; i <= last; ++i)
                *out++ = text[i];
        }
    } else {
        *out++ = '0';
        *out++ = '.';
        for (int i = -1; i > x; --i)
            *out++ = '0';
        for (int i = 0; i <= last; ++i)
            *out++ = text[i];
    }
    return out;
}
