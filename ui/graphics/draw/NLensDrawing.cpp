/*
 * Draws grids, side letters and closed outlines onto an OpenCV image, works out the pixels of a
 * drill feature and turns a finished image into text. Both grid functions hand a small
 * line-drawing lambda to one shared walk, which decides position and thickness. Outlines and drill
 * points use the same mapping from millimetres to pixels, the latter starting from polar values.
 * Nothing is kept between calls, so layers that must line up need the same centre and scale from
 * the caller.
 */
#include "ui/graphics/draw/NLensDrawing.h"

#include "edgeprofile/NLensProfileDrill.h"
#include "nutils/image/NImagePNG.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace NLensDrawing {

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int Round(double value)
{
    return static_cast<int>(std::lround(value));
}

// With centre (200, 150) and scale 10, the point (3.26, -2) gives x = 232.6, rounded to 233, and y
// = 150 + 20 = 170.
cv::Point ToPixel(const cv::Point& centre, double scale, double x, double y)
{
    return cv::Point(Round(centre.x + scale * x), Round(centre.y - scale * y));
}

namespace {

// One walk of lines from the centre in one direction; count 0 is the centre line.
template <class Draw>
void Walk(double start, double step, double limit, bool upwards, bool thinLines, Draw draw)
{
    // With a zero or negative step the position would not move towards the end of the walk and the
    // loop would not finish.
    if (step <= 0.0)
        return;
    for (int count = 0;; ++count) {
        // Computed from the count rather than by adding up steps, so rounding errors do not build
        // up. From 100 with step 8 and limit 200 the walk upwards ends with 196 (count 12),
        // downwards with 4.
        const double at = upwards ? start + count * step : start - count * step;
        if (upwards ? at >= limit : at < 0.0)
            break;
        // In that example count 10, at 180, gets thickness 2; without thin lines just 100 and 180
        // are drawn.
        const int thickness = count == 0 ? 3 : count % 10 == 0 ? 2 : 1;
        if (thickness == 1 && !thinLines)
            continue;
        draw(Round(at), thickness);
    }
}

} // namespace

void DrawGridLines(cv::Mat& image, const cv::Point& centre, double scale, const cv::Scalar& colour, bool thinLines)
{
    const int columns = image.cols;
    const int rows = image.rows;
    auto vertical = [&](int x, int thickness) {
        cv::line(image, cv::Point(x, 0), cv::Point(x, rows), colour, thickness, cv::LINE_AA);
    };
    auto horizontal = [&](int y, int thickness) {
        cv::line(image, cv::Point(0, y), cv::Point(columns, y), colour, thickness, cv::LINE_AA);
    };
    // The two walks of a pair both begin with count 0, so the centre line is drawn twice at the
    // same place.
    Walk(centre.x, scale, columns, true, thinLines, vertical);
    Walk(centre.x, scale, columns, false, thinLines, vertical);
    Walk(centre.y, scale, rows, true, thinLines, horizontal);
    Walk(centre.y, scale, rows, false, thinLines, horizontal);
}

void DrawHorizontalGridLines(cv::Mat& image, const cv::Point& centre, double scale, const cv::Scalar& colour)
{
    const int columns = image.cols;
    auto horizontal = [&](int y, int thickness) {
        cv::line(image, cv::Point(0, y), cv::Point(columns, y), colour, thickness, cv::LINE_AA);
    };
    Walk(centre.y, scale, image.rows, true, true, horizontal);
    Walk(centre.y, scale, image.rows, false, true, horizontal);
}

void DrawLensSide(cv::Mat& image, const cv::Point& centre, double scale, int side)
{
    std::string letter;
    cv::Point at;
    if (side == kRight) {
        letter = "R";
        // putText takes the lower left corner of the text. For centre (200, 150) and scale 20 this
        // is (145, 210); the offset follows the scale, the letter size does not.
        at = cv::Point(static_cast<int>(centre.x - 2.75 * scale), static_cast<int>(centre.y + 3.0 * scale));
    } else if (side == kLeft) {
        letter = "L";
        at = cv::Point(static_cast<int>(centre.x - 2.0 * scale), static_cast<int>(centre.y + 2.0 * scale));
    } else {
        return;
    }
    cv::putText(image, letter, at, cv::FONT_HERSHEY_SIMPLEX, 4.0, cv::Scalar(0, 0, 0), 3, cv::LINE_8);
}

void DrawOutline(cv::Mat& image, const cv::Point& centre, double scale,
                 const std::vector<std::pair<double, double>>& points, const cv::Scalar& colour)
{
    if (points.empty())
        return;
    std::vector<cv::Point> pixels;
    pixels.reserve(points.size());
    for (const auto& [x, y] : points)
        pixels.push_back(ToPixel(centre, scale, x, y));
    cv::polylines(image, pixels, true, colour, 2, cv::LINE_AA);
}

std::vector<cv::Point> DrillFeaturePoints(NJob::NEye& eye, NJob::NLens& lens, int feature, const cv::Point& centre,
                                          double scale)
{
    NEdgeProfile::NLensProfileDrill drill(&eye, &lens);
    std::vector<NEdgeProfile::NLensProfileReference> front;
    std::vector<NEdgeProfile::NLensProfileReference> back;
    // Both lists are filled, but the points come from the front one; an empty list or a lone
    // centre gives no points.
    drill.GetEdgeProfile(feature, &front, &back);
    std::vector<cv::Point> pixels;
    // The first reference is the feature's centre.
    for (size_t i = 1; i < front.size(); ++i) {
        // Polar to pixel: r = 2 at a quarter turn with scale 10 lies 20 pixels above the centre,
        // as the sine is subtracted.
        const double r = front[i].R.GetValue();
        const double a = front[i].A.GetRadians();
        pixels.emplace_back(Round(centre.x + std::cos(a) * r * scale), Round(centre.y - std::sin(a) * r * scale));
    }
    return pixels;
}

std::string EncodePng64(const cv::Mat& image)
{
    std::vector<unsigned char> bytes;
    // imencode takes the channels as blue, green, red, the order the drawing colours use.
    cv::imencode(".png", image, bytes);
    NUtils::NImagePNG png;
    png.Set(bytes);
    return "png64." + png.Base64Encode();
}

} // namespace NLensDrawing
