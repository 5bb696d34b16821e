/*
 * Draws a two-panel picture, the lens outline on the left and a section through its edge on the
 * right, and streams it as JPEG frames. Observers only set flags and the side; Execute reads them
 * each pass, draws, joins the panels and publishes. A pass either redraws the lens panel or, on
 * the animated tab, turns the section by one degree. The section is computed from a private copy
 * of the lens, which the drawing of the surfaces then reuses.
 */
#include "ui/graphics/view/NEdgeProfileGraphics.h"

#include "edgeprofile/NLensCurveProbed.h"
#include "edgeprofile/NLensProfile.h"
#include "job/lens/NLensToolSelection.h"
#include "job/tray/NTray.h"
#include "tooling/NTool.h"
#include "ui/graphics/draw/NLensDrawing.h"
#include "ui/graphics/view/NFrameStreamer.h"
#include "ui/graphics/view/NGraphicsLinks.h"
#include "ui/pages/common/PageCommon.h"

#include "nutils/thread/NLog.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cfloat>
#include <cmath>
#include <iostream>
#include <thread>

using namespace NUtils;

// The lens panel is kept between passes, while the profile panel is wiped on each drawing pass.
struct NEdgeProfileGraphics::Panels {
    cv::Mat lens{kLensPanelSize, kLensPanelSize, CV_8UC3, cv::Scalar(0, 0, 0)};
    cv::Mat profile{kLensPanelSize, kProfilePanelWidth, CV_8UC3, cv::Scalar(0, 0, 0)};
};

namespace {
constexpr const char* kLogSource = "EdgeProfileGraphics";
}

NEdgeProfileGraphics::NEdgeProfileGraphics(NGraphicsMachine* machine, NJob::NTray* tray, NIntParam* side,
                                           NEdgeProfile::NLensProfileOptions* options, NStringParam* selectedTab,
                                           NProbedSurfaceSource* status)
    : NEdgeProfileGraphics(machine, tray, side, options, selectedTab, status, Options())
{
}

NEdgeProfileGraphics::NEdgeProfileGraphics(NGraphicsMachine* machine, NJob::NTray* tray, NIntParam* side,
                                           NEdgeProfile::NLensProfileOptions* options, NStringParam* selectedTab,
                                           NProbedSurfaceSource* status, Options settings)
    : NObserver(), NThreadNew("EdgeProfileGraphics"), mTray(tray), mMachine(machine), mSide(side),
      mOptions(options), mStatus(status), mPanels(std::make_unique<Panels>()), mSelectedTab(selectedTab),
      mSettings(std::move(settings))
{
    EncodedImageData.Init("", "EncodedImageData");
    EncodedImageData.SetVisible(true);
    if (mSide != nullptr) {
        mSideValue = mSide->GetValue();
        mSide->AddObserver(this, OBSERVER_NORMAL);
    }
    // The selected tab is followed where it changes; the thread reads only the flag.
    if (mSelectedTab != nullptr) {
        mAnimate = mSelectedTab->GetValue() == kAnimatedTab;
        mSelectedTab->AddObserver(this, OBSERVER_NORMAL);
    }
    AddObservers();
    // Makes the first pass draw even without a job: the grid and the side letter need none.
    mRedrawNeeded = true;
}

NEdgeProfileGraphics::~NEdgeProfileGraphics()
{
    // The thread has to end before anything it draws with goes away, so it is stopped and joined
    // ahead of everything else. The side, tab and tray must still exist here for the observers to
    // come off.
    Stop();
    Join();
    if (mSide != nullptr)
        mSide->RemoveObserver(this);
    if (mSelectedTab != nullptr)
        mSelectedTab->RemoveObserver(this);
    RemoveObservers();
}

// ---------------------------------------------------------------- watching

