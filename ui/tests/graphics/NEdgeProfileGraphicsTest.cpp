// The edge-profile view: frames while the pause tab is shown and after
// changes, the slice line, the cross-section and the surfaces, the side
// drawn, streamer failures, and the job left untouched by the view's thread.

#include "GraphicsFixture.h"
#include "StreamClient.h"

#include "edgeprofile/NLensCurveProbed.h"
#include "edgeprofile/NLensProfileOptions.h"
#include "ui/graphics/view/NEdgeProfileGraphics.h"
#include "ui/graphics/view/NFrameStreamer.h"

#include "nutils/thread/NLog.h"

#include <opencv2/imgproc.hpp>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

using namespace graphicstest;
using namespace std::chrono_literals;

namespace {

// What the fake streamer saw, and how it fails when told to.
struct StreamState {
    // Guards the fields below: the view's thread changes them through FakeStreamer while the test
    // polls. Direct field reads need the lock as long as the view lives; Count and Frame take it
    // themselves, so a caller must not hold it already.
    std::mutex mutex;
    std::vector<std::string> frames;
    std::vector<std::string> paths;
    int starts = 0;
    int port = 0;
    int workers = 0;
    bool running = false;
    int failStartFrom = 0; // the start of that number and later ones fail (0: none)
    bool failPublish = false;
    // Cleared by the first isRunning call that sees it, so the view meets a single "not running"
    // answer and then the real state again.
    bool dropRunning = false; // reports not running once
    int startFailures = 0;
    int publishFailures = 0;

    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames.size();
    }
    // Hands out a copy, so the caller can decode it without the lock. An index past the end throws
    // from at() and fails the test.
    std::string Frame(size_t index)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames.at(index);
    }
};

// The view owns its streamer and destroys it, so everything a test wants to read afterwards is
// kept in the StreamState outside, which has to outlive the view.
class FakeStreamer : public NFrameStreamer {
public:
    explicit FakeStreamer(StreamState& state) : mState(state) {}
    void start(int port, int workers) override
    {
        std::lock_guard<std::mutex> lock(mState.mutex);
        ++mState.starts;
        mState.port = port;
        mState.workers = workers;
        // The counter sits in the condition: && reaches it only for a start that is to fail, and
        // after the increment it is above zero, so the throw follows. With failStartFrom = 2 the
        // first start succeeds and the second throws with startFailures at 1.
        if (mState.failStartFrom > 0 && mState.starts >= mState.failStartFrom && ++mState.startFailures > 0)
            throw std::runtime_error("took > 5 seconds to start jpeg stream");
        mState.running = true;
    }
    void publish(const std::string& path, std::string frame) override
    {
        std::lock_guard<std::mutex> lock(mState.mutex);
        // Counts and throws in the same way, before anything is stored, so a failed frame appears
        // in publishFailures but not in Count().
        if (mState.failPublish && ++mState.publishFailures > 0)
            throw std::runtime_error("error in jpeg streamer");
        mState.paths.push_back(path);
        mState.frames.push_back(std::move(frame));
    }
    void stop() override
    {
        std::lock_guard<std::mutex> lock(mState.mutex);
        mState.running = false;
    }
    bool isRunning() const override
    {
        std::lock_guard<std::mutex> lock(mState.mutex);
        // The method is const, but mState is a reference, so the one-shot flag can still be
        // cleared here.
        if (mState.dropRunning) {
            mState.dropRunning = false;
            return false;
        }
        return mState.running;
    }

private:
    StreamState& mState;
};

// The probed surfaces the cycle would hold.
class FakeStatus : public NProbedSurfaceSource {
public:
    NProbedSurfaces GetProbedSurfaces() const override
    {
        // The returned copy is made before the lock is released, so the view's thread cannot see
        // the surfaces half replaced while a test assigns them.
        std::lock_guard<std::mutex> lock(mutex);
        return surfaces;
    }
    mutable std::mutex mutex;
    NProbedSurfaces surfaces;
};

// IMREAD_COLOR gives three channels in the order blue, green, red; the masks below rely on it with
// 1 for green and 2 for red. Bytes that are no picture give an empty Mat.
cv::Mat DecodeJpeg(const std::string& bytes)
{
    return cv::imdecode(std::vector<unsigned char>(bytes.begin(), bytes.end()), cv::IMREAD_COLOR);
}

