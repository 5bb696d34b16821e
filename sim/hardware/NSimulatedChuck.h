#pragma once
// The chuck of the simulated machine. The operator offers what goes into it
// (the probe calibration disk, or the blank of the job's lens); it is held
// once the lens clamp has closed, so that the simulated drives' probe reads
// it exactly while it is clamped. An opened clamp lets go of it, but it
// stays on the chuck (a cycle opens the clamp and closes it again at the
// lens's own force) until the operator offers another piece or none. On a
// machine nobody stands at, a loader plays the operator: it is asked for
// the piece at every closing of the clamp. The clamp's state comes from its
// part, as the daemon's boards report it.

#include "sim/drives/probe/NSimWorkpiece.h"
#include "nutils/param/NObserver.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace NJob {
class NLens;
class NLensCurve;
}
namespace NUtils {
class NUIStringParam;
}

class NSimulatedChuck : public NUtils::NObserver {
public:
    explicit NSimulatedChuck(NUtils::NUIStringParam& clampState);
    ~NSimulatedChuck() override;
    NSimulatedChuck(const NSimulatedChuck&) = delete;
    NSimulatedChuck& operator=(const NSimulatedChuck&) = delete;

    // What the operator puts on the chuck for the next clamping; none takes
    // the offer back.
    void Offer(std::shared_ptr<const NSimWorkpiece> piece);
    // What the operator puts on the chuck each time the clamp closes; an
    // empty loader leaves it to the offers. Called on the thread that
    // reports the clamp's state.
    using Loader = std::function<std::shared_ptr<const NSimWorkpiece>()>;
    void SetLoader(Loader loader);
    void UpdateObserver(NUtils::NObservable* source, void* data) override;

    // The blank a job's lens describes: its diameter, centre thickness, the
    // base curves of its front and back as spherical surfaces (no back curve
    // given: the back follows the front), centred where the job puts the
    // blank against the block. None when the lens gives no
    // blank the model can hold (no diameter, no thickness, a curve flatter
    // than the blank allows...).
    static std::optional<NSimBlank> BlankOfLens(const NJob::NLens& lens);
    // The radius of a job's surface curve (0: plano); none when the job
    // gives no curve.
    static std::optional<double> RadiusOfCurve(const NJob::NLensCurve& curve);

private:
    NUtils::NUIStringParam& mClampState;
    std::mutex mMutex;
    std::shared_ptr<const NSimWorkpiece> mOffered;
    Loader mLoader;
    std::string mLastState;
};
