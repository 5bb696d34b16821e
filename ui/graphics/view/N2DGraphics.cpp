/*
 * Turns changes of job values into a new picture of one lens. A notification reaches
 * UpdateObserver, is mapped to a redraw kind, and leaves bits in mPending and a flag in
 * mRequested; RedrawThread polls the flag, and HandleRedraw takes the bits, rebuilds the layers
 * concerned and publishes the result. The tray and machine must outlive the view, because the
 * destructor goes back to them to take its observers off.
 */
#include "ui/graphics/view/N2DGraphics.h"

#include "job/tray/NTray.h"
#include "tooling/NChuckStore.h"
#include "ui/graphics/draw/NLensDrawing.h"
#include "ui/graphics/draw/NScalarColorDefines.h"
#include "ui/graphics/view/NGraphicsLinks.h"

#include "nutils/thread/NThread.h"
#include "nutils/thread/NThreadStart.h"

#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdio>
#include <iostream>

using namespace NUtils;

// Each layer holds a finished stage without the later ones, so a change can restart from the stage
// below it.
struct N2DGraphics::Layers {
    cv::Mat background{kLayerSize, kLayerSize, CV_8UC3, cv::Scalar(0, 0, 0)};
    cv::Mat edge{kLayerSize, kLayerSize, CV_8UC3, cv::Scalar(0, 0, 0)};
    cv::Mat features{kLayerSize, kLayerSize, CV_8UC3, cv::Scalar(0, 0, 0)};
};

namespace {

cv::Point CentreOf(const cv::Mat& image)
{
    return cv::Point(image.cols / 2, image.rows / 2);
}

// side is an int, so its number is appended and not the letter: 'R' gives RedrawSema82 and 'L'
// gives RedrawSema76.
std::string SemaphoreName(int side)
{
    return "RedrawSema" + std::to_string(side);
}

} // namespace

N2DGraphics::N2DGraphics(bool fullSize, NGraphicsMachine* machine, NJob::NTray* tray, int side)
    : mFullSize(fullSize), mTray(tray), mMachine(machine), mSide(side), mLayers(std::make_unique<Layers>()),
      mScale(fullSize ? kFullScale : kSmallScale), mRedrawLock(SemaphoreName(side).c_str(), 1, 1)
{
    EncodedImageData.Init("", "EncodedImageData");
    EncodedImageData.SetVisible(true);
    mStop = false;
    mRequested = false;
    // Set before the thread exists, so that the first drawing begins from the background whatever
    // request comes first.
    mPending = REDRAW_BACKGROUND;
    mThread = std::make_unique<std::thread>(NUtils::StartThread(&N2DGraphics::RedrawThread, this, std::ref(mStop)));
    AddObservers();
    DrawSample();
}

N2DGraphics::~N2DGraphics()
{
    // Observers go first so that no further change asks for work; the join then waits out a
    // drawing in progress, which still needs the layers and the picture parameter.
    RemoveObservers();
    mStop = true;
    if (mThread && mThread->joinable())
        mThread->join();
}

// ---------------------------------------------------------------- watching

NJob::NEye* N2DGraphics::Eye() const
{
    if (mTray == nullptr)
        return nullptr;
    if (mSide == NLensDrawing::kRight)
        return &mTray->Frame.RightEye;
    if (mSide == NLensDrawing::kLeft)
        return &mTray->Frame.LeftEye;
    return nullptr;
}

NJob::NLens* N2DGraphics::Lens() const
{
    if (mTray == nullptr)
        return nullptr;
    if (mSide == NLensDrawing::kRight)
        return &mTray->RightLens;
    if (mSide == NLensDrawing::kLeft)
        return &mTray->LeftLens;
    return nullptr;
}

