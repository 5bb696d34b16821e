/*
 * Draws both lenses of a job into one image and publishes it as encoded text whenever a watched
 * job value changes. A change notification leads to a full redraw: the lens centres are worked out
 * first, then grid, side letters, outlines and drill features are painted in that order, later
 * ones over earlier ones. Drawing happens at full size under the redraw lock; the halved image is
 * encoded outside it and published under a second mutex. A null tray is tolerated throughout and
 * gives just the grid and letters.
 */
#include "ui/graphics/view/NSplitView.h"

#include "job/tray/NTray.h"
#include "ui/graphics/draw/NLensDrawing.h"
#include "ui/graphics/draw/NScalarColorDefines.h"
#include "ui/pages/common/PageCommon.h"

#include <opencv2/imgproc.hpp>

#include <iostream>

using namespace NUtils;

NSplitView::NSplitView(NGraphicsMachine* machine, NJob::NTray* tray)
    : mTray(tray), mMachine(machine), mCanvas(std::make_unique<cv::Mat>(kRows, kColumns, CV_8UC3))
{
    // The parameter is set up before the first redraw because that redraw writes to it. This first
    // picture does not wait for the job data to be ready.
    EncodedImageData.Init("", "EncodedImageData");
    EncodedImageData.SetVisible(true);
    mScale = kScale;
    AddObservers();
    RedrawFeatures();
}

NSplitView::~NSplitView()
{
    // The list of observed values is rebuilt from the tray here, so the tray must outlive this
    // view.
    RemoveObservers();
}

std::vector<NObservable*> NSplitView::Watched() const
{
    std::vector<NObservable*> watched;
    if (mTray == nullptr)
        return watched;
    // Readiness is watched too, so the picture is redrawn when the flag turns true; while it is
    // false, changes leave the last picture standing.
    watched.push_back(&mTray->JobDataReady);
    auto side = [&](NJob::NEye& eye, NJob::NLens& lens) {
        for (NObservable* value : std::initializer_list<NObservable*>{
                 &eye.EdgeStyle.Type, &lens.UserBoxSize, &lens.UserCircSize, &mTray->Frame.DrillFeatureMgr,
                 &lens.BlankToBlockX, &lens.BlankToBlockY, &lens.Diameter})
            watched.push_back(value);
    };
    side(mTray->Frame.RightEye, mTray->RightLens);
    watched.push_back(&mTray->Frame.DBL);
    side(mTray->Frame.LeftEye, mTray->LeftLens);
    return watched;
}

void NSplitView::AddObservers()
{
    for (NObservable* value : Watched())
        value->AddObserver(this, OBSERVER_NORMAL);
}

void NSplitView::RemoveObservers()
{
    for (NObservable* value : Watched())
        value->RemoveObserver(this);
}

void NSplitView::UpdateObserver(NObservable*, void*)
{
    if (mTray != nullptr && mTray->JobDataReady.GetValue())
        RedrawFeatures();
}

std::array<NSplitView::Centre, 2> NSplitView::GetLensCentres() const
{
    std::array<Centre, 2> centres{Centre{kColumns / 4, kRows / 2}, Centre{3 * kColumns / 4, kRows / 2}};
    if (mTray == nullptr)
        return centres;
    const int dbl = mTray->Frame.DBL.GetValue();
    // With a distance of 0 the lenses keep the quarter positions, x 640 and 1920. Otherwise half
    // the distance and half of each lens's own width are set off from the middle: distance 18 and
    // widths 50 give 1280 - 113.6 - 315.7, about 850.7, and 1709.3 on the other side.
    if (dbl != 0) {
        const double aRight = mTray->RightLens.EdgeShape.GetA();
        const double aLeft = mTray->LeftLens.EdgeShape.GetA();
        centres[0].x = kColumns / 2 - (mScale * dbl) / 2 - (mScale * aRight) / 2;
        centres[1].x = kColumns / 2 + (mScale * dbl) / 2 + (mScale * aLeft) / 2;
    }
    return centres;
}

