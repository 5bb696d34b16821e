/*
 * Checks a calendar time value: its two text forms and the parser that reads them back, emptiness,
 * day of year, differences in seconds, epoch conversion and moving by days. Fixed dates are built
 * through MakeTime and often compared as text, so one wrong field shows up in the string. The
 * clock test has no fixed result to expect and instead brackets a reading of the current time
 * between two clock readings.
 */
#include "nutils/thread/NSystemTime.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
NSystemTime MakeTime(uint32_t year, uint32_t month, uint32_t day, uint32_t h, uint32_t m, uint32_t s, uint32_t ms)
{
    NSystemTime t;
    t.SetYear(year);
    t.SetMonth(month);
    t.SetDay(day);
    t.SetHour(h);
    t.SetMinute(m);
    t.SetSecond(s);
    t.SetMilliseconds(ms);
    return t;
}
} // namespace

TEST(NSystemTime, TextFormsAndReadBack)
{
    NSystemTime t = MakeTime(2024, 3, 5, 7, 8, 9, 45);
    t.SetDayOfWeek(2);
    EXPECT_EQ(t.ToString(false), "03/05/2024 07:08:09.045");
    EXPECT_EQ(t.ToString(true), "03/05/2024,07:08:09.045");
    EXPECT_EQ(t.GetYYYYMMDDHHMMSSMLL(), "20240305070809045");

    for (bool comma : {false, true}) {
        NSystemTime r;
        // Preset to 6 while the source holds 2, so the last check in the loop can tell an
        // untouched field from a parsed one.
        r.SetDayOfWeek(6);
        r.FromString(t.ToString(comma));
        EXPECT_EQ(r.GetYear(), 2024u);
        EXPECT_EQ(r.GetMonth(), 3u);
        EXPECT_EQ(r.GetDay(), 5u);
        EXPECT_EQ(r.GetHour(), 7u);
        EXPECT_EQ(r.GetMinute(), 8u);
        EXPECT_EQ(r.GetSecond(), 9u);
        EXPECT_EQ(r.GetMilliseconds(), 45u);
        EXPECT_EQ(r.GetDayOfWeek(), 6u) << "day of week is not read";
    }

    // Five separators: nothing changes.
    NSystemTime r = MakeTime(1999, 1, 2, 3, 4, 5, 6);
    r.FromString("03/05/2024 07:08.045");
    EXPECT_EQ(r.ToString(), "01/02/1999 03:04:05.006");
    // Any text with exactly six of the separators is read field by field, atoi style.
    r.FromString("12.31,2030:x 1/2/3");
    // The six separators split the text into 12, 31, 2030, x, 1, 2 and 3; x has no digits and
    // reads as hour 0.
    EXPECT_EQ(r.ToString(), "12/31/2030 00:01:02.003");
}

TEST(NSystemTime, EmptinessCopiesAndDates)
{
    NSystemTime empty;
    EXPECT_TRUE(empty.IsEmpty());
    // The day of week does not count towards emptiness, whereas a single millisecond does.
    empty.SetDayOfWeek(3);
    EXPECT_TRUE(empty.IsEmpty());
    empty.SetMilliseconds(1);
    EXPECT_FALSE(empty.IsEmpty());

    NSystemTime a = MakeTime(2024, 3, 1, 0, 0, 0, 0);
    NSystemTime fromPtr(&a);
    EXPECT_EQ(fromPtr.ToString(), a.ToString());
    // 2024 is a leap year: 31 + 29 + 1 = 61. The same date in 2023 gives 31 + 28 + 1 = 60.
    EXPECT_EQ(a.GetDayOfYear(), 61u);
    EXPECT_EQ(MakeTime(2023, 3, 1, 0, 0, 0, 0).GetDayOfYear(), 60u);
    EXPECT_EQ(MakeTime(2024, 12, 31, 0, 0, 0, 0).GetDayOfYear(), 366u);
    EXPECT_EQ(MakeTime(2024, 1, 1, 0, 0, 0, 0).GetDayOfYear(), 1u);

    NSystemTime b = MakeTime(2024, 3, 1, 0, 1, 30, 999);
    // The values are 90.999 s apart: the milliseconds are dropped, not rounded up, and the result
    // has no sign whichever value comes first.
    EXPECT_EQ(a.GetDiffInSec(b), 90);
    EXPECT_EQ(b.GetDiffInSec(a), 90);
    // Out-of-range fields are normalised by the conversion.
    EXPECT_EQ(MakeTime(2024, 1, 32, 12, 0, 0, 0).GetEpochTimeSec(), MakeTime(2024, 2, 1, 12, 0, 0, 0).GetEpochTimeSec());
}

TEST(NSystemTime, CurrentTimeAndClock)
{
    // The calendar time read in between lies between the two clock readings
    // around it, however long the thread was held up between them.
    const uint64_t before = NSystemTime::GetStartTime();
    std::unique_ptr<NSystemTime> now(NSystemTime::GetCurrentTimes());
    const uint64_t elapsed = NSystemTime::GetElapsedTimeMillis(before);
    const uint64_t after = NSystemTime::GetStartTime();
    EXPECT_GE(now->GetYear(), 2024u);
    EXPECT_LE(now->GetMilliseconds(), 999u);
    EXPECT_LE(now->GetDayOfWeek(), 6u);
    // The epoch time has whole seconds only; without the milliseconds field added, nowMs could
    // fall below the first reading.
    const int64_t nowMs = now->GetEpochTimeSec() * 1000 + static_cast<int64_t>(now->GetMilliseconds());
    EXPECT_LE(static_cast<int64_t>(before), nowMs);
    EXPECT_LE(nowMs, static_cast<int64_t>(after));
    // The elapsed time is taken between the same two readings.
    EXPECT_LE(elapsed, after - before);
}

TEST(NSystemTime, DayFromNowCarriesMonthsAndYears)
{
    struct Case {
        NSystemTime from;
        int days;
        const char* expected;
    } cases[] = {
        {MakeTime(2023, 1, 20, 0, 0, 0, 0), 5, "01/25/2023 00:00:00.000"},
        {MakeTime(2023, 1, 20, 0, 0, 0, 0), 15, "02/04/2023 00:00:00.000"},
        {MakeTime(2023, 12, 30, 0, 0, 0, 0), 3, "01/02/2024 00:00:00.000"},
        {MakeTime(2023, 2, 27, 0, 0, 0, 0), 2, "03/01/2023 00:00:00.000"},
        {MakeTime(2024, 2, 27, 0, 0, 0, 0), 2, "02/29/2024 00:00:00.000"},
        {MakeTime(2023, 1, 31, 0, 0, 0, 0), 62, "04/03/2023 00:00:00.000"},
    };
    for (auto& c : cases) {
        NSystemTime t = c.from;
        // January 20 plus 15 passes day 31 by 4 and gives February 4. January 31 plus 62 uses up
        // 28 days of February and 31 of March, which leaves April 3.
        t.SetDayFromNow(c.days);
        EXPECT_EQ(t.ToString(), c.expected) << c.from.ToString() << " + " << c.days;
    }
    NSystemTime t = MakeTime(2023, 5, 6, 1, 2, 3, 4);
    t.SetPCTime("01/01/2000 00:00:00.000");
    EXPECT_EQ(t.ToString(), "05/06/2023 01:02:03.004");
}
