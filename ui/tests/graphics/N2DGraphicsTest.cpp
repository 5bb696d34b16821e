// The eye view: where each drawing step puts its colours, the published
// picture, when it redraws, and what a burst of changes and a failing
// drawing leave behind.

#include "GraphicsFixture.h"

#include "ui/graphics/draw/NScalarColorDefines.h"
#include "ui/graphics/view/N2DGraphics.h"

#include <opencv2/imgproc.hpp>

#include <thread>

using namespace graphicstest;
using namespace std::chrono_literals;

namespace {

// OpenCV orders channels blue, green, red, so kBlank is pure blue, kSelectedOutline pure red and
// kSelectedHole yellow. The drawing steps are checked against these values pixel by pixel, so
// changing a colour in the view means changing it here too.
const cv::Scalar kGrid(200, 127, 127);
const cv::Scalar kChuck(0, 255, 0);
const cv::Scalar kPad(255, 255, 0);
const cv::Scalar kBlank(255, 0, 0);
const cv::Scalar kSelectedHole(0, 255, 255);
const cv::Scalar kSelectedOutline(0, 0, 255);

// Each test builds its own view on the fixture's fake machine and job. The view gets pointers to
// both and is a local of the test body, so it is gone before the members it points to.
class N2DGraphicsTest : public testing::Test {
protected:
    std::unique_ptr<N2DGraphics> MakeView(int side)
    {
        return std::make_unique<N2DGraphics>(true, &machine, &job.tray, side);
    }
    // Waits until no picture has come for a while (long enough for a
    // request still waiting on a loaded machine).
    static void Settle(const PictureWatch& watch)
    {
        // No count equals -1, so the loop sleeps at least once. It ends only when a full 300 ms
        // passes without a new picture; a steady stream of pictures would keep it here.
        int count = -1;
        while (count != watch.Count()) {
            count = watch.Count();
            std::this_thread::sleep_for(300ms);
        }
    }

    FakeMachine machine;
    LensJob job;
};

// The bounding box of the black pixels of an image.
cv::Rect BlackBox(const cv::Mat& image)
{
    // The mask takes every pixel with all three channels from 0 to 40. With no such pixel the box
    // is empty and its height is 0.
    cv::Mat black;
    cv::inRange(image, cv::Scalar(0, 0, 0), cv::Scalar(40, 40, 40), black);
    return cv::boundingRect(black);
}

// The letter as the view should draw it: its text origin at (x, y).
cv::Mat Letter(const std::string& text, int x, int y)
{
    // LINE_8 draws without smoothing, so the same text at the same origin gives the same pixels
    // and the tests can ask for a difference of exactly 0.
    cv::Mat image = White(1280, 1280);
    cv::putText(image, text, cv::Point(x, y), cv::FONT_HERSHEY_SIMPLEX, 4.0, cv::Scalar(0, 0, 0), 3, cv::LINE_8);
    return image;
}

} // namespace

TEST(NScalarColorDefines, EachFrameTypeHasItsOutlineColour)
{
    // Only types 1, 2 and 4 have a colour of their own; the others listed, the negative one
    // included, fall back to the blank's colour.
    const std::vector<std::pair<int, cv::Scalar>> cases = {{0, kBlank},   {1, kPlastic}, {2, kPlastic},
                                                           {3, kBlank},   {4, kGroove},  {5, kBlank},
                                                           {-1, kBlank}};
    for (const auto& [type, colour] : cases)
        EXPECT_EQ(NScalarColorDefines::GetFrameColor(type), colour) << type;
}

