#pragma once
// The figures of a home repeatability run: the homing error of every loop
// folded into minimum, maximum and running mean (with the times minimum and
// maximum were last reached), the last 30 errors and means for the graph,
// and the result file's line for the loop. Errors are in the axis's units
// (millimetres for X and Z, degrees for C).
//
// The graph is a 600 x 400 PNG: the zero line in the middle, tolerance
// bands at +-0.025, 0.05 and 0.075, grey lines at minimum and maximum, and
// the history of errors (black) and means (blue), oldest first, at 2000
// pixels per unit.

#include <array>
#include <string>
#include <vector>

namespace NEdgerCycleStates {

class HomeRepeatRecord {
public:
    static constexpr int kHistory = 30;
    static constexpr const char* kCsvHeader = "Min,MinTime,Max,MaxTime,AvgError,Error,LoopCount\n";

    // One loop: its homing error and the time of day ("h:m:s") it was read.
    void Add(double error, const std::string& timeOfDay);

    int GetLoops() const { return loops; }
    double GetError() const { return error; }
    double GetMinimum() const { return minimum; }
    double GetMaximum() const { return maximum; }
    double GetMean() const { return mean; }
    const std::string& GetMinimumTime() const { return minimumTime; }
    const std::string& GetMaximumTime() const { return maximumTime; }
    // The ring slot of the last loop (0 before the first).
    int GetSlot() const { return loops > 0 ? (loops - 1) % kHistory : 0; }
    const std::array<double, kHistory>& GetErrors() const { return errors; }
    const std::array<double, kHistory>& GetMeans() const { return means; }

    // The result file's line for the last loop, "\n" ended.
    std::string CsvLine() const;
    // The graph of the run as PNG bytes.
    std::vector<unsigned char> DrawGraph() const;

    // "h:m:s" of the local time now, without leading zeros.
    static std::string TimeOfDayNow();

private:
    int loops = 0;
    double error = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    double mean = 0.0;
    double sum = 0.0;
    std::string minimumTime;
    std::string maximumTime;
    std::array<double, kHistory> errors{};
    std::array<double, kHistory> means{};
};

} // namespace NEdgerCycleStates