// Clearly green or red, allowing for anti-aliasing, the halving and the JPEG
// coding: the channel above 150 and at least 60 above the other two.
cv::Mat Clearly(const cv::Mat& image, int channel)
{
    std::vector<cv::Mat> channels;
    cv::split(image, channels);
    // The modulo picks the two remaining channels: for red (2) they are 0 and 1, for green (1)
    // they are 2 and 0.
    cv::Mat others = cv::max(channels[(channel + 1) % 3], channels[(channel + 2) % 3]);
    cv::Mat lead;
    // Subtraction of 8-bit pixels saturates at zero, so a pixel whose other channels are brighter
    // gets a lead of 0 and does not wrap round to a large one. White also has a lead of 0 and
    // stays out of the mask.
    cv::subtract(channels[channel], others, lead);
    return (lead > 60) & (channels[channel] > 150);
}

cv::Mat GreenMask(const cv::Mat& image)
{
    return Clearly(image, 1);
}

cv::Mat RedMask(const cv::Mat& image)
{
    return Clearly(image, 2);
}

// A red pixel within three pixels along the row.
bool RedNear(const cv::Mat& image, int x, int y)
{
    // The seven-pixel strip must lie inside the picture, or OpenCV throws; x therefore has to keep
    // three pixels from either side.
    return cv::countNonZero(RedMask(image(cv::Rect(x - 3, y, 7, 1)))) > 0;
}

// The outlines on the halved lens picture at a height of 5 mm (off the grid):
// the right ellipse (25 x 15 mm half-axes) and the left circle (20 mm).
const int kRowAt5mm = 320 - static_cast<int>(std::lround(5 * 6.313));
// From the ellipse equation with (5/15)² = 1/9: 25 * sqrt(8/9) = 23.57 mm, times 6.313 pixels per
// mm is 149, so column 469 on row 288.
const int kRightOutlineAt5mm = 320 + static_cast<int>(std::lround(25 * std::sqrt(1.0 - 1.0 / 9.0) * 6.313));
// From the circle: sqrt(400 - 25) = 19.36 mm, or 122 pixels, so column 442. That is 27 columns
// from the right lens's outline, far more than the three RedNear allows, so the two lenses cannot
// be confused.
const int kLeftOutlineAt5mm = 320 + static_cast<int>(std::lround(std::sqrt(400.0 - 25.0) * 6.313));

// The direction (degrees) of the green slice line in a frame's lens half,
// from its pixels 100 to 300 pixels from the centre; nothing without one.
std::optional<double> SliceAngle(const cv::Mat& frame)
{
    std::vector<cv::Point> green;
    cv::findNonZero(GreenMask(frame(cv::Rect(0, 0, 640, 640))), green);
    double sx = 0.0;
    double sy = 0.0;
    int count = 0;
    for (const cv::Point& p : green) {
        const double dx = p.x - 320.0;
        // Rows count downwards in the picture, so the sign is turned to make angles grow
        // anticlockwise.
        const double dy = 320.0 - p.y;
        const double r = std::hypot(dx, dy);
        // Close to the centre a pixel's direction is too coarse to be of use: one pixel sideways
        // at a distance of 10 is almost 6 degrees, at 100 about half a degree.
        if (r < 100 || r > 300)
            continue;
        // Sums unit vectors instead of averaging angles, so each pixel weighs the same whatever
        // its distance and the jump at 180 degrees does no harm. It needs a line on one side of
        // the centre; opposite halves would cancel out.
        sx += dx / r;
        sy += dy / r;
        ++count;
    }
    // A few stray green pixels must not pass for a slice line.
    if (count < 20)
        return std::nullopt;
    return std::atan2(sy, sx) * 180.0 / M_PI;
}

int RedInProfile(const cv::Mat& frame)
{
    // Columns from 640 on are the profile panel; the red lens outline lies to the left of them and
    // is not counted.
    return cv::countNonZero(RedMask(frame(cv::Rect(640, 0, frame.cols - 640, frame.rows))));
}

