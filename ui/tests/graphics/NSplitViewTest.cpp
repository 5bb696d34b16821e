// The split view: where the two lenses go, the picture, redraws on the
// changing thread, and pictures from several threads at once.

#include "GraphicsFixture.h"

#include "ui/graphics/view/NSplitView.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <thread>

using namespace graphicstest;

namespace {

class NSplitViewTest : public testing::Test {
protected:
    FakeMachine machine;
    LensJob job;
};

} // namespace

TEST_F(NSplitViewTest, TheLensesArePlacedByTheDistanceBetweenThem)
{
    // Distances in mm, expected centres in pixels on the full drawing, 2560 wide with its middle
    // at 1280. Each lens is moved out by half the distance plus half its own width, at 12.626
    // pixels per mm: for 18 and 50 that is (9 + 25) * 12.626 = 429.284, so 850.716. With a
    // distance of 0 the centres are the middles of the two halves, whatever the widths.
    struct Case {
        int dbl;
        double aRight;
        double aLeft;
        double right;
        double left;
    };
    const std::vector<Case> cases = {
        {0, 50.0, 40.0, 640.0, 1920.0},
        {18, 50.0, 50.0, 850.716, 1709.284},
        {18, 50.0, 40.0, 850.716, 1646.154},
        {40, 30.0, 30.0, 1280.0 - 252.52 - 189.39, 1280.0 + 252.52 + 189.39},
    };
    NSplitView view(&machine, &job.tray);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dbl);
        // The table holds full widths, AddEllipse takes half-axes.
        LensJob::AddEllipse(job.tray.RightLens, c.aRight / 2, 15.0);
        LensJob::AddEllipse(job.tray.LeftLens, c.aLeft / 2, 15.0);
        job.tray.Frame.DBL.SetValue(c.dbl);
        const auto centres = view.GetLensCentres();
        EXPECT_NEAR(centres[0].x, c.right, 1e-3);
        EXPECT_NEAR(centres[1].x, c.left, 1e-3);
        EXPECT_EQ(centres[0].y, 640.0);
        EXPECT_EQ(centres[1].y, 640.0);
    }
}

TEST_F(NSplitViewTest, ThePictureShowsBothLensesWithTheirColoursLettersAndHoles)
{
    job.tray.Frame.DBL.SetValue(18);
    job.tray.JobDataReady.SetValue(true);
    NSplitView view(&machine, &job.tray);
    const cv::Mat picture = Decode(view.GetEncodedImage().GetValue());
    ASSERT_FALSE(picture.empty());
    KeepArtefact("split_view", picture);
    EXPECT_EQ(picture.cols, 1280);
    EXPECT_EQ(picture.rows, 640);

    // The encoded picture is half the size of the drawing, so the scale and both centres are
    // halved; the centres are those of the case with distance 18 and widths 50 and 40 above.
    const double s = NSplitView::kScale / 2;
    const double right = 850.716 / 2;
    const double left = 1646.154 / 2;
    // The outlines 5 mm above the centre line (off the grid): the right
    // ellipse's right side, the left circle's left side.
    const int row = 320 - static_cast<int>(std::lround(5 * s));
    // Expected at column 425.36 + 148.80 = 574 on row 288. A thin line loses colour through
    // halving and coding, hence a wider limit than for the filled holes below.
    EXPECT_LT(NearestColour(picture, static_cast<int>(std::lround(right + 25 * std::sqrt(8.0 / 9.0) * s)), row,
                            kGroove, 2),
              80);
    EXPECT_LT(NearestColour(picture, static_cast<int>(std::lround(left - std::sqrt(375.0) * s)), row, kPlastic, 2),
              80);
    // The holes, filled, none highlighted.
    EXPECT_LT(NearestColour(picture, static_cast<int>(std::lround(right + 12 * s)),
                            static_cast<int>(std::lround(320 - 5 * s)), kHole, 0),
              30);
    EXPECT_LT(NearestColour(picture, static_cast<int>(std::lround(left + 10 * s)), 320, kHole, 0), 30);
    // Yellow in blue-green-red order; a single highlighted hole would leave pixels of it.
    EXPECT_EQ(CountColour(picture, cv::Rect(0, 0, 1280, 640), cv::Scalar(0, 255, 255), 20), 0);

    // Each letter where the view puts it at its lens centre (compared on the halved picture).
    cv::Mat letters(1280, 2560, CV_8UC3, cv::Scalar(255, 255, 255));
    const double full = NSplitView::kScale;
    // putText takes the lower left corner of the text, so the offsets move the letter back and
    // down to sit on the centre.
    cv::putText(letters, "R", cv::Point(static_cast<int>(851 - 2.75 * full), static_cast<int>(640 + 3 * full)),
                cv::FONT_HERSHEY_SIMPLEX, 4.0, cv::Scalar(0, 0, 0), 3, cv::LINE_8);
    cv::putText(letters, "L", cv::Point(static_cast<int>(1646 - 2 * full), static_cast<int>(640 + 2 * full)),
                cv::FONT_HERSHEY_SIMPLEX, 4.0, cv::Scalar(0, 0, 0), 3, cv::LINE_8);
    cv::Mat halved;
    cv::resize(letters, halved, cv::Size(1280, 640), 0, 0, cv::INTER_AREA);
    // Bounding box of the nearly black pixels in one 640-pixel half; up to 60 per channel is
    // accepted because halving and coding turn the strokes slightly grey.
    auto blackBox = [](const cv::Mat& image, int x0) {
        cv::Mat black;
        cv::inRange(image(cv::Rect(x0, 0, 640, 640)), cv::Scalar(0, 0, 0), cv::Scalar(60, 60, 60), black);
        return cv::boundingRect(black);
    };
    for (int half : {0, 640}) {
        const cv::Rect expected = blackBox(halved, half);
        const cv::Rect drawn = blackBox(picture, half);
        EXPECT_NEAR(drawn.x, expected.x, 1) << half;
        EXPECT_NEAR(drawn.y, expected.y, 1) << half;
        EXPECT_NEAR(drawn.width, expected.width, 2) << half;
        EXPECT_NEAR(drawn.height, expected.height, 2) << half;
    }
}

