/*
 * Draws a set of instruction pictures in code and delivers them as PNG data or files. Small
 * helpers paint signs, lenses and machine parts onto the canvas they are given; Book pairs a
 * relative file name with a function that combines them at fixed pixel positions. TheBook builds
 * that table once, and the public functions work from it: DrawPicture finds a name, paints a fresh
 * canvas and encodes it, and WritePictures does so for the names PictureNames lists. What is
 * painted later covers what was painted before, so the order of calls inside a drawing matters.
 */
#include "app/pictures/NPictureBook.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace NPictures {

namespace {

// Colours, as OpenCV keeps them (blue, green, red).
const cv::Scalar kPaper(255, 255, 255);
const cv::Scalar kInk(45, 45, 45);
const cv::Scalar kLensFill(245, 228, 200);
const cv::Scalar kLensEdge(170, 100, 40);
const cv::Scalar kMetal(200, 200, 200);
const cv::Scalar kMetalDark(115, 115, 115);
// Red, since the third channel is the strong one. It is the default of the arrows and measures, so
// what the user should move or look at stands out from the grey machine.
const cv::Scalar kMove(40, 40, 215);
// Green, for the tick, the idle lamp, the reset sign and the force parts.
const cv::Scalar kMark(40, 150, 40);
const cv::Scalar kTool(80, 160, 215);

// Anti-aliased lines need an 8-bit image, which the CV_8UC3 canvas is.
constexpr int kLine = cv::LINE_AA;

// The start of each picture: white paper with a thin grey frame. cv::Mat takes rows before
// columns, hence the height first, while points are x before y. The rectangle includes both
// corners, so the last visible pixel is at size minus 1.
cv::Mat Blank()
{
    cv::Mat canvas(kHeight, kWidth, CV_8UC3, kPaper);
    cv::rectangle(canvas, {0, 0}, {kWidth - 1, kHeight - 1}, kMetal, 1);
    return canvas;
}

// ---------------------------------------------------------------- signs

void Arrow(cv::Mat& c, cv::Point from, cv::Point to, const cv::Scalar& colour = kMove)
{
    // OpenCV takes the head's size as a fraction of the arrow's length. Dividing 14 by the length
    // keeps heads at about 14 pixels however long the arrow is: 70 pixels long gives 0.2. Two
    // equal points would divide by zero and get the fixed 0.2 instead.
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    cv::arrowedLine(c, from, to, colour, 3, kLine, 0, length > 0 ? 14.0 / length : 0.2);
}

// A measure between two points: arrow heads at both ends.
void Measure(cv::Mat& c, cv::Point a, cv::Point b, const cv::Scalar& colour = kMove)
{
    // Both arrows start in the middle, so their heads point outwards. Each head is sized from its
    // own half: ends 40 pixels apart give halves of 20 and a fraction of 0.7.
    const cv::Point middle = (a + b) / 2;
    Arrow(c, middle, a, colour);
    Arrow(c, middle, b, colour);
}

// An arc of a circle from one angle to another (degrees, clockwise on the
// screen), with an arrow head at its end.
void TurnArrow(cv::Mat& c, cv::Point centre, int radius, double from, double to,
               const cv::Scalar& colour = kMove)
{
    // With from greater than to, OpenCV swaps the two and draws the same arc, so the direction
    // shows only in the head. From 330 to 120 the arc covers 120 to 330 and the head sits at 120,
    // pointing counter-clockwise.
    cv::ellipse(c, centre, {radius, radius}, 0, from, to, colour, 3, kLine);
    const double end = to * std::numbers::pi / 180.0;
    // The head is a short straight arrow whose tail lies 0.35 radians (about 20 degrees) before
    // the end, on the side the turn comes from. The sign makes that hold for both directions.
    const double step = (to > from ? 1.0 : -1.0) * 0.35;
    const cv::Point tip(centre.x + static_cast<int>(radius * std::cos(end)),
                        centre.y + static_cast<int>(radius * std::sin(end)));
    const cv::Point back(centre.x + static_cast<int>(radius * std::cos(end - step)),
                         centre.y + static_cast<int>(radius * std::sin(end - step)));
    // The chord from back to tip is about 0.35 of the radius, and the factor 1.5 makes the head
    // longer than that chord: at radius 55 the chord is about 19 pixels and the head about 29.
    cv::arrowedLine(c, back, tip, colour, 3, kLine, 0, 1.5);
}

// A tick around the given point. The polyline stays open; closing it would join the two ends into
// a triangle.
void Check(cv::Mat& c, cv::Point at)
{
    const std::vector<cv::Point> tick{{at.x - 14, at.y}, {at.x - 4, at.y + 11}, {at.x + 16, at.y - 13}};
    cv::polylines(c, tick, false, kMark, 5, kLine);
}

// Writes text with its lower left corner at the point, as putText does, so callers place the
// baseline and not the middle.
void Number(cv::Mat& c, const std::string& digits, cv::Point at, const cv::Scalar& colour = kInk)
{
    cv::putText(c, digits, at, cv::FONT_HERSHEY_SIMPLEX, 0.7, colour, 2, kLine);
}

// ---------------------------------------------------------------- lenses

// A lens seen from the front: round as it comes (uncut) or in a frame's
// shape once edged. With its centre mark and the horizontal axis.
void LensFront(cv::Mat& c, cv::Point centre, int rx, int ry, bool edged)
{
    std::vector<cv::Point> outline;
    // The outline is a superellipse. The exponent 1 gives a plain ellipse, a circle when rx equals
    // ry; 2/2.8 (about 0.71) pushes the corners outwards: at 45 degrees the factor grows from 0.71
    // to 0.78.
    const double power = edged ? 2.0 / 2.8 : 1.0;
    for (int i = 0; i < 120; ++i) {
        const double a = 2.0 * std::numbers::pi * i / 120.0;
        // The power is taken of the absolute value and the sign put back afterwards, because a
        // negative base with a fractional exponent gives NaN, and three quarters of the outline
        // would be lost.
        const double x = std::copysign(std::pow(std::abs(std::cos(a)), power), std::cos(a));
        const double y = std::copysign(std::pow(std::abs(std::sin(a)), power), std::sin(a));
        // An edged lens is a little narrower towards the nose (left).
        const double taper = edged && x < 0 ? 1.0 + 0.12 * x : 1.0;
        // x runs from -1 at the left to 1 at the right, so the taper acts on the left half only:
        // at x = -0.5 the height falls to 94 %, and at x = 0 both halves meet without a step.
        outline.emplace_back(centre.x + static_cast<int>(rx * x), centre.y + static_cast<int>(ry * y * taper));
    }
    cv::fillPoly(c, std::vector<std::vector<cv::Point>>{outline}, kLensFill, kLine);
    cv::polylines(c, outline, true, kLensEdge, 2, kLine);
    cv::line(c, {centre.x - rx + 6, centre.y}, {centre.x + rx - 6, centre.y}, kLensEdge, 1, kLine);
    cv::drawMarker(c, centre, kLensEdge, cv::MARKER_CROSS, 14, 2, kLine);
}

// The form of a lens's rim, for the side view and the close-up alike. Square adds nothing to the
// outline.
enum class Edge { Square, Bevel, Groove };

// A lens cut through, standing as in the clamp: height 2*half, the front to
// the left, curved by its base (0 flat, 6 strongly curved), with the edge it
// was given.
void LensProfile(cv::Mat& c, cv::Point centre, int half, int thick, int base, Edge edge)
{
    // The curve is a parabola: the middle stays in place and both ends shift to the right, which
    // leaves the front bulging to the left. With base 6 and half 80 the ends shift by 0.0042 *
    // 6400, cut to 26 pixels; with base 0 both faces are straight.
    const double bend = base * 0.0007;
    auto sag = [&](int s) { return static_cast<int>(bend * s * s); };
    std::vector<cv::Point> shape;
    const int tip = edge == Edge::Bevel ? 7 : 0;
    // The front face runs from top to bottom in steps of 4. It ends exactly at the rim when half
    // is even, as with the 68, 70, 78 and 80 used here; an odd half would stop 2 pixels short.
    for (int s = -half; s <= half; s += 4)
        shape.emplace_back(centre.x - thick / 2 + sag(s), centre.y + s);
    // The rim's middle point lies halfway through the thickness. For a bevel it stands 7 pixels
    // beyond the rim and forms the peak; otherwise it lies on the straight line between the faces
    // and changes nothing.
    shape.emplace_back(centre.x + sag(half), centre.y + half + tip);
    // The back face runs from bottom to top, so that the outline goes round once. In the same
    // direction as the front it would cross itself and the fill would break up.
    for (int s = half; s >= -half; s -= 4)
        shape.emplace_back(centre.x + thick / 2 + sag(s), centre.y + s);
    shape.emplace_back(centre.x + sag(half), centre.y - half - tip);
    cv::fillPoly(c, std::vector<std::vector<cv::Point>>{shape}, kLensFill, kLine);
    cv::polylines(c, shape, true, kLensEdge, 2, kLine);
    if (edge == Edge::Groove) {
        for (int end : {-1, 1})
            cv::line(c, {centre.x + sag(half) - 2, centre.y + end * half},
                     {centre.x + sag(half) - 2, centre.y + end * (half - 6)}, kPaper, 3);
    }
}

// The two clamp shafts, coming from the left (chuck) and the right (clamp),
// apart by the gap at the centre and reaching that far each way.
void Shafts(cv::Mat& c, cv::Point centre, int gap, int reach = kWidth)
{
    // Both ends are held 8 pixels inside the canvas. The default reach is a whole canvas width, so
    // it is cut there and the shafts run across the picture; a reach of 60 gives short stubs
    // beside a lens.
    const int left = std::max(8, centre.x - reach);
    const int right = std::min(kWidth - 8, centre.x + reach);
    cv::rectangle(c, {left, centre.y - 9}, {centre.x - gap / 2, centre.y + 9}, kMetal, cv::FILLED);
    cv::rectangle(c, {left, centre.y - 9}, {centre.x - gap / 2, centre.y + 9}, kMetalDark, 2);
    cv::rectangle(c, {centre.x + gap / 2, centre.y - 9}, {right, centre.y + 9}, kMetal, cv::FILLED);
    cv::rectangle(c, {centre.x + gap / 2, centre.y - 9}, {right, centre.y + 9}, kMetalDark, 2);
}

// A lens held between the shafts, seen from the side.
void HeldLens(cv::Mat& c, cv::Point centre, int base, Edge edge)
{
    // The gap grows with the curve, 14 pixels for a flat lens and 20 for base 6. The lens is 12
    // thick and its middle does not shift, so the shaft ends stay clear of it.
    Shafts(c, centre, 14 + base, 60);
    LensProfile(c, centre, 80, 12, base, edge);
}

// One edge of a lens much enlarged: the lens comes from below, its edge at
// the top with the form it was given. Returns the edge's middle.
cv::Point EdgeCloseUp(cv::Mat& c, Edge edge)
{
    // Drawings in Book repeat these positions as plain numbers (110 and 210 for the shoulders, 45
    // for the bevel's height) to trace a flank or a corner over the outline. Move them here and
    // those must follow.
    const int left = 110;
    const int right = 210;
    const int top = 90;
    std::vector<cv::Point> shape{{left, kHeight - 20}, {left, top}};
    if (edge == Edge::Bevel) {
        // The bevel's peak stands 45 pixels above the shoulders, at (160, 45).
        shape.push_back({(left + right) / 2, top - 45});
    } else if (edge == Edge::Groove) {
        // The slot is 30 pixels wide and 25 deep. Its points go in from left to right, between the
        // left and the right shoulder, to keep the outline in order.
        shape.insert(shape.end(), {{145, top}, {145, top + 25}, {175, top + 25}, {175, top}});
    }
    shape.push_back({right, top});
    shape.push_back({right, kHeight - 20});
    cv::fillPoly(c, std::vector<std::vector<cv::Point>>{shape}, kLensFill, kLine);
    cv::polylines(c, shape, true, kLensEdge, 3, kLine);
    // This is the middle at shoulder height, (160, 90), for each form. With a bevel it is not the
    // peak, so callers subtract 45 to reach that.
    return {(left + right) / 2, top};
}

// ---------------------------------------------------------------- machine

// The machine's cutting chamber seen from the front, its lid closed or open.
void Chamber(cv::Mat& c, bool lidClosed)
{
    cv::rectangle(c, {30, 70}, {290, 220}, kMetalDark, 3, kLine);
    if (lidClosed) {
        cv::rectangle(c, {26, 52}, {294, 70}, kMetal, cv::FILLED);
        cv::rectangle(c, {26, 52}, {294, 70}, kMetalDark, 2, kLine);
    } else {
        // The open lid is a bar tilted up from the chamber's upper left corner, where it seems
        // hinged. Either lid is painted after the chamber, so it covers the frame there.
        const std::vector<cv::Point> lid{{30, 70}, {70, 14}, {86, 22}, {46, 76}};
        cv::fillPoly(c, std::vector<std::vector<cv::Point>>{lid}, kMetal, kLine);
        cv::polylines(c, lid, true, kMetalDark, 2, kLine);
    }
}

// A grinding wheel seen along its axis, with its hub.
void Wheel(cv::Mat& c, cv::Point centre, int radius)
{
    cv::circle(c, centre, radius, kTool, cv::FILLED, kLine);
    cv::circle(c, centre, radius, kMetalDark, 2, kLine);
    // The hub follows the wheel in whole pixels: radius 60 gives 15, radius 18 gives 4.
    cv::circle(c, centre, radius / 4, kMetal, cv::FILLED, kLine);
    cv::circle(c, centre, radius / 4, kMetalDark, 2, kLine);
}

// The round steel disk used for calibrations, seen from the front.
void Disk(cv::Mat& c, cv::Point centre, int radius)
{
    cv::circle(c, centre, radius, kMetal, cv::FILLED, kLine);
    cv::circle(c, centre, radius, kMetalDark, 3, kLine);
    // The hole keeps its size whatever the disk's radius, so a disk must be clearly larger than
    // 10.
    cv::circle(c, centre, 10, kPaper, cv::FILLED, kLine);
    cv::circle(c, centre, 10, kMetalDark, 2, kLine);
}

// A dial indicator: its face with the needle at the angle (degrees), and the
// plunger pointing down from it to the point it touches.
void Indicator(cv::Mat& c, cv::Point face, double needle, cv::Point touches)
{
    // The plunger is drawn from the centre of the dial first; the filled face then covers its
    // upper part, and it seems to come out of the rim.
    cv::line(c, face, touches, kMetalDark, 4, kLine);
    cv::circle(c, face, 34, kPaper, cv::FILLED, kLine);
    cv::circle(c, face, 34, kInk, 3, kLine);
    for (int i = 0; i < 12; ++i) {
        const double a = i * std::numbers::pi / 6.0;
        cv::line(c, face + cv::Point(static_cast<int>(27 * std::cos(a)), static_cast<int>(27 * std::sin(a))),
                 face + cv::Point(static_cast<int>(32 * std::cos(a)), static_cast<int>(32 * std::sin(a))), kInk, 1,
                 kLine);
    }
    // Taking off 90 degrees puts zero at the top, and positive angles turn clockwise: 90 points
    // right, -60 to the upper left.
    const double a = (needle - 90.0) * std::numbers::pi / 180.0;
    cv::line(c, face, face + cv::Point(static_cast<int>(25 * std::cos(a)), static_cast<int>(25 * std::sin(a))), kMove,
             2, kLine);
}

// The drill bit, its tip at the point.
void DrillBit(cv::Mat& c, cv::Point tip, int length)
{
    // The point given is the lowest one; the shank rises by length and the holder sits 30 pixels
    // high on top of it. With the tip at 150 and length 70 the shank ends at 80 and the holder at
    // 50.
    const std::vector<cv::Point> bit{
        {tip.x - 5, tip.y - 10}, {tip.x, tip.y}, {tip.x + 5, tip.y - 10}, {tip.x + 5, tip.y - length}, {tip.x - 5, tip.y - length}};
    cv::fillPoly(c, std::vector<std::vector<cv::Point>>{bit}, kTool, kLine);
    cv::polylines(c, bit, true, kMetalDark, 2, kLine);
    cv::rectangle(c, {tip.x - 14, tip.y - length - 30}, {tip.x + 14, tip.y - length}, kMetal, cv::FILLED);
    cv::rectangle(c, {tip.x - 14, tip.y - length - 30}, {tip.x + 14, tip.y - length}, kMetalDark, 2);
}

void Gear(cv::Mat& c, cv::Point centre, int radius)
{
    std::vector<cv::Point> teeth;
    for (int i = 0; i < 48; ++i) {
        const double a = 2.0 * std::numbers::pi * i / 48.0;
        // Points go in pairs, two on the outer radius and two on the inner, so 48 points make 12
        // teeth with flat tops. The inner radius is 8 less, so the radius has to be well above 8.
        const int r = (i / 2) % 2 == 0 ? radius : radius - 8;
        teeth.emplace_back(centre.x + static_cast<int>(r * std::cos(a)), centre.y + static_cast<int>(r * std::sin(a)));
    }
    cv::fillPoly(c, std::vector<std::vector<cv::Point>>{teeth}, kMetal, kLine);
    cv::polylines(c, teeth, true, kMetalDark, 2, kLine);
    cv::circle(c, centre, 6, kMetalDark, cv::FILLED, kLine);
}

// A block fixed on a shaft end or held in the chamber (fixture, sensor,
// sleeve), hatched to tell it from the machine's own parts.
void Block(cv::Mat& c, cv::Rect box, const cv::Scalar& colour = kTool)
{
    cv::rectangle(c, box, colour, cv::FILLED);
    // This view shares the canvas's pixels, so the hatching lands in the picture but is clipped to
    // the box. The intersection keeps the view within the canvas; OpenCV throws for one that
    // reaches outside.
    cv::Mat inside = c(box & cv::Rect(0, 0, c.cols, c.rows));
    // Each line rises to the right by the full height, so the first ones start left of the box to
    // fill its upper left corner. A box of 90 by 60 gets 15 lines, from x = -60 to 80.
    for (int x = -box.height; x < box.width; x += 10)
        cv::line(inside, {x, box.height}, {x + box.height, 0}, kMetalDark, 1, kLine);
    cv::rectangle(c, box, kMetalDark, 2);
}

// The digital gauge: its box and the reading.
void Gauge(cv::Mat& c, cv::Point corner)
{
    cv::rectangle(c, {corner.x, corner.y}, {corner.x + 110, corner.y + 70}, kMetal, cv::FILLED);
    cv::rectangle(c, {corner.x, corner.y}, {corner.x + 110, corner.y + 70}, kMetalDark, 2);
    cv::rectangle(c, {corner.x + 10, corner.y + 10}, {corner.x + 100, corner.y + 42}, kPaper, cv::FILLED);
    Number(c, "0.00", {corner.x + 24, corner.y + 35});
}

// A caliper gripping a lens edge to edge across the width.
void Caliper(cv::Mat& c, int left, int right, int y)
{
    cv::rectangle(c, {left - 20, y - 72}, {right + 30, y - 58}, kMetal, cv::FILLED);
    cv::rectangle(c, {left - 20, y - 72}, {right + 30, y - 58}, kMetalDark, 2);
    // The jaws' inner faces stand exactly at left and right and their 12 pixels of width go
    // outwards, so a lens drawn between the same two values just touches them. Left must be the
    // smaller value.
    for (int x : {left, right}) {
        const int side = x == left ? -1 : 1;
        const std::vector<cv::Point> jaw{{x + side * 12, y - 58}, {x + side * 12, y + 10}, {x, y + 10}, {x, y - 58}};
        cv::fillPoly(c, std::vector<std::vector<cv::Point>>{jaw}, kMetal, kLine);
        cv::polylines(c, jaw, true, kMetalDark, 2, kLine);
    }
    cv::rectangle(c, {(left + right) / 2 - 34, y - 100}, {(left + right) / 2 + 34, y - 72}, kPaper, cv::FILLED);
    cv::rectangle(c, {(left + right) / 2 - 34, y - 100}, {(left + right) / 2 + 34, y - 72}, kInk, 2);
}

// ---------------------------------------------------------------- pictures

using Drawing = std::function<void(cv::Mat&)>;

// The machine's axis in most pictures. The clamp, chuck and fixture drawings and their arrows are
// placed relative to it, so they move together.
const cv::Point kMiddle(kWidth / 2, 128);

// A lens of a calibration: the front view of the lens left and its profile,
// held in the clamp, right; an unload picture shows it taken out upwards.
Drawing CalibrationLens(int base, Edge edge, bool edged, bool unload)
{
    // The values are captured by copy because the drawing runs long after this function has
    // returned; a reference would dangle. The same holds for the other functions that return a
    // Drawing.
    return [=](cv::Mat& c) {
        LensFront(c, {95, 122}, 72, edged ? 52 : 72, edged);
        const cv::Point held(240, 128);
        if (unload) {
            // For unloading, the shafts stand 40 apart and the lens sits 14 higher, so it reads as
            // released; the arrow beside it shows the way out.
            Shafts(c, held, 40, 60);
            LensProfile(c, held + cv::Point(0, -14), 70, 12, base, edge);
            Arrow(c, {296, 110}, {296, 30});
        } else {
            Shafts(c, held, 14 + base, 60);
            LensProfile(c, held, 70, 12, base, edge);
        }
    };
}

// An uncut lens of a given size: front view with its diameter measured.
Drawing SizedLens(int base, const std::string& millimetres)
{
    return [=](cv::Mat& c) {
        // The text decides the drawn size: "80" gives radius 78 and other text 68. The label
        // itself is printed as it was passed.
        const int radius = millimetres == "80" ? 78 : 68;
        LensFront(c, {110, 125}, radius, radius, false);
        Measure(c, {110 - radius, 125}, {110 + radius, 125});
        Number(c, millimetres, {96, 118 - radius / 2});
        LensProfile(c, {260, 125}, radius, 12, base, Edge::Square);
    };
}

// A part put into the machine (towards the centre) or taken out of it.
Drawing InOut(std::function<void(cv::Mat&)> part, cv::Point at, bool install)
{
    // The part looks the same for putting in and taking out; only the arrow's direction tells them
    // apart. The arrow is painted last and runs between y = 26 and 28 pixels above the anchor: an
    // anchor at 128 gives 26 to 100.
    return [=](cv::Mat& c) {
        part(c);
        const cv::Point outside(at.x, 26);
        if (install)
            Arrow(c, outside, at + cv::Point(0, -28));
        else
            Arrow(c, at + cv::Point(0, -28), outside);
    };
}

// The gap of 60 ends the right shaft 30 pixels from the middle, where the plate begins. The plate
// covers 30 to 44, so its centre is 37, the offset the install and remove arrows use.
void ClampEnd(cv::Mat& c)
{
    Shafts(c, kMiddle, 60);
    cv::rectangle(c, {kMiddle.x + 30, kMiddle.y - 24}, {kMiddle.x + 44, kMiddle.y + 24}, kMetalDark, cv::FILLED);
}

// The mirror case on the left shaft: the plate covers -52 to -30, with its centre at -41 for the
// arrows.
void ChuckEnd(cv::Mat& c)
{
    Shafts(c, kMiddle, 60);
    cv::rectangle(c, {kMiddle.x - 52, kMiddle.y - 20}, {kMiddle.x - 30, kMiddle.y + 20}, kMetalDark, cv::FILLED);
}

// The gap equals the block's width of 90, so the shafts end at its sides. Its top edge, 30 above
// the middle, is where the indicators touch.
void XFixture(cv::Mat& c)
{
    Shafts(c, kMiddle, 90);
    Block(c, {kMiddle.x - 45, kMiddle.y - 30, 90, 60});
}

std::vector<std::pair<std::string, Drawing>> Book()
{
    std::vector<std::pair<std::string, Drawing>> book;
    // The finished name is both the key DrawPicture compares and the path WritePictures writes to,
    // so a renamed entry is no longer found under its old name. Entries keep this order, and with
    // a name entered twice the first would be drawn.
    auto add = [&](const std::string& name, Drawing drawing) { book.emplace_back("CalImages/" + name + ".png", drawing); };

    // Calibration lenses: uncut sizes, bevelled and rimless, flat (0) and curved (6).
    add("0-Base80mm", SizedLens(0, "80"));
    add("6-Base70mm", SizedLens(6, "70"));
    // Makes eight entries, from "0-BaseBevel" to "6-BaseRimlessUnload".
    for (int base : {0, 6}) {
        const std::string prefix = std::to_string(base) + "-Base";
        add(prefix + "Bevel", CalibrationLens(base, Edge::Bevel, true, false));
        add(prefix + "BevelUnload", CalibrationLens(base, Edge::Bevel, true, true));
        add(prefix + "Rimless", CalibrationLens(base, Edge::Square, true, false));
        add(prefix + "RimlessUnload", CalibrationLens(base, Edge::Square, true, true));
    }
    add("CalibrationStartSize", [](cv::Mat& c) {
        LensFront(c, {160, 122}, 95, 95, false);
        Measure(c, {65, 122}, {255, 122});
        Measure(c, {160, 27}, {160, 217});
    });
    add("CalRimBevFirst", [](cv::Mat& c) {
        LensProfile(c, {70, 120}, 80, 14, 0, Edge::Square);
        Arrow(c, {110, 120}, {200, 120});
        LensProfile(c, {250, 120}, 80, 14, 0, Edge::Bevel);
    });
    add("CaliperBevel", [](cv::Mat& c) {
        LensFront(c, {160, 150}, 90, 62, true);
        Caliper(c, 70, 250, 150);
        // The bevel's peaks stand 8 pixels outside the lens, at x = 62 and 258. They are painted
        // after the caliper, or its jaws would hide them.
        for (const int x : {70, 250}) {
            const int out = x < 160 ? -8 : 8;
            const std::vector<cv::Point> tip{{x, 140}, {x + out, 150}, {x, 160}};
            cv::fillPoly(c, std::vector<std::vector<cv::Point>>{tip}, kLensEdge, kLine);
        }
    });
    add("CaliperRimless", [](cv::Mat& c) {
        LensFront(c, {160, 150}, 90, 62, true);
        Caliper(c, 70, 250, 150);
        cv::line(c, {70, 150}, {250, 150}, kLensEdge, 2, kLine);
    });
    add("LensAxis", [](cv::Mat& c) {
        LensFront(c, {160, 125}, 110, 80, true);
        cv::line(c, {20, 125}, {300, 125}, kMove, 2, kLine);
        TurnArrow(c, {160, 125}, 55, 200, 250);
    });

    // Edge forms and their adjustments.
    add("BevelAdjustment", [](cv::Mat& c) {
        const cv::Point tip = EdgeCloseUp(c, Edge::Bevel);
        // The measure lies at y = 30, above the peak at 45, so it does not cross the bevel.
        Measure(c, {tip.x - 70, tip.y - 60}, {tip.x + 70, tip.y - 60});
    });
    add("FrontBevelAdjustment", [](cv::Mat& c) {
        const cv::Point tip = EdgeCloseUp(c, Edge::Bevel);
        cv::line(c, {110, tip.y}, {tip.x, tip.y - 45}, kMove, 5, kLine);
        Measure(c, {60, tip.y - 40}, {60, tip.y + 40});
    });
    add("BackBevelAdjustment", [](cv::Mat& c) {
        const cv::Point tip = EdgeCloseUp(c, Edge::Bevel);
        cv::line(c, {tip.x, tip.y - 45}, {210, tip.y}, kMove, 5, kLine);
        Measure(c, {260, tip.y - 40}, {260, tip.y + 40});
    });
    add("BevelPolishAdjustment", [](cv::Mat& c) {
        const cv::Point tip = EdgeCloseUp(c, Edge::Bevel);
        // The wheel's centre is on the upper border, so only its lower half shows. It reaches down
        // to y = 40, 5 pixels above the bevel's peak.
        Wheel(c, {tip.x, 0}, 40);
        Measure(c, {tip.x - 90, tip.y}, {tip.x - 20, tip.y});
        Measure(c, {tip.x + 90, tip.y}, {tip.x + 20, tip.y});
    });
    add("BevelPolishSizeAdjustment", [](cv::Mat& c) {
        const cv::Point tip = EdgeCloseUp(c, Edge::Bevel);
        Wheel(c, {tip.x, 0}, 40);
        Measure(c, {tip.x + 80, tip.y - 60}, {tip.x + 80, tip.y + 40});
    });
    add("GrooveAdjustment", [](cv::Mat& c) {
        const cv::Point middle = EdgeCloseUp(c, Edge::Groove);
        Measure(c, {middle.x - 70, middle.y - 30}, {middle.x + 70, middle.y - 30});
    });
    add("GrooveDepth", [](cv::Mat& c) {
        const cv::Point middle = EdgeCloseUp(c, Edge::Groove);
        Measure(c, {middle.x + 80, middle.y - 20}, {middle.x + 80, middle.y + 45});
    });
    for (const auto& [side, x] : {std::pair<std::string, int>{"Right", 250}, {"Left", 70}}) {
        // The closure takes its own copy of x, since the list of pairs is gone when the loop ends.
        // The wheel's centre is 22 pixels further out and its radius 18, so at x = 250 it reaches
        // in to 254 and meets the lens, which ends at 255.
        add("GrooveAxis" + side, [x = x](cv::Mat& c) {
            LensFront(c, {160, 125}, 95, 70, true);
            Wheel(c, {x + (x > 160 ? 22 : -22), 125}, 18);
            Measure(c, {x, 60}, {x, 190});
        });
    }
    add("SafetyBevelBack", [](cv::Mat& c) {
        EdgeCloseUp(c, Edge::Square);
        // The triangle covers the right shoulder, 24 pixels along both sides, as a 45 degree cut.
        const std::vector<cv::Point> corner{{186, 90}, {210, 90}, {210, 114}};
        cv::fillPoly(c, std::vector<std::vector<cv::Point>>{corner}, kMove, kLine);
        Arrow(c, {270, 40}, {212, 92});
    });

    // The calibration disk and the wheels.
    add("LoadCalibrationDisk", InOut([](cv::Mat& c) { Shafts(c, kMiddle, 30); Disk(c, {kMiddle.x, kMiddle.y + 20}, 60); },
                                     {kMiddle.x, 112}, true));
    add("UnloadCalibrationDisk",
        InOut([](cv::Mat& c) { Shafts(c, kMiddle, 30); Disk(c, {kMiddle.x, kMiddle.y + 20}, 60); },
              {kMiddle.x, 112}, false));
    add("RotateForMaxRunout", [](cv::Mat& c) {
        Disk(c, {140, 135}, 80);
        // On the screen 90 degrees points down, so a turn from 20 to 160 passes below the centre.
        TurnArrow(c, {140, 135}, 45, 20, 160);
        Indicator(c, {255, 60}, 40, {215, 122});
    });
    add("RoughZ", [](cv::Mat& c) {
        Shafts(c, {110, 128}, 12);
        LensProfile(c, {110, 128}, 70, 14, 0, Edge::Square);
        Wheel(c, {230, 128}, 60);
        Measure(c, {130, 40}, {230, 40});
    });
    add("RemoveCutterTool", InOut([](cv::Mat& c) { Wheel(c, kMiddle + cv::Point(0, 20), 60); }, kMiddle, false));
    add("InstallCutterTool", InOut([](cv::Mat& c) { Wheel(c, kMiddle + cv::Point(0, 20), 60); }, kMiddle, true));

    // Drilling.
    add("DrillDistance", [](cv::Mat& c) {
        LensFront(c, {150, 130}, 120, 85, true);
        cv::circle(c, {215, 100}, 7, kInk, cv::FILLED, kLine);
        // The measure starts at the hole's right edge (215 + 7) and ends at 268, where the lens's
        // outline runs at that height.
        Measure(c, {222, 100}, {268, 100});
    });
    add("DrillHgt", [](cv::Mat& c) {
        cv::rectangle(c, {20, 193}, {300, 207}, kLensFill, cv::FILLED);
        cv::rectangle(c, {20, 193}, {300, 207}, kLensEdge, 2);
        DrillBit(c, {160, 150}, 70);
        // Spans the free space from the drill's tip at 150 to the lens's surface at 193.
        Measure(c, {200, 150}, {200, 193});
    });
    add("DrillPlacement", [](cv::Mat& c) {
        LensFront(c, {150, 125}, 120, 85, true);
        cv::circle(c, {235, 100}, 7, kInk, cv::FILLED, kLine);
        cv::drawMarker(c, {235, 100}, kMove, cv::MARKER_CROSS, 40, 2, kLine);
    });
    add("DrillTouch", [](cv::Mat& c) {
        cv::rectangle(c, {20, 180}, {300, 196}, kLensFill, cv::FILLED);
        cv::rectangle(c, {20, 180}, {300, 196}, kLensEdge, 2);
        // Here the tip is at 180, the lens's upper surface, so the two touch.
        DrillBit(c, {160, 180}, 80);
        cv::drawMarker(c, {160, 182}, kMove, cv::MARKER_STAR, 26, 2, kLine);
    });

    // Clamp, chuck and their parts.
    add("RemoveClamp", InOut(ClampEnd, {kMiddle.x + 37, kMiddle.y}, false));
    add("InstallClamp", InOut(ClampEnd, {kMiddle.x + 37, kMiddle.y}, true));
    add("RemoveChuck", InOut(ChuckEnd, {kMiddle.x - 41, kMiddle.y}, false));
    add("InstallChuck", InOut(ChuckEnd, {kMiddle.x - 41, kMiddle.y}, true));
    // The sleeve ends at the left shaft's end, -30, and is 80 long, so its centre is -70, the
    // anchor of both arrows.
    auto sleeve = [](cv::Mat& c) {
        Shafts(c, kMiddle, 60);
        Block(c, {kMiddle.x - 110, kMiddle.y - 16, 80, 32});
    };
    add("InstallChuckSleeve", InOut(sleeve, {kMiddle.x - 70, kMiddle.y}, true));
    add("RemoveChuckSleeve", InOut(sleeve, {kMiddle.x - 70, kMiddle.y}, false));
    add("InstallClampWingnut", [](cv::Mat& c) {
        ClampEnd(c);
        const cv::Point nut(kMiddle.x + 90, kMiddle.y);
        cv::ellipse(c, nut, {9, 40}, 0, 0, 360, kMetalDark, cv::FILLED, kLine);
        cv::circle(c, nut, 14, kMetal, cv::FILLED, kLine);
        cv::circle(c, nut, 14, kMetalDark, 2, kLine);
        // The radius of 50 clears the wings, which reach 40, and the turn from 200 to 320 passes
        // over the top.
        TurnArrow(c, nut, 50, 200, 320);
    });
    add("ClampGauge", [](cv::Mat& c) {
        Shafts(c, kMiddle, 40);
        Block(c, {kMiddle.x - 20, kMiddle.y - 45, 40, 90});
        Indicator(c, {kMiddle.x + 70, 50}, 120, {kMiddle.x + 20, kMiddle.y - 30});
    });
    auto forceClamp = [](cv::Mat& c) {
        Shafts(c, kMiddle, 60);
        Block(c, {kMiddle.x + 30, kMiddle.y - 28, 30, 56}, kMark);
    };
    add("InstallForceClamp", InOut(forceClamp, {kMiddle.x + 45, kMiddle.y}, true));
    add("RemoveForceClamp", InOut(forceClamp, {kMiddle.x + 45, kMiddle.y}, false));
    auto sensor = [](cv::Mat& c) {
        Shafts(c, kMiddle, 60);
        cv::rectangle(c, {kMiddle.x - 30, kMiddle.y - 22}, {kMiddle.x + 30, kMiddle.y + 22}, kMark, cv::FILLED);
        cv::rectangle(c, {kMiddle.x - 30, kMiddle.y - 22}, {kMiddle.x + 30, kMiddle.y + 22}, kMetalDark, 2);
    };
    add("InstallForceSensor", InOut(sensor, kMiddle, true));
    add("RemoveForceSensor", InOut(sensor, kMiddle, false));
    // The sensor drawing is captured by copy, since the local goes away when Book returns. The
    // chamber comes first and the wire last, so the wire stays visible where it leaves through the
    // floor at y = 220.
    add("RouteForceGaugeWire", [sensor](cv::Mat& c) {
        Chamber(c, false);
        sensor(c);
        const std::vector<cv::Point> wire{{kMiddle.x, kMiddle.y + 22}, {kMiddle.x, 200}, {250, 200}, {250, 232}};
        cv::polylines(c, wire, false, kInk, 3, kLine);
        Arrow(c, {200, 200}, {246, 200});
    });
    add("ForceGaugeReading", [](cv::Mat& c) {
        Gauge(c, {105, 70});
        Arrow(c, {70, 86}, {112, 86});
    });
    add("Gearbox", [](cv::Mat& c) {
        cv::rectangle(c, {40, 40}, {280, 210}, kMetalDark, 3);
        Gear(c, {120, 125}, 55);
        // The centres are 95 apart and the radii add up to 97, so the teeth overlap by 2 pixels
        // and look engaged.
        Gear(c, {215, 125}, 42);
    });
    add("GearboxLoosen", [](cv::Mat& c) {
        cv::rectangle(c, {40, 40}, {280, 210}, kMetalDark, 3);
        Gear(c, {120, 125}, 55);
        Gear(c, {215, 125}, 42);
        for (const cv::Point screw : {cv::Point(55, 55), cv::Point(265, 55)}) {
            cv::circle(c, screw, 7, kMove, cv::FILLED, kLine);
            // The start angle is the greater one, which makes the arrow turn counter-clockwise,
            // the way a screw is loosened.
            TurnArrow(c, screw, 18, 330, 120);
        }
    });

    // X axis: fixture, indicator and the shaft's centre.
    add("InstallXFixture", InOut(XFixture, kMiddle, true));
    add("RemoveXFixture", InOut(XFixture, kMiddle, false));
    auto indicatorOn = [](cv::Mat& c) {
        XFixture(c);
        Indicator(c, {kMiddle.x, 50}, 0, {kMiddle.x, kMiddle.y - 30});
    };
    // The anchor is 70 to the side because the dial, 34 in radius, stands above the middle and an
    // arrow there would cross it.
    add("InstallXIndicator", InOut(indicatorOn, {kMiddle.x + 70, kMiddle.y + 10}, true));
    add("RemoveXIndicator", InOut(indicatorOn, {kMiddle.x + 70, kMiddle.y + 10}, false));
    for (const auto& [side, sign] : {std::pair<std::string, int>{"Right", 1}, {"Left", -1}}) {
        // One drawing serves both sides: the sign mirrors the dial's place, the needle and the
        // arrow.
        add("Indicator" + side, [sign = sign](cv::Mat& c) {
            XFixture(c);
            Indicator(c, {kMiddle.x + sign * 40, 50}, sign * 60, {kMiddle.x + sign * 40, kMiddle.y - 30});
            Arrow(c, {kMiddle.x, 210}, {kMiddle.x + sign * 90, 210});
        });
    }
    add("PositionXAxisRunout", [indicatorOn](cv::Mat& c) {
        indicatorOn(c);
        TurnArrow(c, {kMiddle.x, kMiddle.y}, 60, 30, 150);
    });
    add("RecordXNumber", [](cv::Mat& c) {
        Indicator(c, {kMiddle.x, 110}, 75, {kMiddle.x, 230});
        cv::circle(c, {kMiddle.x, 110}, 42, kMove, 3, kLine);
        cv::rectangle(c, {220, 40}, {300, 90}, kPaper, cv::FILLED);
        cv::rectangle(c, {220, 40}, {300, 90}, kInk, 2);
        Arrow(c, {kMiddle.x + 44, 95}, {218, 70});
    });
    add("CenterXAxis", [](cv::Mat& c) {
        XFixture(c);
        cv::line(c, {kMiddle.x, 30}, {kMiddle.x, 220}, kMove, 2, kLine);
        Measure(c, {kMiddle.x - 100, 200}, {kMiddle.x + 100, 200});
    });
    add("ShiftShaftFindCenter", [](cv::Mat& c) {
        XFixture(c);
        Arrow(c, {kMiddle.x - 20, 200}, {kMiddle.x - 110, 200});
        Arrow(c, {kMiddle.x + 20, 200}, {kMiddle.x + 110, 200});
        cv::drawMarker(c, {kMiddle.x, 200}, kMark, cv::MARKER_TRIANGLE_UP, 20, 3, kLine);
    });

    // Cleaning brush.
    auto brush = [](cv::Mat& c) {
        cv::rectangle(c, {100, 110}, {220, 140}, kMetalDark, cv::FILLED);
        // Gives 15 bristles, from y = 140 to 185; MeasureCleaningBrush measures the same two
        // heights.
        for (int x = 104; x <= 216; x += 8)
            cv::line(c, {x, 140}, {x, 185}, kTool, 3, kLine);
    };
    add("LoadCleaningBrush", InOut(brush, {160, 130}, true));
    add("MeasureCleaningBrush", [brush](cv::Mat& c) {
        brush(c);
        Measure(c, {240, 140}, {240, 185});
    });

    // Machine states and general dialogs.
    add("LidClosed", [](cv::Mat& c) {
        Chamber(c, true);
        Arrow(c, {160, 12}, {160, 48});
        Check(c, {250, 140});
    });
    add("MACHINE_IDLE", [](cv::Mat& c) {
        Chamber(c, true);
        Shafts(c, {160, 145}, 60);
        cv::circle(c, {270, 90}, 9, kMark, cv::FILLED, kLine);
    });
    add("reset", [](cv::Mat& c) {
        // An arc of 300 degrees clockwise, open at the top, in green instead of the default red.
        TurnArrow(c, {160, 120}, 70, -60, 240, kMark);
        cv::circle(c, {160, 120}, 12, kMark, cv::FILLED, kLine);
    });
    // Added without the helper, because this path is not under CalImages.
    book.emplace_back("images/message/recut/LoadRecutLens.png", [](cv::Mat& c) {
        LensFront(c, {90, 125}, 70, 50, true);
        cv::circle(c, {90, 125}, 16, kTool, cv::FILLED, kLine); // the block on the lens
        HeldLens(c, {245, 128}, 6, Edge::Bevel);
        Arrow(c, {150, 125}, {220, 125});
    });
    return book;
}

// The table is built at the first call and kept until the program ends, so the reference stays
// valid. The language makes that first build happen once even when several threads call together.
const std::vector<std::pair<std::string, Drawing>>& TheBook()
{
    static const auto book = Book();
    return book;
}

} // namespace