TEST_F(N2DGraphicsTest, EachDrawingStepPutsItsColourWhereTheMillimetresSay)
{
    auto view = MakeView('R');
    // Pixels per millimetre at full size. The numbers below fit about 12.6: the tenth grid line is
    // at 766, which is 126 pixels right of the centre at 640.
    const double s = N2DGraphics::kFullScale;
    ASSERT_EQ(view->GetScale(), s);
    const int c = N2DGraphics::kLayerSize / 2;

    cv::Mat image = White(1280, 1280);
    view->DrawGridLines(image);
    // The row c + 57 is about 4.5 millimetres below the centre, midway between two horizontal
    // lines, so only a vertical line can give the grid colour here.
    EXPECT_LT(NearestColour(image, c, c + 57, kGrid, 0), 12) << "centre line";
    EXPECT_LT(NearestColour(image, c + 1, c + 57, kGrid, 0), 12) << "centre line, 3 pixels";
    EXPECT_LT(NearestColour(image, 766, c + 57, kGrid, 1), 12) << "tenth line";
    EXPECT_LT(NearestColour(image, 653, c + 57, kGrid, 1), 60) << "1 mm line";
    EXPECT_EQ(Distance(image.at<cv::Vec3b>(c + 57, 646), kWhite), 0) << "between lines";

    // A chuck of 45 x 31 mm: half-axes of 22 and 15 whole millimetres.
    image = White(1280, 1280);
    // 22 mm come to about 277 pixels and 15 mm to 189. An unrounded half-axis of 22.5 mm would
    // reach about 283 and colour the pixel at c + 282, which must stay white. Note that at() takes
    // the row first, while NearestColour takes x first.
    view->DrawChuck(image);
    EXPECT_EQ(Distance(image.at<cv::Vec3b>(c, c + 277), kChuck), 0);
    EXPECT_EQ(Distance(image.at<cv::Vec3b>(c - 189, c), kChuck), 0);
    EXPECT_EQ(Distance(image.at<cv::Vec3b>(c, c + 282), kWhite), 0);
    view->DrawBlockPad(image);
    EXPECT_EQ(Distance(image.at<cv::Vec3b>(c, c + 113), kPad), 0) << "19 x 19 pad: 9 mm half-axes";

    // The blank: 70 mm around the block centre less the offsets (3, 2).
    image = White(1280, 1280);
    view->DrawLensDiameter(image);
    // With 12.6 pixels per millimetre the centre moves from (640, 640) to about (602, 615), and
    // the radius is about 441 pixels.
    const int bx = static_cast<int>(std::lround(c - s * 3.0));
    const int by = static_cast<int>(std::lround(c - s * 2.0));
    const int r = static_cast<int>(s * 35.0);
    EXPECT_LT(NearestColour(image, bx + r, by, kBlank, 1), 1);
    EXPECT_LT(NearestColour(image, bx, by - r, kBlank, 1), 1);
    // Five pixels inside the circle the image is still white: the blank is a line, not a filled
    // disc.
    EXPECT_EQ(Distance(image.at<cv::Vec3b>(by, bx + r - 5), kWhite), 0);

    // The outline in the groove colour: (25, 0) and (0, 15) mm.
    image = White(1280, 1280);
    view->DrawLensEdge(image);
    // Millimetres count upwards but image rows count downwards, so a positive y is subtracted from
    // c.
    EXPECT_LT(NearestColour(image, static_cast<int>(std::lround(c + 25 * s)), c, kGroove, 1), 40);
    EXPECT_LT(NearestColour(image, c, static_cast<int>(std::lround(c - 15 * s)), kGroove, 1), 40);
    EXPECT_EQ(Distance(image.at<cv::Vec3b>(c, c), kWhite), 0);

    // The holes, then the first one highlighted.
    const int hx = static_cast<int>(std::lround(c + 12 * s));
    // The first hole is at (12, 5) mm, about pixel (791, 577); the second, checked below, is at
    // (-15, -3) mm, so its row is c + 3 s.
    const int hy = static_cast<int>(std::lround(c - 5 * s));
    const int hr = static_cast<int>(1.5 * s);
    image = White(1280, 1280);
    view->DrawDrillFeatures(image);
    EXPECT_EQ(Distance(image.at<cv::Vec3b>(hy, hx), kHole), 0);
    EXPECT_EQ(Distance(image.at<cv::Vec3b>(static_cast<int>(std::lround(c + 3 * s)),
                                           static_cast<int>(std::lround(c - 15 * s))),
                       kHole),
              0)
        << "second hole";
    // The index counts from 0. Selecting a hole changes its fill and adds an outline at its
    // radius, hence the probes at the hole's centre and at hr from it.
    job.tray.Frame.RightEye.Drill.SelectedIndex.SetValue(0);
    image = White(1280, 1280);
    view->DrawDrillFeatures(image);
    EXPECT_EQ(Distance(image.at<cv::Vec3b>(hy, hx), kSelectedHole), 0);
    EXPECT_LT(NearestColour(image, hx + hr, hy, kSelectedOutline, 1), 1);
    EXPECT_LT(NearestColour(image, hx, hy - hr, kSelectedOutline, 1), 1);
    EXPECT_EQ(Distance(image.at<cv::Vec3b>(static_cast<int>(std::lround(c + 3 * s)),
                                           static_cast<int>(std::lround(c - 15 * s))),
                       kHole),
              0)
        << "the other hole keeps its colour";

    // The side letter, its lower left corner at (c - 2.75 s, c + 3 s).
    image = White(1280, 1280);
    view->DrawLensSide(image);
    EXPECT_EQ(cv::norm(image, Letter("R", static_cast<int>(c - 2.75 * s), static_cast<int>(c + 3 * s))), 0.0);
    // Two blank images would also differ by 0, so this makes sure that a letter of real size was
    // drawn.
    EXPECT_GT(BlackBox(image).height, 60);

    // The sizes as text.
    view->DrawABCSizes(image);
    // A and B are the full width and height of the outline probed above: twice 25 mm and twice 15
    // mm. C is taken from the shape itself.
    char expected[96];
    std::snprintf(expected, sizeof expected, "A: 50.0 B: 30.0 C: %.1f", job.tray.RightLens.EdgeShape.GetC());
    EXPECT_EQ(job.tray.RightLens.ABCSize.GetValue(), expected);
}