std::string CycleLog()
{
    // Has to come before the file is opened, so that the text read includes what was logged up to
    // now. A file that cannot be opened gives an empty string.
    NLog::GetInstance()->WriteAll();
    std::ifstream in(NLog::GetInstance()->GetLogFileName(NLog::LOG_CYCLE), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class NEdgeProfileGraphicsTest : public testing::Test {
protected:
    // Common start of the tests: right lens, complete data, job ready, and tab "1", so nothing
    // animates until a test selects "4". The side is held as a character code, 'R' being 82 and
    // 'L' 76.
    NEdgeProfileGraphicsTest()
    {
        side.Init('R', 0, 100, "(none)");
        tab.Init("1", "selectedTab");
        job.CompleteLensData();
        job.tray.JobDataReady.SetValue(true);
    }

    // Builds a view on the fixture's members without starting it; a test calls Resume when its
    // preconditions are set. The view holds pointers to these members, and as a local of the test
    // body it is gone before they are.
    std::unique_ptr<NEdgeProfileGraphics> Make(unsigned passMs = 5, bool withSide = true)
    {
        NEdgeProfileGraphics::Options settings;
        settings.port = 18080;
        settings.passMs = passMs;
        settings.makeStreamer = [this] { return std::make_unique<FakeStreamer>(stream); };
        auto view = std::make_unique<NEdgeProfileGraphics>(&machine, &job.tray, withSide ? &side : nullptr,
                                                           &options, &tab, &status, settings);
        return view;
    }

    FakeMachine machine;
    LensJob job;
    NUtils::NIntParam side{false};
    NUtils::NStringParam tab;
    NEdgeProfile::NLensProfileOptions options;
    FakeStatus status;
    StreamState stream;
};

} // namespace

TEST_F(NEdgeProfileGraphicsTest, WhileThePauseTabIsShownTheSliceTurnsOneDegreePerFrame)
{
    tab.SetValue("4");
    auto view = Make();
    view->Resume();
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return stream.Count() >= 7; }, 10000));
    // Ends the view's thread, so the port, worker count and paths can be read below without the
    // lock.
    view.reset();
    EXPECT_EQ(stream.port, 18080);
    EXPECT_GE(stream.workers, 1);
    EXPECT_EQ(stream.paths.front(), "/bgr");

    // The first frame draws the lens picture: no slice line, no section.
    const cv::Mat first = DecodeJpeg(stream.Frame(0));
    // 640 columns of lens picture plus 320 of profile panel.
    ASSERT_EQ(first.cols, 960);
    ASSERT_EQ(first.rows, 640);
    EXPECT_FALSE(SliceAngle(first).has_value());
    EXPECT_EQ(RedInProfile(first), 0);
    KeepArtefact("edge_profile_first_frame", first);

    for (size_t k = 1; k < 7; ++k) {
        SCOPED_TRACE(k);
        const cv::Mat frame = DecodeJpeg(stream.Frame(k));
        const std::optional<double> angle = SliceAngle(frame);
        ASSERT_TRUE(angle.has_value());
        // The first frame counts as degree 1 although it shows no line, so frame 1 is at 2 degrees
        // and frame 6 at 7. The tolerance of half a degree keeps a skipped or repeated step from
        // passing.
        EXPECT_NEAR(*angle, static_cast<double>(k + 1), 0.5);
        EXPECT_GT(RedInProfile(frame), 200) << "the cross-section and its surfaces";
        if (k == 6)
            KeepArtefact("edge_profile_angle_7", frame);
    }
}

TEST_F(NEdgeProfileGraphicsTest, WithoutThePauseTabOnlyAChangeMakesAFrameAndShowingTheTabAnimates)
{
    auto view = Make();
    view->Resume();
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return stream.Count() >= 1; }, 10000));
    // About twenty passes of 5 ms, enough for an unwanted extra frame to show up.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(stream.Count(), 1u) << "nothing changes, nothing is sent";

    // A value the job itself does not react to, so the change is one notification.
    job.tray.RightLens.Diameter.SetValue(66.0);
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return stream.Count() >= 2; }, 10000));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(stream.Count(), 2u) << "exactly one frame for the change";

    // Readiness goes first, so that the diameter change already falls into the time without job
    // data.
    job.tray.JobDataReady.SetValue(false);
    job.tray.RightLens.Diameter.SetValue(61.0);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(stream.Count(), 2u) << "no job data, no frame";

    job.tray.JobDataReady.SetValue(true);
    tab.SetValue("4");
    // Two frames exist, and the two changes above could account for two more; reaching six
    // therefore takes the animation.
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return stream.Count() >= 6; }, 10000));
}