std::vector<NObservable*> NEdgeProfileGraphics::Watched() const
{
    // Both eyes are watched whichever side is shown, so the list does not depend on the side and
    // RemoveObservers finds the same values that AddObservers registered.
    std::vector<NObservable*> watched;
    if (mTray == nullptr)
        return watched;
    watched.push_back(&mTray->JobDataReady);
    watched.push_back(&mTray->Frame.DrillFeatureMgr);
    for (auto* eye : {&mTray->Frame.RightEye, &mTray->Frame.LeftEye}) {
        NJob::NLens& lens = eye == &mTray->Frame.RightEye ? mTray->RightLens : mTray->LeftLens;
        for (NObservable* value : std::initializer_list<NObservable*>{
                 &eye->EdgeStyle.Type, &lens.UserBoxSize, &lens.UserCircSize, &lens.BlankToBlockX,
                 &lens.BlankToBlockY, &lens.Diameter})
            watched.push_back(value);
    }
    return watched;
}

void NEdgeProfileGraphics::AddObservers()
{
    for (NObservable* value : Watched())
        value->AddObserver(this, OBSERVER_NORMAL);
}

void NEdgeProfileGraphics::RemoveObservers()
{
    for (NObservable* value : Watched())
        value->RemoveObserver(this);
}

void NEdgeProfileGraphics::UpdateObserver(NObservable* observable, void*)
{
    if (mSelectedTab != nullptr && observable == static_cast<NObservable*>(mSelectedTab)) {
        mAnimate = mSelectedTab->GetValue() == kAnimatedTab;
        return;
    }
    // The side is stored before the redraw flag is set, so the pass that takes the flag sees the
    // new side. It is stored even while the job is not ready; the change of JobDataReady brings
    // the redraw then.
    if (mSide != nullptr && observable == static_cast<NObservable*>(mSide))
        mSideValue = mSide->GetValue();
    if (mTray != nullptr && mTray->JobDataReady.GetValue())
        mRedrawNeeded = true;
}

int NEdgeProfileGraphics::CurrentSide() const
{
    // Without a side parameter the right lens is shown, but only in the lens panel: HasCurveData
    // and DrawEdgeProfile do nothing without one.
    return mSide != nullptr ? mSideValue.load() : NLensDrawing::kRight;
}

NJob::NLens* NEdgeProfileGraphics::LensOf(int side) const
{
    if (mTray == nullptr)
        return nullptr;
    return side == NLensDrawing::kRight ? &mTray->RightLens : &mTray->LeftLens;
}

NJob::NEye* NEdgeProfileGraphics::EyeOf(int side) const
{
    if (mTray == nullptr)
        return nullptr;
    return side == NLensDrawing::kRight ? &mTray->Frame.RightEye : &mTray->Frame.LeftEye;
}

// ---------------------------------------------------------------- the thread

void NEdgeProfileGraphics::SleepPass() const
{
    // Sleeping in slices lets a stop be noticed within about 10 ms, however long the pass is. For
    // passMs 25 the slices are 10, 10 and 5; the subtraction cannot wrap because the loop runs
    // only while slept is below passMs.
    constexpr unsigned kSliceMs = 10;
    for (unsigned slept = 0; slept < mSettings.passMs && !mStop.load(); slept += kSliceMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(kSliceMs, mSettings.passMs - slept)));
}

