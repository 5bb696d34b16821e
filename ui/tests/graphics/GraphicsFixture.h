#pragma once
// The lens views' tests: a job with known outlines, blank, drill holes and
// frame types, a machine with a known chuck and block pad, pictures decoded
// from the published text, colour checks and the pictures kept for a look.

#include "job/lens/NLensToolSelection.h"
#include "job/tray/NTray.h"
#include "nutils/image/NImagePNG.h"
#include "nutils/testing/TestSupport.h"
#include "tooling/NChuckStore.h"
#include "tooling/NTool.h"
#include "ui/graphics/view/NGraphicsLinks.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace graphicstest {

// The machine as the views see it: a chuck store with the built-in chucks,
// the first chuck resized to 45 x 31 and installed, the 19 x 19 pad installed.
class FakeMachine : public NGraphicsMachine {
public:
    FakeMachine()
    {
        store.Load();
        store.GetChuck(0)->SetASize(45);
        store.GetChuck(0)->SetBSize(31);
        store.SetClampInstalled(store.GetClamp(0));
        store.GetListOfChuck(chucks);
        store.GetListOfClamp(clamps);
    }
    NChuckStore* GetChuckStore() override
    {
        if (noProcessData.load())
            throw NUtils::NWException(std::string("No Process data loaded."));
        return &store;
    }
    NUtils::NObservable* GetChuckSelection() override { return &chucks; }
    NUtils::NObservable* GetClampSelection() override { return &clamps; }
    void SetMachineNeedToReboot() override { ++reboots; }

    // The lists go after the store, which follows them.
    NUtils::NUIListParam chucks;
    NUtils::NUIListParam clamps;
    NChuckStore store{"./ChuckStore/"};
    std::atomic<bool> noProcessData{false};
    std::atomic<int> reboots{0};
};

// A job: the right lens an ellipse 50 x 30 mm for a groove frame with a blank
// of 70 mm decentred by (3, 2) and two drill holes; the left lens a circle of
// 40 mm for a plastic frame with one hole.
class LensJob {
public:
    LensJob()
    {
        AddEllipse(tray.RightLens, 25.0, 15.0);
        AddEllipse(tray.LeftLens, 20.0, 20.0);
        tray.Frame.RightEye.EdgeStyle.Type.GoToID(4);
        tray.Frame.LeftEye.EdgeStyle.Type.GoToID(1);
        tray.RightLens.Diameter.SetValue(70.0);
        tray.RightLens.BlankToBlockX.SetValue(3.0);
        tray.RightLens.BlankToBlockY.SetValue(2.0);
        AddHole(tray.Frame.RightEye, 12.0, 5.0, 3.0);
        AddHole(tray.Frame.RightEye, -15.0, -3.0, 4.0);
        AddHole(tray.Frame.LeftEye, 10.0, 0.0, 3.0);
        tray.Frame.RightEye.Drill.SelectedIndex.SetValue(-1);
        tray.Frame.LeftEye.Drill.SelectedIndex.SetValue(-1);
    }

    static void AddEllipse(NJob::NLens& lens, double a, double b, int points = 180)
    {
        lens.EdgeShape.Clear();
        for (int i = 0; i < points; ++i) {
            const double t = 2.0 * M_PI * i / points;
            lens.EdgeShape.AddPoint(a * std::cos(t), b * std::sin(t), 0.0);
        }
    }

    static void AddHole(NJob::NEye& eye, double x, double y, double diameter)
    {
        NJob::NDrillFeature feature("", nullptr);
        feature.Type.GoToID(1);
        feature.StartX.SetValue(x);
        feature.StartY.SetValue(y);
        feature.EndX.SetValue(x);
        feature.EndY.SetValue(y);
        feature.Diameter.SetValue(diameter);
        feature.Depth.SetValue(0.0);
        feature.AngleMode.GoToID(2);
        feature.Angle.SetDegrees(0.0);
        eye.Drill.AddFeature(feature);
    }