TEST_F(NSplitViewTest, AChangeRedrawsAtOnceOnlyWhileTheJobIsReadyAndWatched)
{
    NSplitView view(&machine, &job.tray);
    // Created after the view, so the picture drawn at construction is not counted.
    PictureWatch watch(view.GetEncodedImage());
    const std::string atConstruction = view.GetEncodedImage().GetValue();
    ASSERT_FALSE(Decode(atConstruction).empty()) << "a picture is drawn at construction";

    job.tray.Frame.DBL.SetValue(12);
    EXPECT_EQ(watch.Count(), 0) << "job data not ready";
    EXPECT_EQ(view.GetEncodedImage().GetValue(), atConstruction);

    job.tray.JobDataReady.SetValue(true);
    // Becoming ready draws a picture by itself, which also takes in the distance changed while the
    // job was not ready.
    EXPECT_EQ(watch.Count(), 1);
    job.tray.Frame.DBL.SetValue(14);
    EXPECT_EQ(watch.Count(), 2) << "redrawn on the changing thread, before the change returns";
    job.tray.LeftLens.Diameter.SetValue(60.0);
    EXPECT_EQ(watch.Count(), 3);

    view.RemoveObservers();
    job.tray.Frame.DBL.SetValue(16);
    EXPECT_EQ(watch.Count(), 3);
}

TEST_F(NSplitViewTest, RedrawsFromSeveralThreadsNeverLeaveAnOlderPicturePublished)
{
    // Needed for the race: with the job ready, the change of distance below redraws on this thread
    // while the others are drawing.
    job.tray.JobDataReady.SetValue(true);
    NSplitView view(&machine, &job.tray);
    std::vector<std::thread> changers;
    for (int t = 0; t < 3; ++t)
        changers.emplace_back([&] { view.RedrawFeatures(); });
    // Meanwhile the distance moves to its final value.
    job.tray.Frame.DBL.SetValue(30);
    // All drawing must be over before the comparison; otherwise the published picture could still
    // change.
    for (auto& changer : changers)
        changer.join();

    // A view drawn now from the same job shows what the last drawing showed.
    NSplitView fresh(&machine, &job.tray);
    // The same job gives the same bytes, so equality is enough. A slower thread publishing a
    // picture with the former distance last would make them differ.
    EXPECT_EQ(view.GetEncodedImage().GetValue(), fresh.GetEncodedImage().GetValue());
}
