#pragma once
// The drawing steps that the lens views share, on 8-bit three-channel images
// (blue, green, red). A point of the job in millimetres, (X, Y) with Y
// upwards and the block centre at the origin, is drawn at pixel
// (cx + s X, cy - s Y) for a centre (cx, cy) and a scale s in pixels per
// millimetre; positions are rounded to whole pixels when they are drawn.

#include <opencv2/core.hpp>

#include <string>
#include <utility>
#include <vector>

namespace NJob {
class NEye;
class NLens;
} // namespace NJob

namespace NLensDrawing {

// The two eyes as character codes.
constexpr int kRight = 'R';
constexpr int kLeft = 'L';

int Round(double value);
cv::Point ToPixel(const cv::Point& centre, double scale, double x, double y);

// A millimetre grid from the centre outwards in the four directions: the
// centre lines 3 pixels thick, every tenth line 2, the others 1 (left out
// without thin lines). Anti-aliased.
void DrawGridLines(cv::Mat& image, const cv::Point& centre, double scale, const cv::Scalar& colour,
                   bool thinLines);
// The same walk for horizontal lines only.
void DrawHorizontalGridLines(cv::Mat& image, const cv::Point& centre, double scale, const cv::Scalar& colour);
// "R" or "L" in large black letters near the centre; nothing for another side.
void DrawLensSide(cv::Mat& image, const cv::Point& centre, double scale, int side);
// A closed outline (nothing for no points), 2 pixels, anti-aliased.
void DrawOutline(cv::Mat& image, const cv::Point& centre, double scale,
                 const std::vector<std::pair<double, double>>& points, const cv::Scalar& colour);
// The outline points of one drill feature of the eye (its centre left out);
// none for a disabled feature.
std::vector<cv::Point> DrillFeaturePoints(NJob::NEye& eye, NJob::NLens& lens, int feature, const cv::Point& centre,
                                          double scale);
// The image as a PNG file in text: "png64." and the file's Base64 text.
std::string EncodePng64(const cv::Mat& image);

} // namespace NLensDrawing