std::vector<NObservable*> N2DGraphics::Watched() const
{
    // AddObservers and RemoveObservers each build this list anew, so the machine has to return the
    // same selection objects both times for the observers to come off again. A value added here
    // also needs a kind in GetRedrawType.
    std::vector<NObservable*> watched;
    if (mTray == nullptr)
        return watched;
    watched.push_back(&mTray->JobDataReady);
    NJob::NEye* eye = Eye();
    NJob::NLens* lens = Lens();
    if (eye == nullptr || lens == nullptr)
        return watched;
    for (NObservable* value : std::initializer_list<NObservable*>{
             &eye->EdgeStyle.Type, &lens->UserBoxSize, &lens->UserCircSize, &lens->BlankToBlockX,
             &lens->BlankToBlockY, &lens->Diameter, &mTray->Frame.DrillFeatureMgr, &eye->Drill.SelectedIndex})
        watched.push_back(value);
    if (mMachine != nullptr) {
        if (NObservable* chucks = mMachine->GetChuckSelection())
            watched.push_back(chucks);
        if (NObservable* clamps = mMachine->GetClampSelection())
            watched.push_back(clamps);
    }
    return watched;
}

void N2DGraphics::AddObservers()
{
    for (NObservable* value : Watched())
        value->AddObserver(this, OBSERVER_NORMAL);
}

void N2DGraphics::RemoveObservers()
{
    for (NObservable* value : Watched())
        value->RemoveObserver(this);
}

int N2DGraphics::GetRedrawType(NObservable* observable) const
{
    if (mTray == nullptr || observable == nullptr)
        return REDRAW_NONE;
    const bool right = mSide == NLensDrawing::kRight;
    NJob::NEye& eye = right ? mTray->Frame.RightEye : mTray->Frame.LeftEye;
    NJob::NLens& lens = right ? mTray->RightLens : mTray->LeftLens;
    for (NObservable* value : std::initializer_list<NObservable*>{&eye.EdgeStyle.Type, &lens.UserBoxSize,
                                                                 &lens.UserCircSize, &lens.BlankToBlockX,
                                                                 &lens.BlankToBlockY, &lens.Diameter})
        if (observable == value)
            return REDRAW_EDGE;
    if (mMachine != nullptr &&
        (observable == mMachine->GetChuckSelection() || observable == mMachine->GetClampSelection()))
        return REDRAW_BACKGROUND;
    if (observable == static_cast<NObservable*>(&mTray->Frame.DrillFeatureMgr) ||
        observable == static_cast<NObservable*>(&eye.Drill.SelectedIndex))
        return REDRAW_FEATURES;
    return REDRAW_NONE;
}

void N2DGraphics::UpdateObserver(NObservable* observable, void*)
{
    // Nothing is drawn for a job that is not ready, so the last picture stays. When JobDataReady
    // turns true everything is redrawn, because changes made before then were ignored.
    if (mTray == nullptr || !mTray->JobDataReady.GetValue())
        return;
    if (observable == static_cast<NObservable*>(&mTray->JobDataReady))
        RedrawFeatures(REDRAW_ALL);
    else
        RedrawFeatures(GetRedrawType(observable));
}

// The bits are stored before the flag is raised, since HandleRedraw lowers the flag before it
// takes the bits. In the opposite order the thread could take empty bits between the two steps,
// and the request would be left with no flag to get it drawn.
void N2DGraphics::RedrawFeatures(int kinds)
{
    // What is asked for is kept even when a request already waits.
    mPending.fetch_or(kinds);
    if (mRequested.exchange(true)) {
        std::cout << "Not requesting redraw as still in progress" << std::endl;
        return;
    }
}

// ---------------------------------------------------------------- the thread