TEST_F(NEdgeProfileGraphicsTest, IncompleteLensDataGivesTheLensPictureWithoutSliceOrSection)
{
    struct Case {
        const char* name;
        std::function<void(NJob::NLens&)> spoil;
    };
    const std::vector<Case> cases = {
        {"no thickness", [](NJob::NLens& lens) { lens.Thickness.SetValid(false); }},
        {"no back cross curve", [](NJob::NLens& lens) { lens.BackCurve.CrossCurve.SetValid(false); }},
        {"no diameter", [](NJob::NLens& lens) { lens.Diameter.SetValid(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A job and a stream of its own for each case, so that neither the invalid value nor the
        // frames carry over to the next one.
        LensJob spoiled;
        spoiled.CompleteLensData();
        c.spoil(spoiled.tray.RightLens);
        spoiled.tray.JobDataReady.SetValue(true);
        tab.SetValue("4");
        StreamState local;
        NEdgeProfileGraphics::Options settings;
        settings.passMs = 5;
        settings.makeStreamer = [&local] { return std::make_unique<FakeStreamer>(local); };
        {
            NEdgeProfileGraphics view(&machine, &spoiled.tray, &side, &options, &tab, &status, settings);
            // Already settled before Resume: the missing value shows without a single pass having
            // run.
            EXPECT_FALSE(view.HasCurveData());
            view.Resume();
            ASSERT_TRUE(ArvexTest::WaitUntil([&] { return local.Count() >= 3; }, 10000));
        }
        // With complete data the third frame would show the slice line at 3 degrees and the
        // section, so their absence here is due to the missing value and not to an early frame.
        const cv::Mat frame = DecodeJpeg(local.Frame(2));
        EXPECT_FALSE(SliceAngle(frame).has_value());
        EXPECT_EQ(RedInProfile(frame), 0);
        // The outline is there, in red.
        EXPECT_TRUE(RedNear(frame, kRightOutlineAt5mm, kRowAt5mm));
    }
}

TEST_F(NEdgeProfileGraphicsTest, TheSideParameterChoosesTheLensAndAChangeOfItRedraws)
{
    // The tab stays on "1" in this test, so the second frame can be put down to the change of side
    // and not to the animation.
    side.SetValue('L');
    auto view = Make();
    view->Resume();
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return stream.Count() >= 1; }, 10000));
    cv::Mat frame = DecodeJpeg(stream.Frame(0));
    KeepArtefact("edge_profile_left", frame);
    EXPECT_TRUE(RedNear(frame, kLeftOutlineAt5mm, kRowAt5mm));
    EXPECT_FALSE(RedNear(frame, kRightOutlineAt5mm, kRowAt5mm));

    side.SetValue('R');
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return stream.Count() >= 2; }, 10000));
    frame = DecodeJpeg(stream.Frame(1));
    EXPECT_TRUE(RedNear(frame, kRightOutlineAt5mm, kRowAt5mm));
    EXPECT_FALSE(RedNear(frame, kLeftOutlineAt5mm, kRowAt5mm));
}

TEST_F(NEdgeProfileGraphicsTest, TheSectionStartsAtTheInnermostAndLowestPointsAndTheSurfacesRunInwards)
{
    auto view = Make();
    // Called on the test's own thread; the view has not been resumed, so nothing competes with it.
    const auto points = view->GetEdgeProfilePoints('R', 30.0);
    ASSERT_GE(points.size(), 3u);
    float minX = 1e9f;
    float maxY = -1e9f;
    for (const auto& [x, y] : points) {
        // Screen coordinates: y grows downwards, so the largest y is the lowest point.
        minX = std::min(minX, x);
        maxY = std::max(maxY, y);
    }
    EXPECT_EQ(minX, 0.0f) << "the innermost point on the vertical line through the centre";
    EXPECT_EQ(maxY, 0.0f) << "the lowest point on its horizontal line";
    EXPECT_TRUE(view->GetEdgeProfilePoints('X', 30.0).empty());

    struct Case {
        double radius;
        double start;
        int width;
        double leftmost; // expected leftmost x of the drawn surface
    };
    const double p = NEdgeProfileGraphics::kProfileScale;
    const std::vector<Case> cases = {
        {12.5, 1900.0, 2000, 1900.0 - 13 * p}, // 13 steps, the last at -0.5 mm
        {30.0, 1900.0, 2000, 1900.0 - 19 * p}, // at most 19 steps
        {30.0, 500.0, 640, 500.0 - 9 * p},     // points outside the panel are dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        // Equal half-axes make a circle, so the distance from centre to edge is c.radius in
        // whatever direction the surface is drawn.
        LensJob::AddEllipse(job.tray.RightLens, c.radius, c.radius, 360);
        // Zero for both curves means a flat surface, so the leftmost pixel depends on the number
        // of steps alone. At a radius of 12.5 mm, 13 steps of 1 mm end at 12.5 - 13 = -0.5 mm; at
        // 30 mm the limit of 19 steps takes effect first.
        job.tray.RightLens.FrontCurve.BaseCurve.SetValue(0.0);
        job.tray.RightLens.FrontCurve.CrossCurve.SetValue(0.0);
        auto fresh = Make();
        cv::Mat image = White(c.width, 400);
        fresh->DrawLensCurve(image, job.tray.RightLens.FrontCurve, {static_cast<float>(c.start), 200.0f}, false,
                             0.0);
        cv::Mat red;
        cv::inRange(image, cv::Scalar(0, 0, 150), cv::Scalar(120, 120, 255), red);
        const cv::Rect drawn = cv::boundingRect(red);
        EXPECT_NEAR(drawn.x, c.leftmost, 2.0);
        // The rectangle's width counts pixels, so its last column is x + width - 1.
        EXPECT_NEAR(drawn.x + drawn.width - 1, c.start, 2.0);
    }
}

