#pragma once
// Counts kept in integer parameters with a range. A count that reaches the
// top of its range stays there (with a warning in the log) rather than
// running past it, where the parameter would turn invalid and read as 0.

#include "nutils/param/NIntParam.h"

#include <string>

class NCountValue {
public:
    // The count as it stands: its value, or the top of the range when a value
    // above the range was stored (read from a file, for example).
    static int Current(const NUtils::NIntParam& count);
    // Adds one, with notification; at the top of the range the count stays
    // there and a warning naming the counter is logged. False when it did not grow.
    static bool Increment(NUtils::NIntParam& count, const std::string& what);
    // A value stored above the range becomes the top of the range.
    static void Saturate(NUtils::NIntParam& count, const std::string& what);
    // Minutes and seconds that may be added to a duration: finite and not negative.
    static double Duration(double value);
};
