// The home repeatability graph, drawn with OpenCV. Kept apart so that only
// this file sees the OpenCV headers.
#include "cycle/states/diag/HomeRepeatRecord.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace NEdgerCycleStates {

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 400;
constexpr int kZeroY = 200;
constexpr double kPixelsPerUnit = 2000.0;
constexpr int kStep = 20;
constexpr int kThickness = 2;

// The row of a value. A homing error far off the scale still gives a row
// OpenCV can clip (and never an out-of-range integer).
int RowOf(double value)
{
    if (!std::isfinite(value))
        value = 0.0;
    const double y = kZeroY - kPixelsPerUnit * value;
    return static_cast<int>(std::lround(std::clamp(y, -1.0e6, 1.0e6)));
}

void Line(cv::Mat& image, int x0, int y0, int x1, int y1, const cv::Scalar& colour)
{
    cv::line(image, cv::Point(x0, y0), cv::Point(x1, y1), colour, kThickness, cv::LINE_8);
}

} // namespace

std::vector<unsigned char> HomeRepeatRecord::DrawGraph() const
{
    cv::Mat image(kHeight, kWidth, CV_8UC3, cv::Scalar(255, 255, 255));

    // Tolerance bands at 0.025, 0.05 and 0.075 (blue-green-red order).
    const cv::Scalar bands[3] = {cv::Scalar(0, 255, 0), cv::Scalar(0, 165, 255), cv::Scalar(0, 0, 255)};
    for (int j = 1; j <= 3; ++j) {
        const int offset = static_cast<int>(std::lround(0.025 * j * kPixelsPerUnit));
        Line(image, 0, kZeroY - offset, kWidth, kZeroY - offset, bands[j - 1]);
        Line(image, 0, kZeroY + offset, kWidth, kZeroY + offset, bands[j - 1]);
    }

    // Minimum and maximum stay inside the picture.
    const cv::Scalar grey(150, 150, 150);
    for (double value : {minimum, maximum}) {
        const int y = std::clamp(RowOf(value), 0, kHeight);
        Line(image, 0, y, kWidth, y, grey);
    }

    // The last 30 loops, the oldest slot first.
    const int slot = GetSlot();
    for (int c = 0; c < kHistory - 1; ++c) {
        const int a = (slot + 1 + c) % kHistory;
        const int b = (a + 1) % kHistory;
        Line(image, kStep * c, RowOf(means[a]), kStep * (c + 1), RowOf(means[b]), cv::Scalar(255, 0, 0));
        Line(image, kStep * c, RowOf(errors[a]), kStep * (c + 1), RowOf(errors[b]), cv::Scalar(0, 0, 0));
    }

    std::vector<unsigned char> png;
    cv::imencode(".png", image, png);
    return png;
}

} // namespace NEdgerCycleStates