// Copies of the names in the book's order; nothing is drawn here.
std::vector<std::string> PictureNames()
{
    std::vector<std::string> names;
    for (const auto& [name, drawing] : TheBook())
        names.push_back(name);
    return names;
}

// The name must match in full, folder and ".png" included, and in the same case. An unknown name
// gives an empty result and no exception, so callers have to test for it; a failed encoding
// throws. Each call paints a canvas of its own, and nothing is cached.
std::vector<unsigned char> DrawPicture(const std::string& name)
{
    for (const auto& [known, drawing] : TheBook()) {
        if (known != name)
            continue;
        cv::Mat canvas = Blank();
        drawing(canvas);
        std::vector<unsigned char> png;
        if (!cv::imencode(".png", canvas, png))
            throw std::runtime_error("cannot encode the picture " + name);
        return png;
    }
    return {};
}

// Existing files are overwritten. The first failure throws and ends the run, leaving the files
// written until then in place; the count is returned only when the whole book was written.
std::size_t WritePictures(const std::filesystem::path& folder)
{
    std::size_t written = 0;
    for (const std::string& name : PictureNames()) {
        const std::filesystem::path path = folder / name;
        std::error_code ec;
        // The error is not looked at here: without the folder the stream fails to open, and the
        // check after close reports it with the path.
        std::filesystem::create_directories(path.parent_path(), ec);
        const std::vector<unsigned char> png = DrawPicture(name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        // Closing before the check pushes out the buffered bytes, so a full disk is noticed as
        // well.
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + path.string());
        ++written;
    }
    return written;
}

} // namespace NPictures
