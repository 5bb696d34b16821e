#pragma once
// Sample filters.

namespace NUtils {

class NFilter {
public:
    // (a + 2b + c) / 4.
    static double WeightedAvg(double a, double b, double c);
    // Smoothed middle sample of nine consecutive samples: nine-point quadratic
    // Savitzky-Golay weights (-21, 14, 39, 54, 59, 54, 39, 14, -21) / 231.
    static double SavitzkyGolay(double p1, double p2, double p3, double p4, double p5, double p6, double p7,
                                double p8, double p9);
};

} // namespace NUtils

using NUtils::NFilter;
