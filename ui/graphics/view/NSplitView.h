#pragma once
// Both lenses of the job side by side, as they sit in the frame seen from the
// front, for the production page's combined-view tab: the millimetre grid,
// each side letter, both outlines in their frame-type colours and both eyes'
// drill features, the lenses placed by the frame's distance between lenses.
// Published like the eye views, as "png64." and Base64 PNG text in
// "EncodedImageData".
//
// The view has no thread: a change of a watched value redraws at once, on
// the thread that made it. Redraws from several threads are serialised by
// the redraw lock; the encoding runs after it, and a picture never replaces
// one drawn after it. A failure while drawing stays here (written to
// standard output); the last picture stays.

#include "nutils/param/NUIParam.h"
#include "nutils/thread/NSemaphore.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace cv {
class Mat;
template <typename T>
class Point_;
} // namespace cv
namespace NJob {
class NTray;
}
class NGraphicsMachine;

class NSplitView : public NUtils::NObserver {
public:
    static constexpr int kColumns = 2560;
    static constexpr int kRows = 1280;
    static constexpr double kScale = 12.626;

    // A lens centre in pixels of the drawing.
    struct Centre {
        double x = 0.0;
        double y = 0.0;
    };

    // The machine is kept but not used for drawing; the tray is not owned.
    NSplitView(NGraphicsMachine* machine, NJob::NTray* tray);
    ~NSplitView() override;
    NSplitView(const NSplitView&) = delete;
    NSplitView& operator=(const NSplitView&) = delete;

    // Redraws at once while the job data is ready.
    void UpdateObserver(NUtils::NObservable* observable, void* data) override;
    // Draws and publishes the picture; false when drawing or encoding failed.
    bool RedrawFeatures();
    void AddObservers();
    void RemoveObservers();

    // Right lens first (on the left half of the picture), then the left lens.
    std::array<Centre, 2> GetLensCentres() const;

    void DrawGridLines(cv::Mat& image);
    void DrawLensSide(cv::Mat& image, const cv::Point_<int>& centre, int side);
    void DrawLensEdge(cv::Mat& image, const cv::Point_<int>& centre, int side);
    void DrawDrillFeatures(cv::Mat& image, const cv::Point_<int>& centre, int side);

    NUtils::NUIStringParam& GetEncodedImage() { return EncodedImageData; }
    // Keeps the view's thread from publishing a picture while held: for
    // whoever reads the picture or starts to watch it from another thread.
    std::unique_lock<std::mutex> HoldPicture() { return std::unique_lock<std::mutex>(mPublishMutex); }

private:
    std::vector<NUtils::NObservable*> Watched() const;

    NJob::NTray* mTray;
    NGraphicsMachine* mMachine;
    std::unique_ptr<cv::Mat> mCanvas;
    double mScale = kScale;
    NUtils::NSemaphore mRedrawLock{"RedrawSema", 1, 1};
    NUtils::NUIStringParam EncodedImageData;
    // Pictures are numbered as they are drawn; only a newer one is published.
    uint64_t mDrawn = 0;
    uint64_t mPublished = 0;
    std::mutex mPublishMutex;
};