TEST_F(N2DGraphicsTest, TheLeftViewDrawsTheLeftEyeAndItsLetter)
{
    auto view = MakeView('L');
    const double s = N2DGraphics::kFullScale;
    const int c = 640;
    cv::Mat image = White(1280, 1280);
    view->DrawLensEdge(image);
    view->DrawDrillFeatures(image);
    // The left outline reaches 20 mm to the right, not 25, and has another colour, so a view that
    // used the right eye's data would fail here.
    EXPECT_LT(NearestColour(image, static_cast<int>(std::lround(c + 20 * s)), c, kPlastic, 1), 40);
    EXPECT_EQ(Distance(image.at<cv::Vec3b>(c, static_cast<int>(std::lround(c + 10 * s))), kHole), 0);
    cv::Mat letter = White(1280, 1280);
    view->DrawLensSide(letter);
    EXPECT_EQ(cv::norm(letter, Letter("L", static_cast<int>(c - 2 * s), static_cast<int>(c + 2 * s))), 0.0);
}

TEST_F(N2DGraphicsTest, ThePublishedPictureIsAHalfSizePngOfEveryLayer)
{
    job.tray.JobDataReady.SetValue(true);
    auto view = MakeView('R');
    PictureWatch watch(view->GetEncodedImage());
    ASSERT_TRUE(watch.WaitFor(1)) << "the first picture comes soon after construction";
    const cv::Mat picture = Decode(watch.Last());
    ASSERT_FALSE(picture.empty());
    KeepArtefact("eye_view_right", picture);
    EXPECT_EQ(picture.cols, 640);
    EXPECT_EQ(picture.rows, 640);
    const cv::Rect all(0, 0, 640, 640);
    // Wide tolerances and minimum counts show that each layer is present in the smaller picture;
    // the exact places are checked on the single steps.
    EXPECT_GT(CountColour(picture, all, kGroove, 70), 100) << "outline";
    EXPECT_GT(CountColour(picture, all, kChuck, 90), 100) << "chuck";
    EXPECT_GT(CountColour(picture, all, kPad, 90), 50) << "block pad";
    EXPECT_GT(CountColour(picture, all, kBlank, 90), 100) << "blank";
    EXPECT_GT(CountColour(picture, all, kHole, 30), 20) << "holes";
    EXPECT_EQ(job.tray.RightLens.ABCSize.GetValue().rfind("A: 50.0 B: 30.0 C: ", 0), 0u);
}

TEST_F(N2DGraphicsTest, ChangesRedrawOnlyWhileTheJobDataIsReady)
{
    auto view = MakeView('R');
    // Held by pointer so that the watch can be destroyed before the view whose picture it follows.
    auto pictures = std::make_unique<PictureWatch>(view->GetEncodedImage());
    PictureWatch& watch = *pictures;
    ASSERT_TRUE(watch.WaitFor(1));
    // A late picture from construction would otherwise be counted as a redraw caused by the change
    // below.
    Settle(watch);
    const int first = watch.Count();

    job.tray.RightLens.Diameter.SetValue(60.0);
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(watch.Count(), first) << "no job data: no redraw";

    // Becoming ready is itself enough for a redraw, without another change of a lens value.
    job.tray.JobDataReady.SetValue(true);
    ASSERT_TRUE(watch.WaitFor(first + 1));
    Settle(watch);
    const int ready = watch.Count();

    job.tray.RightLens.Diameter.SetValue(65.0);
    ASSERT_TRUE(watch.WaitFor(ready + 1));
    Settle(watch);

    const int before = watch.Count();
    job.tray.JobDataReady.SetValue(false);
    job.tray.RightLens.Diameter.SetValue(66.0);
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(watch.Count(), before) << "the last picture stays";

    // Once the view is gone its values change freely.
    pictures.reset();
    // There is nothing to assert after this: a handler still attached to the job's values would
    // run on a destroyed view when they change.
    view.reset();
    job.tray.JobDataReady.SetValue(true);
    job.tray.RightLens.Diameter.SetValue(67.0);
}