void NEdgeProfileGraphics::Execute()
{
    std::unique_ptr<NFrameStreamer> streamer =
        mSettings.makeStreamer ? mSettings.makeStreamer() : MakeMjpegFrameStreamer();
    // hardware_concurrency may return 0 when the number is not known, and at least one worker is
    // needed.
    const int workers = std::max(1u, std::thread::hardware_concurrency());
    double angle = 0.0;
    bool failed = streamer == nullptr;
    bool publishFailing = false;

    // A port in the settings wins, then the machine's; kPort serves when there is neither.
    const int port = mSettings.port > 0         ? mSettings.port
                     : mMachine != nullptr ? mMachine->GetPictureStreamPort()
                                           : kPort;

    // The pictures are for the operator's eyes only: a stream that cannot
    // run (a taken port) is logged and shown, and the machine works on
    // without it; it is no reason for a restart.
    auto streamerFailed = [&](const std::exception& error) {
        std::cerr << "The edge-profile picture stream on port " << port << " cannot run: " << error.what()
                  << std::endl;
        NLog::Log(kLogSource, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Issue with jpeg sreamer %s", error.what());
        failed = true;
    };

    if (!failed) {
        try {
            streamer->start(port, workers);
        } catch (const std::exception& error) {
            streamerFailed(error);
        }
    }

    Panels& panels = *mPanels;
    while (!mStop.load() && !failed) {
        if (!streamer->isRunning()) {
            try {
                streamer->stop();
                streamer->start(port, workers);
            } catch (const std::exception& error) {
                streamerFailed(error);
            }
        }

        // The flag is cleared before the drawing, so a change that arrives while it runs stays set
        // for the next pass. A redraw takes precedence over the animation, and the two never share
        // a pass.
        const bool redraw = mRedrawNeeded.exchange(false);
        const bool animate = mAnimate.load() && !redraw;
        if (!redraw && !animate) {
            SleepPass();
            continue;
        }

        angle += 1.0;
        if (angle >= 360.0)
            angle -= 360.0;
        if (redraw)
            panels.lens.setTo(cv::Scalar(255, 255, 255));
        panels.profile.setTo(cv::Scalar(255, 255, 255));
        // A copy takes the arrow, so the kept lens panel stays free of arrows from earlier angles.
        cv::Mat left = panels.lens.clone();

        const cv::Point lensCentre(panels.lens.cols / 2, panels.lens.rows / 2);
        // The zero point sits three quarters down because the section is drawn upwards from it: a
        // panel 800 pixels high would have it at row 600.
        const cv::Point profileCentre(panels.profile.cols / 2, static_cast<int>(0.75 * panels.profile.rows));
        const int side = CurrentSide();
        bool lensPanelDone = !redraw;
        mLensPanelDrawnThisPass = redraw;
        try {
            const bool jobReady = mTray != nullptr && mTray->JobDataReady.GetValue();
            if (redraw) {
                DrawGridLines(panels.lens, lensCentre);
                DrawLensSide(panels.lens, lensCentre, side);
                if (jobReady)
                    DrawLensEdge(panels.lens, lensCentre, side);
                // The first copy was made while the panel was still white, so it has to be taken
                // again once the panel is drawn. If the drawing throws, the white copy is what
                // gets published.
                left = panels.lens.clone();
                lensPanelDone = true;
            }
            // Without a ready job or valid curves the profile panel stays white, as it does in a
            // redraw pass.
            if (jobReady && HasCurveData() && !redraw) {
                const int whole = static_cast<int>(angle);
                DrawArrow(left, lensCentre, whole);
                DrawSliceGridLines(panels.profile, profileCentre);
                DrawEdgeProfile(panels.profile, profileCentre, whole);
            }
        } catch (const cv::Exception& error) {
            std::cout << "OpenCV Exception: " << error.what() << std::endl;
        } catch (const std::exception& error) {
            const std::string text = NPage::ErrorText(error);
            if (!text.empty())
                std::cout << "Exception: " << text << std::endl;
        } catch (...) {
        }
        // The lens picture is drawn again next pass when it was not finished.
        if (!lensPanelDone)
            mRedrawNeeded = true;

        try {
            cv::Mat frame(kLensPanelSize, kLensPanelSize + kProfilePanelWidth, CV_8UC3);
            // frame(Rect) is a view into frame of the panel's own size and type, so copyTo writes
            // into frame and does not allocate a new image.
            left.copyTo(frame(cv::Rect(0, 0, kLensPanelSize, kLensPanelSize)));
            panels.profile.copyTo(frame(cv::Rect(kLensPanelSize, 0, kProfilePanelWidth, kLensPanelSize)));
            cv::Mat half;
            cv::resize(frame, half, cv::Size(frame.cols / 2, frame.rows / 2), 0, 0, cv::INTER_AREA);
            std::vector<unsigned char> jpeg;
            cv::imencode(".jpg", half, jpeg, {cv::IMWRITE_JPEG_QUALITY, 90});
            try {
                streamer->publish(kPath, std::string(jpeg.begin(), jpeg.end()));
                // A success ends the run of failures, so the next failure is reported again.
                publishFailing = false;
            } catch (const std::exception& error) {
                // Told once per run of failures, not once per frame.
                if (!publishFailing) {
                    std::cerr << "The edge-profile picture stream on port " << port
                              << " cannot send a picture: " << error.what() << std::endl;
                    NLog::Log(kLogSource, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Issue with jpeg sreamer %s",
                              error.what());
                }
                publishFailing = true;
            }
        } catch (const cv::Exception& error) {
            std::cout << "OpenCV Exception: " << error.what() << std::endl;
        }
        SleepPass();
    }
    streamer.reset();
}

// ---------------------------------------------------------------- lens panel

void NEdgeProfileGraphics::DrawGridLines(cv::Mat& image, const cv::Point& centre)
{
    // Only the centre lines and every tenth line: a 10 mm grid.
    NLensDrawing::DrawGridLines(image, centre, mLensScale, cv::Scalar(127, 0, 0), false);
}

void NEdgeProfileGraphics::DrawLensSide(cv::Mat& image, const cv::Point& centre, int side)
{
    NLensDrawing::DrawLensSide(image, centre, mLensScale, side);
}

void NEdgeProfileGraphics::DrawLensEdge(cv::Mat& image, const cv::Point& centre, int side)
{
    NJob::NLens* lens = LensOf(side);
    if (lens == nullptr)
        return;
    NLensDrawing::DrawOutline(image, centre, mLensScale, lens->EdgeShape.GetShapeAsVecXY(), cv::Scalar(0, 0, 255));
}

void NEdgeProfileGraphics::DrawArrow(cv::Mat& image, const cv::Point& centre, int angle)
{
    // Angles run counter-clockwise from the right; the sine is subtracted because image rows grow
    // downwards. At 90 degrees the arrow ends 50 mm straight above the centre.
    const double a = angle * M_PI / 180.0;
    const cv::Point end(NLensDrawing::Round(centre.x + std::cos(a) * 50.0 * mLensScale),
                        NLensDrawing::Round(centre.y - std::sin(a) * 50.0 * mLensScale));
    cv::line(image, centre, end, cv::Scalar(0, 255, 0), 2, cv::LINE_8);
}

// ---------------------------------------------------------------- profile panel

void NEdgeProfileGraphics::DrawSliceGridLines(cv::Mat& image, const cv::Point& centre)
{
    NLensDrawing::DrawHorizontalGridLines(image, centre, mProfileScale, cv::Scalar(127, 0, 0));
}

void NEdgeProfileGraphics::DrawEdgeProfile(cv::Mat& image, const cv::Point& centre, double angle)
{
    if (mSide == nullptr)
        return;
    const int side = CurrentSide();
    // This call also makes or renews mLensCopy, which the surfaces below are read from, so it has
    // to come first.
    const std::vector<Point> points = GetEdgeProfilePoints(side, angle);
    if (points.empty() || mLensCopy == nullptr)
        return;
    // The points are pixel offsets from the centre; the front surface starts at the first one and
    // the back surface at the last.
    const Point first(centre.x + points.front().first, centre.y + points.front().second);
    const Point last(centre.x + points.back().first, centre.y + points.back().second);
    // The surfaces of the side's lens, as the copy the section came from holds them.
    DrawLensCurve(image, mLensCopy->FrontCurve, first, false, angle);
    DrawLensCurve(image, mLensCopy->BackCurve, last, true, angle);
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        const cv::Point from(NLensDrawing::Round(centre.x + points[k].first),
                             NLensDrawing::Round(centre.y + points[k].second));
        const cv::Point to(NLensDrawing::Round(centre.x + points[k + 1].first),
                           NLensDrawing::Round(centre.y + points[k + 1].second));
        cv::line(image, from, to, cv::Scalar(0, 0, 255), 2, cv::LINE_8);
    }
}

