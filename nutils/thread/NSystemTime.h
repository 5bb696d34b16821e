#pragma once
// Local calendar time stamp with millisecond resolution: the time of every
// log line, of translation files, jobs, counters and backups.

#include <cstdint>
#include <string>

class NSystemTime {
public:
    NSystemTime() = default;
    explicit NSystemTime(const NSystemTime* other);
    NSystemTime(const NSystemTime& other) = default;
    NSystemTime& operator=(const NSystemTime& other) = default;
    virtual ~NSystemTime() = default;

    // A new time holding the local time now; the caller owns it.
    static NSystemTime* GetCurrentTimes();

    // "MM/DD/YYYY hh:mm:ss.mmm"; with comma true a comma stands between date and time.
    std::string ToString(bool comma = false) const;
    // Reads either ToString form; a text without exactly six separators changes nothing.
    void FromString(const std::string& text);
    // "YYYYMMDDhhmmssmmm", usable in file names.
    std::string GetYYYYMMDDHHMMSSMLL() const;

    uint32_t GetYear() const { return mYear; }
    uint32_t GetMonth() const { return mMonth; }
    uint32_t GetDayOfWeek() const { return mDayOfWeek; }
    uint32_t GetDay() const { return mDay; }
    uint32_t GetHour() const { return mHour; }
    uint32_t GetMinute() const { return mMinute; }
    uint32_t GetSecond() const { return mSecond; }
    uint32_t GetMilliseconds() const { return mMilliseconds; }
    void SetYear(uint32_t v) { mYear = v; }
    void SetMonth(uint32_t v) { mMonth = v; }
    void SetDayOfWeek(uint32_t v) { mDayOfWeek = v; }
    void SetDay(uint32_t v) { mDay = v; }
    void SetHour(uint32_t v) { mHour = v; }
    void SetMinute(uint32_t v) { mMinute = v; }
    void SetSecond(uint32_t v) { mSecond = v; }
    void SetMilliseconds(uint32_t v) { mMilliseconds = v; }

    // True when every field except the day of week is 0.
    bool IsEmpty() const;
    // The fields read as local time, in seconds since the Unix epoch.
    int64_t GetEpochTimeSec() const;
    // Absolute difference of the two epoch times, in seconds.
    int64_t GetDiffInSec(const NSystemTime& other) const;
    // 1 for 1 January.
    uint32_t GetDayOfYear() const;

    // Milliseconds since the Unix epoch.
    static uint64_t GetStartTime();
    static uint64_t GetElapsedTimeMillis(uint64_t start);

    // Moves the date the given number of days forward (whole months and years
    // are carried over as far as needed; negative numbers move backwards).
    void SetDayFromNow(int days);
    // Accepts a time stamp in the ToString form without comma and changes
    // nothing: neither this time nor the system clock (setting the clock is
    // left to the operating system's own tools).
    void SetPCTime(const std::string& text);

private:
    uint32_t mYear = 0;
    uint32_t mMonth = 0;
    uint32_t mDayOfWeek = 0;
    uint32_t mDay = 0;
    uint32_t mHour = 0;
    uint32_t mMinute = 0;
    uint32_t mSecond = 0;
    uint32_t mMilliseconds = 0;
};

// Also reachable as NUtils::NSystemTime.
namespace NUtils {
using ::NSystemTime;
} // namespace NUtils
