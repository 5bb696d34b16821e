// The step exports' rows are written without a string stream; they must be
// the bytes a default-formatted stream writes, number for number.

#include "toolpath/point/NCsvRow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

namespace {

std::vector<double> Numbers()
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  0.1,
                                  1e-5,
                                  1e-4,
                                  0.0001234565,
                                  123456.0,
                                  999999.5,
                                  1e6,
                                  1234567.0,
                                  9999995.0,
                                  -2.5e-5,
                                  1e-320,
                                  std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max(),
                                  inf,
                                  -inf,
                                  std::numeric_limits<double>::quiet_NaN(),
                                  -std::numeric_limits<double>::quiet_NaN()};
    // Middles between two six-digit numbers, and the doubles either side of
    // them: the numbers whose rounding is the hardest to get right.
    for (double middle : {0.1234565, 1.0000005, 2.5000005e-7, 999999.5, 9.999995, 12345.65, 0.0001000005, 1.5e-5,
                          4.0000005e100, 7.7777775e-200, 9999995.0, 100000.5, 0.0099999995, 123456.5, 123457.5,
                          12345.25, 12345.75, 1234.125, 0.009765625, 0.0001220703125, 99999.95, 0.00009999995}) {
        for (double value : {middle, std::nextafter(middle, 0.0), std::nextafter(middle, 1e308)}) {
            values.push_back(value);
            values.push_back(-value);
        }
    }
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> coordinate(-40.0, 40.0);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(coordinate(random));
        // Values on a decimal grid, where rounding to six digits meets ties.
        values.push_back(std::round(coordinate(random) * 1e5) / std::pow(10.0, static_cast<int>(random() % 9)));
        // Short binary fractions: among them the exact ties, such as
        // 12345.25 or 123456.5, that round to the even neighbour.
        values.push_back(static_cast<double>(random() % (1u << 24)) / std::ldexp(1.0, static_cast<int>(random() % 24)));
        std::uint64_t bits = random();
        double any = 0.0;
        std::memcpy(&any, &bits, sizeof any);
        values.push_back(any);
    }
    return values;
}

} // namespace

TEST(CsvRow, NumbersAndTextComeOutAsAStreamWritesThem)
{
    const std::vector<double> values = Numbers();
    for (size_t i = 0; i + 2 < values.size(); i += 3) {
        std::ostringstream stream;
        NCsvRow row;
        if (i == 0) {
            stream << "X,Y,Z\n";
            row << "X,Y,Z\n";
        }
        stream << values[i] << "," << values[i + 1] << "," << values[i + 2];
        row << values[i] << "," << values[i + 1] << "," << values[i + 2];
        ASSERT_EQ(row.str(), stream.str()) << i;
    }
    NCsvRow moved;
    moved << 2.5 << ",";
    EXPECT_EQ(std::move(moved).str(), "2.5,");

    // Texts by pointer and in arrays that are not literals: up to their end.
    const char* title = "Radius,";
    char empty[2] = {};
    char word[8] = "ab";
    char single[2] = {'x', '\0'};
    NCsvRow texts;
    texts << title << empty << word << single << "\n";
    EXPECT_EQ(texts.str(), "Radius,abx\n");
}