void NEdgeProfileGraphics::DrawLensCurve(cv::Mat& image, const NJob::NLensCurve& curve, const Point& start, bool back,
                                         double angle)
{
    NJob::NLens* lens = LensOf(CurrentSide());
    if (lens == nullptr)
        return;
    const double p = mProfileScale;
    std::vector<cv::Point> points{cv::Point(NLensDrawing::Round(start.first), NLensDrawing::Round(start.second))};
    const NAngle direction(angle, NAngle::DEGREES);
    // The copy the section was computed from; never renewed here, the curve may be one of its own.
    NJob::NLens& copy = mLensCopy != nullptr && mCopiedFrom == lens ? *mLensCopy : LensCopy(*lens, true);
    double r = copy.EdgeShape.GetPointAtAngle(direction).R.GetValue();
    // The sag at the edge is the reference, so the curve leaves from the given point without a
    // jump.
    const double sag0 = curve.GetLensSag(direction, r, true);
    // From the edge inwards in steps of 1 mm of radius, at most 19.
    for (int i = 1; i <= 19 && r > 0.0; ++i) {
        // Each step goes 1 mm inwards, drawn as one scale unit to the left. With a scale of 10,
        // sag0 of 5.0 and a sag of 4.8 at the new radius, d is 0.2: the front surface goes 2
        // pixels down and the back surface, with the sign turned, 2 pixels up.
        r -= 1.0;
        double d = sag0 - curve.GetLensSag(direction, r, true);
        if (back)
            d = -d;
        const double x = start.first - p * i;
        const double y = start.second + p * d;
        // Points outside the panel are left out, and the polyline joins those that remain.
        if (x >= 0.0 && x < image.cols && y >= 0.0 && y < image.rows)
            points.emplace_back(NLensDrawing::Round(x), NLensDrawing::Round(y));
    }
    cv::polylines(image, points, false, cv::Scalar(0, 0, 255), 2, cv::LINE_AA);
}