bool NSplitView::RedrawFeatures()
{
    try {
        cv::Mat half;
        uint64_t number = 0;
        {
            NSemaphoreGuard guard(mRedrawLock);
            // Numbered inside the redraw lock, so the numbers follow the drawing order.
            number = ++mDrawn;
            mCanvas->setTo(cv::Scalar(255, 255, 255));
            // A clone is needed because copying a cv::Mat shares its pixels; the canvas itself
            // stays blank.
            cv::Mat picture = mCanvas->clone();
            const std::array<Centre, 2> centres = GetLensCentres();
            const cv::Point right(NLensDrawing::Round(centres[0].x), NLensDrawing::Round(centres[0].y));
            const cv::Point left(NLensDrawing::Round(centres[1].x), NLensDrawing::Round(centres[1].y));
            DrawGridLines(picture);
            DrawLensSide(picture, right, NLensDrawing::kRight);
            DrawLensSide(picture, left, NLensDrawing::kLeft);
            DrawLensEdge(picture, right, NLensDrawing::kRight);
            DrawLensEdge(picture, left, NLensDrawing::kLeft);
            DrawDrillFeatures(picture, right, NLensDrawing::kRight);
            DrawDrillFeatures(picture, left, NLensDrawing::kLeft);
            // Area interpolation averages each 2 by 2 block into one pixel, giving 1280 by 640
            // with smoothed lines.
            cv::resize(picture, half, cv::Size(kColumns / 2, kRows / 2), 0, 0, cv::INTER_AREA);
        }
        const std::string text = NLensDrawing::EncodePng64(half);
        // This mutex is not recursive: a thread that keeps the lock from HoldPicture must not
        // trigger a redraw itself, or it blocks here.
        std::lock_guard<std::mutex> lock(mPublishMutex);
        // A picture finished after a newer one is not published over it.
        if (number > mPublished) {
            mPublished = number;
            EncodedImageData.SetValue(text);
        }
        // Also true when the picture was dropped: if 6 is published before 5 finishes encoding, 5
        // is discarded.
        return true;
    } catch (const std::exception& error) {
        std::cout << "Split view: " << NPage::ErrorText(error) << std::endl;
    } catch (...) {
        std::cout << "Split view: unknown error while drawing" << std::endl;
    }
    return false;
}

void NSplitView::DrawGridLines(cv::Mat& image)
{
    NLensDrawing::DrawGridLines(image, cv::Point(image.cols / 2, image.rows / 2), mScale, cv::Scalar(200, 127, 127),
                                true);
}

void NSplitView::DrawLensSide(cv::Mat& image, const cv::Point& centre, int side)
{
    NLensDrawing::DrawLensSide(image, centre, mScale, side);
}

void NSplitView::DrawLensEdge(cv::Mat& image, const cv::Point& centre, int side)
{
    if (mTray == nullptr)
        return;
    const bool right = side == NLensDrawing::kRight;
    NJob::NEye& eye = right ? mTray->Frame.RightEye : mTray->Frame.LeftEye;
    NJob::NLens& lens = right ? mTray->RightLens : mTray->LeftLens;
    NLensDrawing::DrawOutline(image, centre, mScale, lens.EdgeShape.GetShapeAsVecXY(),
                              NScalarColorDefines::GetFrameColor(eye.EdgeStyle.Type.GetId()));
}

void NSplitView::DrawDrillFeatures(cv::Mat& image, const cv::Point& centre, int side)
{
    if (mTray == nullptr)
        return;
    const bool right = side == NLensDrawing::kRight;
    NJob::NEye& eye = right ? mTray->Frame.RightEye : mTray->Frame.LeftEye;
    NJob::NLens& lens = right ? mTray->RightLens : mTray->LeftLens;
    const cv::Scalar colour(0, 204, 204);
    for (int i = 0; i < eye.Drill.GetNumFeatures(); ++i) {
        const std::vector<cv::Point> points = NLensDrawing::DrillFeaturePoints(eye, lens, i, centre, mScale);
        // A feature without points is skipped, so the polygon calls get no empty contour.
        if (points.empty())
            continue;
        const std::vector<std::vector<cv::Point>> polygon{points};
        cv::polylines(image, polygon, true, colour, 2, cv::LINE_8);
        cv::fillPoly(image, polygon, colour, cv::LINE_8);
    }
}
