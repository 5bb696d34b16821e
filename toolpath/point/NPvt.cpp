/*
 * Builds a position-velocity-time point from given values or from a line of text. The text
 * constructor runs a cursor through the line: each parser reads one number and moves the cursor
 * past it only on success, so the next parser starts where the last one ended.
 */
#include "toolpath/point/NPvt.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {
bool ParseNumber(const char*& cursor, double& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtod(cursor, &end);
    // strtod also accepts words such as "inf" and "nan", hence the finite test.
    if (end == cursor || errno == ERANGE || !std::isfinite(value))
        return false;
    cursor = end;
    return true;
}

bool ParseMilliseconds(const char*& cursor, int32_t& value)
{
    while (std::isspace(static_cast<unsigned char>(*cursor)))
        ++cursor;
    // strtoull would accept a minus sign and wrap the value into the unsigned range, so the first
    // character must be a digit.
    if (!std::isdigit(static_cast<unsigned char>(*cursor)))
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(cursor, &end, 10);
    // The limit is checked before narrowing: 2147483647 passes, 2147483648 is refused.
    if (errno == ERANGE || parsed > static_cast<unsigned long long>(std::numeric_limits<int32_t>::max()))
        return false;
    value = static_cast<int32_t>(parsed);
    cursor = end;
    return true;
}
} // namespace

NPvt::NPvt(double position, double velocity, int32_t time, double xRotationOffset, double zRotationOffset)
    : mPosition(position), mVelocity(velocity), mTime(time), mXRotationOffset(xRotationOffset),
      mZRotationOffset(zRotationOffset)
{
}

NPvt::NPvt(const std::string& line)
{
    const char* cursor = line.c_str();
    double position = 0.0;
    double velocity = 0.0;
    int32_t time = 0;
    // The && keeps the reads in order and stops at the first failure. Locals take the results, so
    // a half-read line leaves the members at their zero defaults.
    if (ParseNumber(cursor, position) && ParseNumber(cursor, velocity) && ParseMilliseconds(cursor, time)) {
        mPosition = position;
        mVelocity = velocity;
        mTime = time;
        return;
    }
    std::printf("ERROR: invalid PVT data line\n");
    std::fflush(stdout);
}