// ---------------------------------------------------------------- queries

NJob::NLens& NEdgeProfileGraphics::LensCopy(NJob::NLens& lens, bool fresh)
{
    const auto now = std::chrono::steady_clock::now();
    // The copy is renewed on demand, for another lens, or once it is kLensCopyMaxAgeMs old; until
    // then, changes to the lens do not show in the section. Renewing destroys the old copy, so a
    // reference from an earlier call must not be used after it.
    if (fresh || mLensCopy == nullptr || mCopiedFrom != &lens ||
        now - mCopiedAt >= std::chrono::milliseconds(kLensCopyMaxAgeMs)) {
        mLensCopy = std::make_unique<NJob::NLens>(lens);
        mCopiedFrom = &lens;
        mCopiedAt = now;
    }
    return *mLensCopy;
}

std::vector<NEdgeProfileGraphics::Point> NEdgeProfileGraphics::GetEdgeProfilePoints(int side, double angle)
{
    if (mTray == nullptr)
        return {};
    if (side == NLensDrawing::kRight)
        return GetProfile(mTray->Frame.RightEye, mTray->RightLens, angle);
    if (side == NLensDrawing::kLeft)
        return GetProfile(mTray->Frame.LeftEye, mTray->LeftLens, angle);
    // Sides other than right and left give no points here, while LensOf and EyeOf take anything
    // that is not right as left.
    return {};
}