void N2DGraphics::RedrawThread(N2DGraphics* view, std::atomic<bool>& stop)
{
    auto tick = [] { return static_cast<int64_t>(NThread::GetTickMs()); };
    // next is the earliest tick for a drawing, and a waiting request pulls it into the past so
    // that the following pass draws. With next at 1100 and a request seen at 1020, next becomes
    // 970; the pass at about 1040 draws and sets next to 1190.
    int64_t next = tick() + 100;
    while (!stop.load()) {
        const int64_t now = tick();
        if (next < now && view->mRequested.load()) {
            view->HandleRedraw();
            next = now + 150;
        }
        // A request waits at most until the next pass.
        if (view->mRequested.load() && now < next)
            next = now - 50;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPassMs));
    }
}

void N2DGraphics::HandleRedraw()
{
    NSemaphoreGuard guard(mRedrawLock);
    // The flag first: a request made from here on is drawn next time.
    mRequested = false;
    // Reading and clearing in one step loses no bit that is set meanwhile. For kinds 2 (edge) the
    // background layer is kept while the edge and features layers are rebuilt; for 4 only the
    // features layer is.
    const int kinds = mPending.exchange(0);
    bool background = (kinds & REDRAW_BACKGROUND) != 0;
    bool edge = (kinds & REDRAW_EDGE) != 0;
    bool features = (kinds & REDRAW_FEATURES) != 0;
    try {
        Layers& layers = *mLayers;
        if (background) {
            layers.background.setTo(cv::Scalar(255, 255, 255));
            DrawGridLines(layers.background);
            DrawLensSide(layers.background);
            DrawChuck(layers.background);
            DrawBlockPad(layers.background);
            edge = true;
        }
        if (edge) {
            layers.background.copyTo(layers.edge);
            DrawLensDiameter(layers.edge);
            DrawLensEdge(layers.edge);
            DrawABCSizes(layers.edge);
            features = true;
        }
        if (features) {
            layers.edge.copyTo(layers.features);
            DrawDrillFeatures(layers.features);
        }
        // Halving the layer from 1280 to 640 pixels averages each 2 by 2 block, which smooths
        // lines drawn without antialiasing. A scale of 6.313 thus ends as about 3.16 pixels per
        // millimetre in the picture.
        cv::Mat half;
        cv::resize(layers.features, half, cv::Size(kLayerSize / 2, kLayerSize / 2), 0, 0, cv::INTER_AREA);
        const std::string picture = NLensDrawing::EncodePng64(half);
        // Taken only now, so that whoever wants to hold the picture does not have to wait for the
        // drawing or encoding.
        std::lock_guard<std::mutex> publishing(mPublishMutex);
        EncodedImageData.SetValue(picture);
    } catch (...) {
        // The last picture stays; the layers not finished are drawn again
        // with the next request.
        mPending.fetch_or(kinds);
    }
}

// ---------------------------------------------------------------- drawing

void N2DGraphics::DrawGridLines(cv::Mat& image)
{
    NLensDrawing::DrawGridLines(image, CentreOf(image), mScale, cv::Scalar(200, 127, 127), true);
}

void N2DGraphics::DrawLensSide(cv::Mat& image)
{
    NLensDrawing::DrawLensSide(image, CentreOf(image), mScale, mSide);
}

void N2DGraphics::DrawChuck(cv::Mat& image)
{
    if (mMachine == nullptr)
        return;
    NChuckStore* store = mMachine->GetChuckStore();
    const NChuck* chuck = store != nullptr ? store->GetCurrentlyInstalledChuck(true) : nullptr;
    if (chuck == nullptr)
        return;
    // cv::ellipse wants half axes in pixels, cut here to whole ones: an A size of 30 at scale
    // 6.313 gives 15 * 6.313 = 94.7, so 94.
    const cv::Size axes(static_cast<int>((chuck->GetASize() / 2) * mScale),
                        static_cast<int>((chuck->GetBSize() / 2) * mScale));
    cv::ellipse(image, CentreOf(image), axes, 0, 0, 360, cv::Scalar(0, 255, 0), 2, cv::LINE_8);
}

