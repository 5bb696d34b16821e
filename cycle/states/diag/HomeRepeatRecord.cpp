/*
 * Keeps the running statistics of the homing errors and formats them as CSV; Add updates
 * everything that CsvLine and DrawGraph read.
 */
#include "cycle/states/diag/HomeRepeatRecord.h"

#include "nutils/thread/NSystemTime.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>

namespace NEdgerCycleStates {

void HomeRepeatRecord::Add(double value, const std::string& timeOfDay)
{
    error = value;
    ++loops;
    // The first value seeds all figures, so no initial zero can pass for a minimum or maximum.
    // Errors 0.02 and then -0.01 give minimum -0.01, maximum 0.02 and mean 0.005.
    if (loops == 1) {
        minimum = maximum = mean = sum = value;
    } else {
        minimum = std::min(minimum, value);
        maximum = std::max(maximum, value);
        sum += value;
        mean = sum / loops;
    }
    // A loop that meets the minimum or maximum again moves its time on.
    if (minimum == value)
        minimumTime = timeOfDay;
    if (maximum == value)
        maximumTime = timeOfDay;
    // Both arrays share one slot; DrawGraph starts at the slot after it, the oldest.
    const int slot = GetSlot();
    errors[slot] = value;
    means[slot] = mean;
}

std::string HomeRepeatRecord::CsvLine() const
{
    std::ostringstream line;
    line << minimum << ',' << minimumTime << ',' << maximum << ',' << maximumTime << ',' << mean << ',' << error
         << ',' << loops << '\n';
    return line.str();
}

std::string HomeRepeatRecord::TimeOfDayNow()
{
    const std::unique_ptr<NSystemTime> now(NSystemTime::GetCurrentTimes());
    // Parts are not padded: five past nine and seven seconds reads "9:5:7".
    return std::to_string(now->GetHour()) + ":" + std::to_string(now->GetMinute()) + ":" +
           std::to_string(now->GetSecond());
}

} // namespace NEdgerCycleStates
