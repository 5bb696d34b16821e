#pragma once
// The moving picture of the production page's pause tab: on the left the
// plan view of the lens the cycle works on, with a green line from the
// centre at the current slice angle; on the right the edge cross-section of
// that lens at that angle, with the front and back surfaces drawn inwards
// from the edge. While the pause tab is shown the slice turns by 1 degree per
// frame, one frame every 50 ms; otherwise a frame goes out only after a
// change of a watched value. Frames go out as JPEG images on the MJPEG stream
// (the machine's port setting, 8080 by default; path "/bgr"), through a streamer that this view's own thread
// ("EdgeProfileGraphics") owns and runs.
//
// The cross-section is computed on a copy of the lens, so the view never
// writes the job from its thread (giving an edge profile its probe data
// writes the lens's thickness and Z offset). The copy is taken again when
// the lens picture is redrawn and otherwise at most once a second, so an
// edit made while paused shows within a second.

#include "nutils/param/NUIParam.h"
#include "nutils/thread/NThread.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace cv {
class Mat;
template <typename T>
class Point_;
} // namespace cv
namespace NJob {
class NTray;
class NEye;
class NLens;
class NLensCurve;
} // namespace NJob
namespace NEdgeProfile {
class NLensProfile;
class NLensProfileOptions;
} // namespace NEdgeProfile
class NGraphicsMachine;
class NProbedSurfaceSource;
class NFrameStreamer;

class NEdgeProfileGraphics : public NUtils::NObserver, public NThreadNew {
public:
    static constexpr int kPort = 8080;
    static constexpr const char* kPath = "/bgr";
    static constexpr const char* kAnimatedTab = "4";
    static constexpr int kLensPanelSize = 1280;
    static constexpr int kProfilePanelWidth = 640;
    static constexpr double kLensScale = 12.626;
    static constexpr double kProfileScale = 4 * 12.626;
    static constexpr unsigned kPassMs = 50;
    static constexpr unsigned kLensCopyMaxAgeMs = 1000;

    struct Options {
        // The stream's port; 0 takes the machine's setting (kPort without a machine).
        int port = 0;
        unsigned passMs = kPassMs;
        // Makes the streamer; the application's MJPEG streamer when empty.
        std::function<std::unique_ptr<NFrameStreamer>()> makeStreamer;
    };

    // A point of a cross-section in pixels from the profile centre.
    using Point = std::pair<float, float>;

    // side: the cycle's active-eye parameter ('R' 82 or 'L' 76), may be none;
    // selectedTab: the production page's selected tab. Nothing is owned.
    NEdgeProfileGraphics(NGraphicsMachine* machine, NJob::NTray* tray, NUtils::NIntParam* side,
                         NEdgeProfile::NLensProfileOptions* options, NUtils::NStringParam* selectedTab,
                         NProbedSurfaceSource* status);
    NEdgeProfileGraphics(NGraphicsMachine* machine, NJob::NTray* tray, NUtils::NIntParam* side,
                         NEdgeProfile::NLensProfileOptions* options, NUtils::NStringParam* selectedTab,
                         NProbedSurfaceSource* status, Options settings);
    ~NEdgeProfileGraphics() override;

    void Execute() override;
    // A watched value changed: the lens picture is drawn again.
    void UpdateObserver(NUtils::NObservable* observable, void* data) override;
    void AddObservers();
    void RemoveObservers();

    // Drawing steps, each on the given image at the given centre.
    void DrawGridLines(cv::Mat& image, const cv::Point_<int>& centre);
    void DrawLensSide(cv::Mat& image, const cv::Point_<int>& centre, int side);
    void DrawLensEdge(cv::Mat& image, const cv::Point_<int>& centre, int side);
    void DrawArrow(cv::Mat& image, const cv::Point_<int>& centre, int angle);
    void DrawSliceGridLines(cv::Mat& image, const cv::Point_<int>& centre);
    void DrawEdgeProfile(cv::Mat& image, const cv::Point_<int>& centre, double angle);
    void DrawLensCurve(cv::Mat& image, const NJob::NLensCurve& curve, const Point& start, bool back, double angle);

    // The cross-section of the side's lens at the angle (degrees), in
    // pixels from the profile centre: outwards to the right, upwards.
    std::vector<Point> GetEdgeProfilePoints(int side, double angle);
    std::vector<Point> GetProfile(NJob::NEye& eye, NJob::NLens& lens, double angle);
    void SetProfileTools(NJob::NEye& eye, NEdgeProfile::NLensProfile& profile);
    // Base curves, the back cross curve, the diameter and the thickness are all given.
    bool HasCurveData();

    NUtils::NUIStringParam& GetEncodedImage() { return EncodedImageData; }

private:
    struct Panels;
    int CurrentSide() const;
    NJob::NLens* LensOf(int side) const;
    NJob::NEye* EyeOf(int side) const;
    // The copy of the side's lens that the queries use.
    NJob::NLens& LensCopy(NJob::NLens& lens, bool fresh);
    std::vector<NUtils::NObservable*> Watched() const;
    void SleepPass() const;

    NJob::NTray* mTray;
    NGraphicsMachine* mMachine;
    NUtils::NIntParam* mSide;
    NEdgeProfile::NLensProfileOptions* mOptions;
    NProbedSurfaceSource* mStatus;
    std::unique_ptr<Panels> mPanels;
    double mLensScale = kLensScale;
    double mProfileScale = kProfileScale;
    std::atomic<bool> mRedrawNeeded{true};
    NUtils::NStringParam* mSelectedTab;
    NUtils::NUIStringParam EncodedImageData;
    Options mSettings;

    // Read on the view's thread, written where the values change.
    std::atomic<bool> mAnimate{false};
    std::atomic<int> mSideValue{'R'};

    // Used on the view's thread only.
    std::unique_ptr<NJob::NLens> mLensCopy;
    const NJob::NLens* mCopiedFrom = nullptr;
    std::chrono::steady_clock::time_point mCopiedAt;
    bool mLensPanelDrawnThisPass = false;
};