void N2DGraphics::DrawBlockPad(cv::Mat& image)
{
    if (mMachine == nullptr)
        return;
    NChuckStore* store = mMachine->GetChuckStore();
    const NTopSideClamp* clamp = store != nullptr ? store->GetCurrentlyInstalledClamp(true) : nullptr;
    if (clamp == nullptr)
        return;
    const cv::Size axes(static_cast<int>((clamp->GetASize() / 2) * mScale),
                        static_cast<int>((clamp->GetBSize() / 2) * mScale));
    cv::ellipse(image, CentreOf(image), axes, 0, 0, 360, cv::Scalar(255, 255, 0), 2, cv::LINE_8);
}

void N2DGraphics::DrawLensDiameter(cv::Mat& image)
{
    NJob::NLens* lens = Lens();
    if (lens == nullptr)
        return;
    const double diameter = lens->Diameter.GetValue();
    // Written this way round, the test also turns away NaN.
    if (!(diameter > 0.0))
        return;
    // Image rows grow downwards, so a positive Y offset moves the blank up. With the centre at
    // 640, scale 6.313 and an X offset of 2, the blank's centre is at 640 - 12.6, which is column
    // 627.
    const cv::Point centre = CentreOf(image);
    // Both offsets are subtracted.
    const cv::Point blank(NLensDrawing::Round(centre.x - mScale * lens->BlankToBlockX.GetValue()),
                          NLensDrawing::Round(centre.y - mScale * lens->BlankToBlockY.GetValue()));
    cv::circle(image, blank, static_cast<int>(mScale * diameter / 2.0), cv::Scalar(255, 0, 0), 2, cv::LINE_8);
}

void N2DGraphics::DrawLensEdge(cv::Mat& image)
{
    NJob::NEye* eye = Eye();
    NJob::NLens* lens = Lens();
    if (eye == nullptr || lens == nullptr)
        return;
    NLensDrawing::DrawOutline(image, CentreOf(image), mScale, lens->EdgeShape.GetShapeAsVecXY(),
                              NScalarColorDefines::GetFrameColor(eye->EdgeStyle.Type.GetId()));
}

void N2DGraphics::DrawDrillFeatures(cv::Mat& image)
{
    NJob::NEye* eye = Eye();
    NJob::NLens* lens = Lens();
    if (eye == nullptr || lens == nullptr)
        return;
    const cv::Point centre = CentreOf(image);
    // Read once so that the whole pass highlights the same feature; an index that fits no feature
    // highlights none.
    const int selected = eye->Drill.SelectedIndex.GetValue();
    for (int i = 0; i < eye->Drill.GetNumFeatures(); ++i) {
        const std::vector<cv::Point> points = NLensDrawing::DrillFeaturePoints(*eye, *lens, i, centre, mScale);
        if (points.empty())
            continue;
        const bool highlighted = i == selected;
        const cv::Scalar fill = highlighted ? cv::Scalar(0, 255, 255) : cv::Scalar(0, 204, 204);
        const cv::Scalar outline = highlighted ? cv::Scalar(0, 0, 255) : cv::Scalar(0, 204, 204);
        const std::vector<std::vector<cv::Point>> polygon{points};
        cv::fillPoly(image, polygon, fill, cv::LINE_8);
        cv::polylines(image, polygon, true, outline, 2, cv::LINE_8);
    }
}

// Writes text to the lens rather than drawing, and runs with the edge layer because the sizes
// follow the outline. ABCSize is not among the watched values, so this write asks for no redraw of
// its own.
void N2DGraphics::DrawABCSizes(cv::Mat&)
{
    NJob::NLens* lens = Lens();
    if (lens == nullptr)
        return;
    const double a = lens->EdgeShape.GetA();
    const double b = lens->EdgeShape.GetB();
    const double c = lens->EdgeShape.GetC();
    char text[128];
    std::snprintf(text, sizeof text, "A: %.1f B: %.1f C: %.1f", a, b, c);
    lens->ABCSize.SetValue(std::string(text));
}
