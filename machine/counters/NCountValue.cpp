/*
 * Keeps counters within the range of their parameter by treating a stored value above the top as
 * the top. Increment and Saturate both build on Current, and Duration filters times separately.
 */
#include "machine/counters/NCountValue.h"

#include "nutils/thread/NLog.h"

#include <cmath>

namespace {
const NLogSource gCountValueLog("Counters");

void WarnAtTop(const std::string& what, int top)
{
    NLog::Log(&gCountValueLog, NLog::LOG_MACHINE, NLog::LEVEL_WRN,
              "Counter %s is at its maximum %d and counts no further.", what.c_str(), top);
}
} // namespace

int NCountValue::Current(const NUtils::NIntParam& count)
{
    // With a top of 1000, a stored 1200 reads as 1000.
    if (!count.IsValid() && !count.IsEmpty() && count.GetRawValue() > count.GetMaxRange())
        return count.GetMaxRange();
    return count.GetValue();
}

bool NCountValue::Increment(NUtils::NIntParam& count, const std::string& what)
{
    const int current = Current(count);
    const int top = count.GetMaxRange();
    if (current >= top) {
        // An overrange value is first brought back to the top; the warning is repeated at every
        // further attempt.
        if (count.GetValue() != top)
            count.SetValue(top);
        WarnAtTop(what, top);
        return false;
    }
    count.SetValue(current + 1);
    return true;
}

void NCountValue::Saturate(NUtils::NIntParam& count, const std::string& what)
{
    const int top = count.GetMaxRange();
    if (Current(count) == top && count.GetValue() != top) {
        count.SetValue(top);
        WarnAtTop(what, top);
    }
}

double NCountValue::Duration(double value)
{
    // NaN, infinities and negative values all become 0, so one bad value cannot spoil a running
    // sum.
    return std::isfinite(value) && value > 0.0 ? value : 0.0;
}