std::vector<NEdgeProfileGraphics::Point> NEdgeProfileGraphics::GetProfile(NJob::NEye& eye, NJob::NLens& lens,
                                                                          double angle)
{
    NJob::NLens& copy = LensCopy(lens, mLensPanelDrawnThisPass);
    mLensPanelDrawnThisPass = false;
    // The profile works on the live eye but on the copied lens, so edits to the job's lens do not
    // reach a calculation that is under way.
    NEdgeProfile::NLensProfile profile(NEdgeProfile::VIEW_AS_IS, NEdgeProfile::BASE_ADD_THICKNESS, &eye, &copy);
    profile.SetOptions(mOptions);
    SetProfileTools(eye, profile);

    // GetEdgeProfile is given the index of an outline point and not an angle, so the angle is
    // first turned into that index.
    int index = 0;
    copy.EdgeShape.GetPointAtAngle(NAngle(angle, NAngle::DEGREES), &index);

    NEdgeProfile::NLensProfileSegment segment;
    constexpr int kAllFeatures = 0xFFFFFF;
    try {
        // Measured surfaces come in order of preference: sector data with at least one point, then
        // valid initial data; otherwise the profile is computed without either.
        if (mStatus != nullptr) {
            const NProbedSurfaces surfaces = mStatus->GetProbedSurfaces();
            const NEdgeProfile::NProbeData* probed =
                surfaces.frontBySector ? surfaces.frontBySector->GetProbeData() : nullptr;
            if (probed != nullptr && probed->GetNbrPoints() >= 1)
                profile.SetProbeData(surfaces.frontBySector, surfaces.backBySector);
            else if (surfaces.initialFront && surfaces.initialFront->IsValid())
                profile.SetInitProbeData(surfaces.initialFront, surfaces.initialBack);
        }
        segment = profile.GetEdgeProfile(kAllFeatures, static_cast<double>(index));
    } catch (...) {
        // A second attempt, with whatever probe data was set before the failure. If this one
        // throws too, the exception passes on to the handlers in Execute.
        segment = profile.GetEdgeProfile(kAllFeatures, static_cast<double>(index));
    }

    // Shifts the section so that its smallest R and Z fall on 0, and turns Z over to point up on
    // the screen. With a scale of 10 the points (30, 2) and (32, 5) become (0, 0) and (20, -30).
    // With no points both minima stay at FLT_MAX and the result is empty.
    double rMin = FLT_MAX;
    double zMin = FLT_MAX;
    for (const auto& point : segment.GetPoints()) {
        rMin = std::min(rMin, point.R.GetValue());
        zMin = std::min(zMin, point.Z.GetValue());
    }
    std::vector<Point> result;
    result.reserve(segment.GetSize());
    for (const auto& point : segment.GetPoints())
        result.emplace_back(static_cast<float>((point.R.GetValue() - rMin) * mProfileScale),
                            static_cast<float>(-(point.Z.GetValue() - zMin) * mProfileScale));
    return result;
}

void NEdgeProfileGraphics::SetProfileTools(NJob::NEye& eye, NEdgeProfile::NLensProfile& profile)
{
    NJob::NLensToolSelection* tools = eye.GetToolSelection();
    if (tools == nullptr)
        return;
    NTool* finishing = tools->GetFinishingTool();
    // The rimless profile takes the finishing tool only when that is a cylinder; with another
    // geometry, or no finishing tool, it takes the roughing tool.
    if (finishing != nullptr && finishing->GetGeometry() == NCylinderTool::GetGeometry())
        profile.mRimless.SetTool(finishing);
    else
        profile.mRimless.SetTool(tools->GetRoughingTool());
    profile.mBevel.SetTool(finishing);
    profile.mBackSB.SetTool(tools->GetBackSBTool());
    profile.mFrontSB.SetTool(tools->GetFrontSBTool());
    profile.mGroove.SetTool(tools->GetGroovingTool());
    profile.mShelf.SetTool(tools->GetShelvingTool());
    profile.mDrill.SetTool(tools->GetDrillingTool());
    // mBevel is copied here and on the next line, so its tool must be set before; a later change
    // of mBevel would not reach the copies.
    profile.mShelf.GetFrameBevel() = profile.mBevel;
    profile.mBackSB.SetReferenceProfile(new NEdgeProfile::NLensProfileBevel(profile.mBevel));
}

bool NEdgeProfileGraphics::HasCurveData()
{
    if (mSide == nullptr)
        return false;
    NJob::NLens* lens = LensOf(CurrentSide());
    if (lens == nullptr)
        return false;
    // Only the back surface needs a valid cross curve; the front is accepted with its base curve
    // alone.
    return lens->FrontCurve.BaseCurve.IsValid() && lens->BackCurve.BaseCurve.IsValid() &&
           lens->BackCurve.CrossCurve.IsValid() && lens->Diameter.IsValid() && lens->Thickness.IsValid();
}