    // Plastic frames with curves, thickness, a bevel and a bevel tool, so
    // that the edge cross-section of both lenses can be computed.
    void CompleteLensData()
    {
        tray.Frame.RightEye.EdgeStyle.Type.GoToID(1);
        tray.Frame.LeftEye.EdgeStyle.Type.GoToID(1);
        for (NJob::NLens* lens : {&tray.RightLens, &tray.LeftLens}) {
            lens->FrontCurve.BaseCurve.SetValue(5.3);
            lens->FrontCurve.CrossCurve.SetValue(5.3);
            lens->BackCurve.BaseCurve.SetValue(-2.65);
            lens->BackCurve.CrossCurve.SetValue(-2.65);
            lens->Thickness.SetValue(4.0);
            lens->ZOffset.SetValue(0.0);
            lens->Diameter.SetValue(70.0);
            lens->BevelPosition.Type.GoToID(7);
            lens->BevelPosition.Modifier.SetValue(50.0);
        }
        tool.SetZ(5);
        tool.SetRadius(10);
        tool.SetRimlessRadius(12);
        tool.SetAngle(NAngle(90, NAngle::DEGREES));
        tool.SetLength(20);
        tool.GetFrontRimlessParam().SetValue(3);
        for (auto* selection : {&rightTools, &leftTools}) {
            selection->GetList(NJob::NLensToolSelection::FINISHING)
                .AddItem(new NUtils::NListItem("Bevel", "", 5, true, &tool));
            selection->GetList(NJob::NLensToolSelection::FINISHING).GoToID(5);
        }
        tray.Frame.RightEye.SetToolSelection(&rightTools);
        tray.Frame.LeftEye.SetToolSelection(&leftTools);
    }

    ~LensJob()
    {
        tray.Frame.RightEye.SetToolSelection(nullptr);
        tray.Frame.LeftEye.SetToolSelection(nullptr);
    }

    NJob::NTray tray;
    NBevelTool tool{"Bevel"};
    NJob::NLensToolSelection rightTools{NJob::NLensToolSelection::ToolSource(), nullptr, nullptr};
    NJob::NLensToolSelection leftTools{NJob::NLensToolSelection::ToolSource(), nullptr, nullptr};
};

// Counts the pictures a view publishes and keeps the last one.
class PictureWatch : public NUtils::NObserver {
public:
    explicit PictureWatch(NUtils::NStringParam& picture) : mPicture(picture) { mPicture.AddObserver(this); }
    ~PictureWatch() override { mPicture.RemoveObserver(this); }
    void UpdateObserver(NUtils::NObservable*, void*) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLast = mPicture.GetValue();
        ++mCount;
    }
    int Count() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCount;
    }
    std::string Last() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLast;
    }
    bool WaitFor(int count, int ms = 5000) const
    {
        return ArvexTest::WaitUntil([&] { return Count() >= count; }, ms);
    }

private:
    NUtils::NStringParam& mPicture;
    mutable std::mutex mMutex;
    std::string mLast;
    int mCount = 0;
};

// The picture of a "png64." text (empty for anything else).
inline cv::Mat Decode(const std::string& text)
{
    if (text.rfind("png64.", 0) != 0)
        return cv::Mat();
    NUtils::NImagePNG png;
    png.Base64Decode(text.substr(6));
    return cv::imdecode(png.Get(), cv::IMREAD_COLOR);
}

// Keeps a picture the tests checked, for a look by eye.
inline void KeepArtefact(const std::string& name, const cv::Mat& image)
{
    const std::filesystem::path folder(ARVEX_TEST_ARTEFACTS);
    std::filesystem::create_directories(folder);
    cv::imwrite((folder / (name + ".png")).string(), image);
}

inline double Distance(const cv::Vec3b& a, const cv::Scalar& b)
{
    double sum = 0.0;
    for (int i = 0; i < 3; ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum);
}

// The pixel at (x, y) or the nearest to the colour around it (radius in pixels).
inline double NearestColour(const cv::Mat& image, int x, int y, const cv::Scalar& colour, int radius = 1)
{
    double best = 1e9;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int px = x + dx;
            const int py = y + dy;
            if (px < 0 || py < 0 || px >= image.cols || py >= image.rows)
                continue;
            best = std::min(best, Distance(image.at<cv::Vec3b>(py, px), colour));
        }
    return best;
}

// How many pixels of the region have every channel within the tolerance of the colour.
inline int CountColour(const cv::Mat& image, const cv::Rect& region, const cv::Scalar& colour, double tolerance)
{
    const cv::Rect inside = region & cv::Rect(0, 0, image.cols, image.rows);
    cv::Mat mask;
    cv::inRange(image(inside), colour - cv::Scalar::all(tolerance), colour + cv::Scalar::all(tolerance), mask);
    return cv::countNonZero(mask);
}

inline cv::Mat White(int width, int height)
{
    return cv::Mat(height, width, CV_8UC3, cv::Scalar(255, 255, 255));
}

const cv::Scalar kWhite(255, 255, 255);

// Colours (blue, green, red) the eye views and the split view draw a lens
// with: the outline for a groove frame and for a plastic one, and a drill hole.
const cv::Scalar kGroove(76, 0, 153);
const cv::Scalar kPlastic(0, 102, 0);
const cv::Scalar kHole(0, 204, 204);

} // namespace graphicstest