TEST_F(NEdgeProfileGraphicsTest, TheViewComputesOnACopyAndNeverWritesTheJobsLens)
{
    NEdgeProfile::NProbeData front;
    NEdgeProfile::NProbeData back;
    for (double r : {10.0, 20.0, 30.0, 15.0}) {
        // The height is that of a sphere at distance r from its top: radius 100 starting at 1.5,
        // and radius 200 starting at 6.5 for the back. For r = 10 that gives 2.00 and 6.75. The
        // centres are 5 mm apart, unlike the job's thickness of 4, so a value written back to the
        // job would show.
        front.AddPoint(NAngle(r * 7, NAngle::DEGREES), r, 1.5 + 100.0 - std::sqrt(100.0 * 100.0 - r * r), 0.0);
        back.AddPoint(NAngle(r * 7, NAngle::DEGREES), r, 6.5 + 200.0 - std::sqrt(200.0 * 200.0 - r * r), 0.0);
    }
    {
        std::lock_guard<std::mutex> lock(status.mutex);
        status.surfaces.initialFront = std::make_shared<NEdgeProfile::NLensCurveProbed>(&front, 0.0);
        status.surfaces.initialBack = std::make_shared<NEdgeProfile::NLensCurveProbed>(&back, 0.0);
        ASSERT_TRUE(status.surfaces.initialFront->IsValid());
    }
    tab.SetValue("4");
    auto view = Make();
    view->Resume();
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return stream.Count() >= 4; }, 10000));
    view.reset();
    EXPECT_GT(RedInProfile(DecodeJpeg(stream.Frame(3))), 200) << "the section was computed";
    EXPECT_EQ(job.tray.RightLens.Thickness.GetValue(), 4.0);
    EXPECT_EQ(job.tray.RightLens.ZOffset.GetValue(), 0.0);
    std::lock_guard<std::mutex> lock(status.mutex);
    // The surfaces were built from pointers to front and back, which end with this test body,
    // while status belongs to the fixture. They are released while both still exist.
    status.surfaces = {};
}

