/*
 * Turns the wall clock into local calendar fields, converts the fields to and from text, and does
 * date arithmetic on them. Clock readings go through WallNow, so time stamps and elapsed times
 * follow the same clock. The parsing and printing code does not check fields for range. FromString
 * and SetDayFromNow leave the day of week as it was.
 */
#include "nutils/thread/NSystemTime.h"

#include "nutils/thread/NThread.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/time.h>

namespace {

// The wall clock now (the process's clock, which tests may step).
timeval WallNow()
{
    const auto sinceEpoch = NThread::WallNow().time_since_epoch();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count();
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(micros / 1000000);
    tv.tv_usec = static_cast<suseconds_t>(micros % 1000000);
    // Division truncates toward zero, so a time before 1970 leaves a negative remainder: -1500000
    // microseconds gives -1 s and -500000, corrected here to -2 s and 500000.
    if (tv.tv_usec < 0) {
        tv.tv_usec += 1000000;
        --tv.tv_sec;
    }
    return tv;
}

} // namespace

NSystemTime::NSystemTime(const NSystemTime* other)
{
    if (other)
        *this = *other;
}

NSystemTime* NSystemTime::GetCurrentTimes()
{
    const timeval tv = WallNow();
    std::tm local{};
    time_t seconds = tv.tv_sec;
    // localtime_r fills the caller's own struct, so threads can take time stamps at once. It
    // counts years from 1900 and months from 0: 124 and 0 become 2024 and 1 below.
    localtime_r(&seconds, &local);
    auto* t = new NSystemTime();
    t->mYear = static_cast<uint32_t>(local.tm_year + 1900);
    t->mMonth = static_cast<uint32_t>(local.tm_mon + 1);
    t->mDayOfWeek = static_cast<uint32_t>(local.tm_wday);
    t->mDay = static_cast<uint32_t>(local.tm_mday);
    t->mHour = static_cast<uint32_t>(local.tm_hour);
    t->mMinute = static_cast<uint32_t>(local.tm_min);
    t->mSecond = static_cast<uint32_t>(local.tm_sec);
    t->mMilliseconds = static_cast<uint32_t>(tv.tv_usec / 1000);
    return t;
}

std::string NSystemTime::ToString(bool comma) const
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer,
                  comma ? "%02u/%02u/%04u,%02u:%02u:%02u.%03u" : "%02u/%02u/%04u %02u:%02u:%02u.%03u",
                  mMonth, mDay, mYear, mHour, mMinute, mSecond, mMilliseconds);
    return buffer;
}

void NSystemTime::FromString(const std::string& text)
{
    std::string s = text;
    int separators = 0;
    // With one separator for both text forms a single split is enough: "01/02/2024,03:04:05.006"
    // has two slashes, a comma, two colons and a dot, six in all, hence seven fields.
    for (char& c : s) {
        if (c == ',' || c == ':' || c == '.' || c == ' ')
            c = '/';
        if (c == '/')
            ++separators;
    }
    if (separators != 6)
        return;
    uint32_t fields[7];
    size_t start = 0;
    for (int i = 0; i < 7; ++i) {
        size_t end = s.find('/', start);
        std::string part = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // atoi yields 0 for an empty or non-numeric part, so such a field is stored as 0 and does
        // not reject the text.
        fields[i] = static_cast<uint32_t>(std::atoi(part.c_str()));
        start = end == std::string::npos ? s.size() : end + 1;
    }
    mMonth = fields[0];
    mDay = fields[1];
    mYear = fields[2];
    mHour = fields[3];
    mMinute = fields[4];
    mSecond = fields[5];
    mMilliseconds = fields[6];
}

std::string NSystemTime::GetYYYYMMDDHHMMSSMLL() const
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04u%02u%02u%02u%02u%02u%03u", mYear, mMonth, mDay, mHour, mMinute,
                  mSecond, mMilliseconds);
    return buffer;
}

bool NSystemTime::IsEmpty() const
{
    return mYear == 0 && mMonth == 0 && mDay == 0 && mHour == 0 && mMinute == 0 && mSecond == 0 &&
           mMilliseconds == 0;
}

int64_t NSystemTime::GetEpochTimeSec() const
{
    std::tm local{};
    local.tm_year = static_cast<int>(mYear) - 1900;
    local.tm_mon = static_cast<int>(mMonth) - 1;
    local.tm_mday = static_cast<int>(mDay);
    local.tm_hour = static_cast<int>(mHour);
    local.tm_min = static_cast<int>(mMinute);
    local.tm_sec = static_cast<int>(mSecond);
    // With -1 mktime works out itself whether daylight saving applies on that date; a fixed 0
    // would move summer times by an hour.
    local.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&local));
}

// Milliseconds do not count: 10:00:00.999 and 10:00:01.000 are 1 second apart.
int64_t NSystemTime::GetDiffInSec(const NSystemTime& other) const
{
    int64_t d = GetEpochTimeSec() - other.GetEpochTimeSec();
    return d < 0 ? -d : d;
}

namespace {
bool IsLeapYear(uint32_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

uint32_t DaysInMonth(uint32_t month, uint32_t year)
{
    static const uint32_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Keeps the table index in range for a month outside 1 to 12.
    if (month < 1 || month > 12)
        return 31;
    if (month == 2 && IsLeapYear(year))
        return 29;
    return days[month - 1];
}
} // namespace

// Adds the lengths of the months before this one: 1 March 2024 gives 1 + 31 + 29 = 61.
uint32_t NSystemTime::GetDayOfYear() const
{
    uint32_t day = mDay;
    for (uint32_t m = 1; m < mMonth && m <= 12; ++m)
        day += DaysInMonth(m, mYear);
    return day;
}

uint64_t NSystemTime::GetStartTime()
{
    const timeval tv = WallNow();
    return static_cast<uint64_t>(tv.tv_sec) * 1000u + static_cast<uint64_t>(tv.tv_usec) / 1000u;
}

// The start must come from GetStartTime, as both values count from the same epoch.
uint64_t NSystemTime::GetElapsedTimeMillis(uint64_t start)
{
    return GetStartTime() - start;
}

void NSystemTime::SetDayFromNow(int days)
{
    if (mMonth < 1 || mMonth > 12)
        return;
    int64_t day = static_cast<int64_t>(mDay) + days;
    // Each turn takes off the length of the month being left: 30 January 2024 plus 31 is day 61,
    // then 30 February, then 1 March.
    while (day > static_cast<int64_t>(DaysInMonth(mMonth, mYear))) {
        day -= DaysInMonth(mMonth, mYear);
        if (++mMonth > 12) {
            mMonth = 1;
            ++mYear;
        }
    }
    while (day < 1) {
        // The month steps back first because the days added are those of the earlier month: 1
        // March 2024 minus 1 is day 0, then 29 February.
        if (--mMonth < 1) {
            mMonth = 12;
            --mYear;
        }
        day += DaysInMonth(mMonth, mYear);
    }
    mDay = static_cast<uint32_t>(day);
}

void NSystemTime::SetPCTime(const std::string&)
{
}