TEST_F(N2DGraphicsTest, ABurstCostsOneOrTwoDrawingsAndEveryKindAskedForIsDrawn)
{
    job.tray.JobDataReady.SetValue(true);
    auto view = MakeView('R');
    PictureWatch watch(view->GetEncodedImage());
    ASSERT_TRUE(watch.WaitFor(1));
    Settle(watch);
    const int before = watch.Count();

    testing::internal::CaptureStdout();
    // Features first, then the chuck (the background) while that request waits.
    job.tray.Frame.RightEye.Drill.SelectedIndex.SetValue(0);
    // The two changes ask for different kinds of drawing. If a waiting request kept only the first
    // kind, the old chuck would stay in the picture checked below.
    machine.chucks.GoToID(machine.chucks.GetListItem(1)->GetId());
    for (int i = 0; i < 30; ++i)
        job.tray.RightLens.Diameter.SetValue(40.0 + i);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Not requesting redraw as still in progress"), std::string::npos);
    ASSERT_TRUE(watch.WaitFor(before + 1));
    Settle(watch);
    // That is 32 changes in all, one selection, one chuck and 30 diameters, for at most three
    // pictures.
    EXPECT_LE(watch.Count() - before, 3);

    const cv::Mat picture = Decode(watch.Last());
    ASSERT_FALSE(picture.empty());
    KeepArtefact("eye_view_after_burst", picture);
    // The published picture is half size, so a millimetre is about 6.3 pixels and the centre is at
    // 320.
    const double s = N2DGraphics::kFullScale / 2;
    // The new chuck, 19 x 17 mm, is drawn; the old one, 45 x 31 mm, is gone.
    EXPECT_LT(NearestColour(picture, 320, 320 - static_cast<int>(8 * s), kChuck, 1), 90);
    // The old half-axis of 22 mm ended about 138 pixels from the centre; no chuck colour may be
    // left there.
    EXPECT_GT(NearestColour(picture, 320 + 138, 320, kChuck, 1), 150);
    // The first hole is highlighted.
    EXPECT_LT(NearestColour(picture, 320 + static_cast<int>(std::lround(12 * s)),
                            320 - static_cast<int>(std::lround(5 * s)), kSelectedHole, 1),
              30);
    // The last diameter (69 mm) is the blank drawn.
    const int bx = static_cast<int>(std::lround(320 - s * 3.0));
    const int by = static_cast<int>(std::lround(320 - s * 2.0));
    // Half of 69 mm is 34.5 mm, about 217 pixels at this scale.
    EXPECT_LT(NearestColour(picture, bx + static_cast<int>(s * 34.5), by, kBlank, 2), 90);
}

TEST_F(N2DGraphicsTest, APictureWaitsWhileHeldAndIsPublishedOnceLetGo)
{
    // The page reads and starts to watch the picture of a view that is
    // already drawing: it holds the picture meanwhile.
    job.tray.JobDataReady.SetValue(true);
    auto view = MakeView('R');
    std::unique_ptr<PictureWatch> watch;
    {
        // The hold lasts until the closing brace. It must end before the wait below, as no picture
        // is published while it is held.
        const auto hold = view->HoldPicture();
        watch = std::make_unique<PictureWatch>(view->GetEncodedImage());
    }
    ASSERT_TRUE(watch->WaitFor(1));
    Settle(*watch);
    const int before = watch->Count();
    {
        const auto hold = view->HoldPicture();
        job.tray.RightLens.Diameter.SetValue(55.0);
        std::this_thread::sleep_for(600ms);
        EXPECT_EQ(watch->Count(), before) << "a picture was published while held";
    }
    // No further change is made: letting go must by itself bring out the picture that was waiting.
    EXPECT_TRUE(watch->WaitFor(before + 1));
}

TEST_F(N2DGraphicsTest, AFailedDrawingKeepsTheLastPictureAndIsDrawnWithTheNextRequest)
{
    // Set before the view is built, so that its very first drawing fails.
    machine.noProcessData = true;
    job.tray.JobDataReady.SetValue(true);
    auto view = MakeView('R');
    PictureWatch watch(view->GetEncodedImage());
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(watch.Count(), 0) << "nothing is published from a failed drawing";

    machine.noProcessData = false;
    // A features change also brings the background that failed.
    job.tray.Frame.RightEye.Drill.SelectedIndex.SetValue(1);
    ASSERT_TRUE(watch.WaitFor(1));
    const cv::Mat picture = Decode(watch.Last());
    ASSERT_FALSE(picture.empty());
    EXPECT_GT(CountColour(picture, cv::Rect(0, 0, 640, 640), kChuck, 90), 100);
    // The selection concerns only the holes, so chuck and grid can be here only if the failed
    // background was kept as still to be drawn.
    EXPECT_GT(CountColour(picture, cv::Rect(0, 0, 640, 640), kGrid, 40), 1000);
}
