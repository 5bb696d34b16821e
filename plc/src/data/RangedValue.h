#pragma once
// Values that a peer may write over the broker and that end at an output of
// the machine: speeds, currents and duty cycles in percent, times, target
// speeds and positions, raw output values. What arrives is checked where it
// is received, before any machine reads it:
// - a text that is not a finite number (nan, inf, 1e999, words) is refused:
//   the value keeps what it held, and the link logs the refused payload (as
//   for every value that cannot read a text);
// - a number outside the range the hardware accepts is stored clamped to
//   that range and logged.
// In both cases the value in force is published again, so the broker shows
// what the daemon uses. An empty text (a topic being cleared) is refused
// without more. The daemon's own writes (Set) are not checked.

#include "data/DataValue.h"

#include <atomic>
#include <cstdint>
#include <string>

// Ranges that many outputs share.
namespace OutputRange {
inline constexpr double PERCENT_MIN = 0.0;
inline constexpr double PERCENT_MAX = 100.0;
// The longest motion phase or motion time-out a peer may set: the clamp's
// hard moves run against no end sensor until their time is out.
inline constexpr std::int32_t MOTION_TIME_MAX_MS = 60000;
}  // namespace OutputRange

class RangedDouble : public DataValueDouble {
public:
    // aWhere names the value in the log (its machine or point and its name).
    RangedDouble(std::string aName, double aValue, double aMin, double aMax, std::string aWhere);

    bool DeserializeFromRemote(const std::string& aText) override;
    double GetMin() const { return mMin; }
    double GetMax() const { return mMax; }

private:
    const double mMin;
    const double mMax;
    const std::string mWhere;
};

// Whole numbers; a received fraction is cut toward zero (after clamping),
// as any integer value reads it. The range can follow the output's own
// limits.
class RangedInteger : public DataValueInteger {
public:
    RangedInteger(std::string aName, std::int32_t aValue, std::int32_t aMin, std::int32_t aMax, std::string aWhere);

    bool DeserializeFromRemote(const std::string& aText) override;
    void SetRange(std::int32_t aMin, std::int32_t aMax);
    std::int32_t GetMin() const { return mMin; }
    std::int32_t GetMax() const { return mMax; }

private:
    std::atomic<std::int32_t> mMin;
    std::atomic<std::int32_t> mMax;
    const std::string mWhere;
};