// The pictures are for the operator only: a stream that cannot start (a taken
// port), cannot send or stops for good is logged and shown, and the machine
// is never marked for a restart because of it.
TEST_F(NEdgeProfileGraphicsTest, StreamerFailuresAreLoggedAndNeverMarkTheMachineForARestart)
{
    struct Case {
        const char* name;
        std::function<void(StreamState&)> arrange;
        bool loopEnds; // no frame and no start after the failure
        size_t frames; // sent before the loop ended (ending loops), or at least (running ones)
        int starts;
        const char* told; // in the application's output
    };
    const std::vector<Case> cases = {
        {"the first start fails", [](StreamState& s) { s.failStartFrom = 1; }, true, 0, 1, "cannot run"},
        {"publishing fails", [](StreamState& s) { s.failPublish = true; }, false, 0, 1, "cannot send a picture"},
        {"the server stops and starts again", [](StreamState& s) { s.dropRunning = true; }, false, 2, 2, nullptr},
        // The pass that found the failure still sends its frame.
        {"the server stops and cannot start again",
         [](StreamState& s) {
             // The first start succeeds, the next check reports the server as stopped, and the
             // second start throws: two starts in all.
             s.dropRunning = true;
             s.failStartFrom = 2;
         },
         true, 1, 2, "cannot run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMachine local;
        StreamState state;
        c.arrange(state);
        tab.SetValue("4");
        NEdgeProfileGraphics::Options settings;
        settings.passMs = 5;
        settings.makeStreamer = [&state] { return std::make_unique<FakeStreamer>(state); };
        // Starts before the view exists, so its first message is caught too. The wait below uses
        // EXPECT and not ASSERT because leaving early would keep the capture open, and googletest
        // allows one at a time.
        testing::internal::CaptureStderr();
        {
            NEdgeProfileGraphics view(&local, &job.tray, &side, &options, &tab, &status, settings);
            view.Resume();
            // Wait for what the case leads to, then a little longer for what must not follow.
            EXPECT_TRUE(ArvexTest::WaitUntil(
                [&] {
                    std::lock_guard<std::mutex> lock(state.mutex);
                    // Three failed sends are awaited, so that the check for a message said once
                    // has repeated failures behind it.
                    return state.starts >= c.starts && state.frames.size() >= c.frames &&
                           (!c.loopEnds || state.startFailures > 0) &&
                           (!state.failPublish || state.publishFailures >= 3);
                },
                10000));
            std::this_thread::sleep_for(100ms);
        } // the view's thread has ended
        const std::string output = testing::internal::GetCapturedStderr();
        if (c.loopEnds) {
            // Count() locks the mutex itself and std::mutex is not recursive, so this must stay
            // ahead of the lock taken further down.
            EXPECT_EQ(state.Count(), c.frames);
        }
        EXPECT_EQ(local.reboots.load(), 0);
        if (c.told != nullptr) {
            EXPECT_NE(output.find(c.told), std::string::npos) << output;
            // Said once, however many frames failed.
            EXPECT_EQ(output.find(c.told), output.rfind(c.told)) << output;
            // The port it wanted is named: the machine's setting.
            EXPECT_NE(output.find("port 8080"), std::string::npos) << output;
        }
        std::lock_guard<std::mutex> lock(state.mutex);
        EXPECT_EQ(state.starts, c.starts);
    }
    // Looked up once after all cases; the end of the text is the message FakeStreamer::start
    // throws, so the two must be changed together.
    EXPECT_NE(CycleLog().find("Issue with jpeg sreamer took > 5 seconds to start jpeg stream"), std::string::npos);
}

// The port comes from the machine's setting unless the view is given one.
TEST_F(NEdgeProfileGraphicsTest, TheStreamListensOnTheMachinesPortSetting)
{
    struct PortMachine : FakeMachine {
        int GetPictureStreamPort() override { return 18123; }
    };
    PortMachine local;
    StreamState state;
    NEdgeProfileGraphics::Options settings;
    // The port is left unset on purpose; setting it would override the machine's number, which is
    // what this test is about.
    settings.passMs = 5;
    settings.makeStreamer = [&state] { return std::make_unique<FakeStreamer>(state); };
    NEdgeProfileGraphics view(&local, &job.tray, &side, &options, &tab, &status, settings);
    view.Resume();
    ASSERT_TRUE(ArvexTest::WaitUntil(
        [&] {
            std::lock_guard<std::mutex> lock(state.mutex);
            return state.starts >= 1;
        },
        10000));
    // The view is still running here. Being declared after it, the lock is released before the
    // view is destroyed; the other way round, a call to the fake's stop() during destruction would
    // wait for this mutex forever.
    std::lock_guard<std::mutex> lock(state.mutex);
    EXPECT_EQ(state.port, 18123);
}

TEST_F(NEdgeProfileGraphicsTest, FramesReachAClientOfTheMjpegStream)
{
    tab.SetValue("4");
    NEdgeProfileGraphics::Options settings;
    // No makeStreamer is given, so the view uses its own streamer and the frames go through a real
    // socket.
    settings.port = StreamTest::FreePort();
    settings.passMs = 20;
    NEdgeProfileGraphics view(&machine, &job.tray, &side, &options, &tab, &status, settings);
    view.Resume();
    // The path exists once the first frame is out.
    std::optional<std::string> frame;
    ASSERT_TRUE(ArvexTest::WaitUntil(
        [&] {
            // A new connection for each attempt, since one that was refused or answered with
            // another status is of no use for the next.
            StreamTest::StreamClient client(settings.port);
            if (!client.Connected())
                return false;
            client.Get("/bgr");
            const std::optional<std::string> head = client.ReadHead(1000ms);
            if (!head || head->find(" 200 ") == std::string::npos)
                return false;
            frame = client.ReadPart();
            return frame.has_value();
        },
        5000ms, 50ms));
    const cv::Mat picture = DecodeJpeg(*frame);
    EXPECT_EQ(picture.cols, 960);
    EXPECT_EQ(picture.rows, 640);
    EXPECT_EQ(machine.reboots.load(), 0);
}
