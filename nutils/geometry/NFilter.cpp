#include "nutils/geometry/NFilter.h"

namespace NUtils {

double NFilter::WeightedAvg(double a, double b, double c) { return (((b + b) + a) + c) / 4.0; }

double NFilter::SavitzkyGolay(double p1, double p2, double p3, double p4, double p5, double p6, double p7, double p8,
                              double p9) {
    return (-21.0 * p1 + 14.0 * p2 + 39.0 * p3 + 54.0 * p4 + 59.0 * p5 + 54.0 * p6 + 39.0 * p7 + 14.0 * p8 -
            21.0 * p9) /
           231.0;
}

} // namespace NUtils
