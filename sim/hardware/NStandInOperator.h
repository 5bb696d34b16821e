#pragma once
// Nobody stands at a machine on simulated hardware: this stand-in does what
// the operator would at the chuck. It reads the dialogs the machine shows
// (their text, as the operator reads the screen): asked to insert the probe
// calibration disk, it puts the disk on the chuck, and keeps it there until
// asked to remove it; otherwise, each time the clamp closes, it puts on the
// blank of the lens the machine is about to edge: the job's own blank when
// the job describes one, else the blank the simulated hardware keeps for
// jobs that describe none (as a lab puts a blank in whatever the job file
// leaves out).

#include "sim/drives/probe/NSimWorkpiece.h"
#include "nutils/param/NObserver.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace NJob {
class NLens;
}
namespace NUtils {
class NStringParam;
}
class NSimulatedChuck;

class NStandInOperator : public NUtils::NObserver {
public:
    // What the operator sees: the machine's dialog text, and the lens the
    // machine is about to edge (none without a job).
    struct Sight {
        NUtils::NStringParam* dialogText = nullptr;
        std::function<const NJob::NLens*()> lens;
    };

    // Loads that chuck from now on, with that blank for jobs that describe none.
    NStandInOperator(NSimulatedChuck& chuck, Sight sight, const NSimBlankShape& usualBlank);
    ~NStandInOperator() override;
    NStandInOperator(const NStandInOperator&) = delete;
    NStandInOperator& operator=(const NStandInOperator&) = delete;

    void UpdateObserver(NUtils::NObservable* source, void* data) override;

    // What goes on the chuck at the next closing of the clamp.
    std::shared_ptr<const NSimWorkpiece> PieceToLoad() const;
    bool HoldsCalibrationDisk() const { return mDiskWanted.load(); }
    void SetUsualBlank(const NSimBlankShape& blank);

    // Whether a dialog text asks to put the calibration disk in, or to take it out.
    static bool AsksForDisk(const std::string& text);
    static bool AsksToRemoveDisk(const std::string& text);

    // The blank for that lens: the job's own values where it gives them, the
    // usual blank's for the others; the usual blank whole when the mix is no
    // blank the model can hold. None only when the usual blank is none.
    static std::optional<NSimBlank> BlankFor(const NJob::NLens* lens, const NSimBlankShape& usualBlank);

private:
    NSimulatedChuck& mChuck;
    Sight mSight;
    mutable std::mutex mMutex; // the usual blank
    NSimBlankShape mUsualBlank;
    std::atomic<bool> mDiskWanted{false};
};
