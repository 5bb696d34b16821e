#pragma once
// The plan view of one eye's lens for the production page's eye tab: a
// millimetre grid, the side letter, the installed chuck and block pad, the
// lens blank, the outline in the colour of its frame type and the drill
// features. It is published as a PNG picture in text ("png64." and Base64)
// through the parameter "EncodedImageData", which the page binds to the
// tab's image; as a side task it writes the outline's A, B and C sizes into
// the lens's "ABCSize".
//
// The view watches the job values its picture depends on. Observers run on
// whatever thread changed a value and only record what must be redrawn; the
// view's own thread draws, at most once per 20 ms pass, from three cached
// layers so that a change redraws only what it touches:
//   background (grid, letter, chuck, block pad) <- edge (blank, outline)
//   <- features (drill features), which is the published picture.
// Requests add up: every kind asked for is drawn, however many requests a
// burst makes; only the request flag is shared by a burst. A drawing that
// fails keeps its error to itself: the last picture stays.

#include "nutils/param/NUIParam.h"
#include "nutils/thread/NSemaphore.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cv {
class Mat;
}
namespace NJob {
class NTray;
class NEye;
class NLens;
} // namespace NJob
class NGraphicsMachine;

class N2DGraphics : public NUtils::NObserver {
public:
    enum RedrawKind {
        REDRAW_NONE = 0,
        REDRAW_BACKGROUND = 1,
        REDRAW_EDGE = 2,
        REDRAW_FEATURES = 4,
        REDRAW_ALL = 0xFFFFF,
    };
    static constexpr int kLayerSize = 1280;
    static constexpr double kFullScale = 12.626;
    static constexpr double kSmallScale = 6.313;
    static constexpr unsigned kPassMs = 20;

    // side is 'R' or 'L'. The machine and the tray are not owned.
    N2DGraphics(bool fullSize, NGraphicsMachine* machine, NJob::NTray* tray, int side);
    ~N2DGraphics() override;
    N2DGraphics(const N2DGraphics&) = delete;
    N2DGraphics& operator=(const N2DGraphics&) = delete;

    void UpdateObserver(NUtils::NObservable* observable, void* data) override;
    // Asks the thread to draw the given kinds (redraw kinds, added up).
    void RedrawFeatures(int kinds);
    void DrawSample() { RedrawFeatures(REDRAW_BACKGROUND); }
    // The kind a change of that value needs.
    int GetRedrawType(NUtils::NObservable* observable) const;
    // Draws, encodes and publishes; run by the view's thread.
    void HandleRedraw();
    void AddObservers();
    void RemoveObservers();

    void SetFullSized(bool fullSize) { mFullSize = fullSize; }
    bool IsFullSized() const { return mFullSize; }
    double GetScale() const { return mScale; }
    int GetSide() const { return mSide; }

    // Drawing steps, each on the given image at its centre.
    void DrawGridLines(cv::Mat& image);
    void DrawLensSide(cv::Mat& image);
    void DrawChuck(cv::Mat& image);
    void DrawBlockPad(cv::Mat& image);
    void DrawLensDiameter(cv::Mat& image);
    void DrawLensEdge(cv::Mat& image);
    void DrawDrillFeatures(cv::Mat& image);
    void DrawABCSizes(cv::Mat& image);

    // The published picture: "png64." and the Base64 text of a PNG file.
    NUtils::NUIStringParam& GetEncodedImage() { return EncodedImageData; }
    // Keeps the view's thread from publishing a picture while held: for
    // whoever reads the picture or starts to watch it from another thread.
    std::unique_lock<std::mutex> HoldPicture() { return std::unique_lock<std::mutex>(mPublishMutex); }

    // The body of the view's thread: one pass every 20 ms until stopped.
    static void RedrawThread(N2DGraphics* view, std::atomic<bool>& stop);

private:
    struct Layers;
    // The eye and lens of the view's side; none for another side.
    NJob::NEye* Eye() const;
    NJob::NLens* Lens() const;
    std::vector<NUtils::NObservable*> Watched() const;

    bool mFullSize;
    NJob::NTray* mTray;
    NGraphicsMachine* mMachine;
    int mSide;
    std::unique_ptr<Layers> mLayers;
    double mScale;
    std::atomic<bool> mStop{false};
    std::atomic<int32_t> mPending{0};
    NUtils::NSemaphore mRedrawLock;
    std::atomic<bool> mRequested{false};
    NUtils::NUIStringParam EncodedImageData;
    std::mutex mPublishMutex; // around the publishing of a picture
    // Declared last: the thread starts once everything it uses exists.
    std::unique_ptr<std::thread> mThread;
};
