/*
 * Decides which workpiece the simulated chuck gets when it asks its loader. Dialog texts reach
 * UpdateObserver, which keeps one flag, whether the disk is wanted; PieceToLoad reads that flag
 * first and otherwise has BlankFor build a blank from the current lens and the usual one. The flag
 * is atomic and the usual blank has a mutex, so both can change while a piece is being chosen.
 */
#include "sim/hardware/NStandInOperator.h"

#include "job/lens/NLens.h"
#include "nutils/param/NStringParam.h"
#include "sim/hardware/NSimulatedChuck.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}
} // namespace

NStandInOperator::NStandInOperator(NSimulatedChuck& chuck, Sight sight, const NSimBlankShape& usualBlank)
    : mChuck(chuck), mSight(std::move(sight)), mUsualBlank(usualBlank)
{
    if (mSight.dialogText != nullptr)
        mSight.dialogText->AddObserver(this);
    mChuck.SetLoader([this] { return PieceToLoad(); });
}

NStandInOperator::~NStandInOperator()
{
    // The loader and the observer entry both point to this object, so both are withdrawn before it
    // goes.
    mChuck.SetLoader({});
    if (mSight.dialogText != nullptr)
        mSight.dialogText->RemoveObserver(this);
}

// Both phrases must occur, in either order and any case, so "Insert the calibration disk" matches
// and "Insert the disk" does not.
bool NStandInOperator::AsksForDisk(const std::string& text)
{
    const std::string lower = Lower(text);
    return lower.find("insert") != std::string::npos && lower.find("calibration disk") != std::string::npos;
}

bool NStandInOperator::AsksToRemoveDisk(const std::string& text)
{
    const std::string lower = Lower(text);
    return lower.find("remove") != std::string::npos && lower.find("disk") != std::string::npos;
}

void NStandInOperator::UpdateObserver(NUtils::NObservable*, void*)
{
    const std::string text = mSight.dialogText->GetValue();
    // Insertion is tested first, so a text that mentions both inserting and removing the disk asks
    // for it. A text that matches neither, such as an empty one, leaves the flag alone and the
    // disk in place.
    if (AsksForDisk(text))
        mDiskWanted = true;
    else if (AsksToRemoveDisk(text))
        mDiskWanted = false;
}

void NStandInOperator::SetUsualBlank(const NSimBlankShape& blank)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mUsualBlank = blank;
}

std::shared_ptr<const NSimWorkpiece> NStandInOperator::PieceToLoad() const
{
    if (mDiskWanted)
        return std::make_shared<NSimCalibrationDisk>();
    NSimBlankShape usual;
    {
        // Held just for the copy, so the lens callback below runs without the mutex.
        std::lock_guard<std::mutex> lock(mMutex);
        usual = mUsualBlank;
    }
    const NJob::NLens* lens = mSight.lens ? mSight.lens() : nullptr;
    std::optional<NSimBlank> blank = BlankFor(lens, usual);
    return blank ? std::make_shared<NSimBlank>(*blank) : nullptr;
}

// Tries the lens's own blank, then the usual one with the lens's values put in, then the usual one
// moved to the job's position, and last the usual one as it is.
std::optional<NSimBlank> NStandInOperator::BlankFor(const NJob::NLens* lens, const NSimBlankShape& usualBlank)
{
    if (lens == nullptr)
        return NSimBlank::Make(usualBlank);
    if (std::optional<NSimBlank> own = NSimulatedChuck::BlankOfLens(*lens))
        return own;
    NSimBlankShape shape = usualBlank;
    const double diameter = lens->Diameter.GetValue();
    // A lens with diameter 70 and thickness 0 gets the 70 and keeps the usual thickness.
    if (std::isfinite(diameter) && diameter > 0.0)
        shape.mDiameter = diameter;
    const double thickness = lens->Thickness.GetValue();
    if (std::isfinite(thickness) && thickness > 0.0)
        shape.mCentreThickness = thickness;
    const std::optional<double> front = NSimulatedChuck::RadiusOfCurve(lens->FrontCurve);
    const std::optional<double> back = NSimulatedChuck::RadiusOfCurve(lens->BackCurve);
    if (front)
        shape.mFrontRadius = *front;
    if (back)
        shape.mBackRadius = *back;
    else if (front)
        shape.mBackRadius = *front; // as a job without a back curve: even thickness
    // The blank sits where the job puts it against the block.
    shape.mDecentrationX = -lens->GetBlankToBlockX();
    shape.mDecentrationY = lens->GetBlankToBlockY();
    if (std::optional<NSimBlank> mixed = NSimBlank::Make(shape))
        return mixed;
    // Starts again from the usual blank, so that none of the values that failed together are
    // carried over except the position.
    NSimBlankShape centred = usualBlank;
    centred.mDecentrationX = shape.mDecentrationX;
    centred.mDecentrationY = shape.mDecentrationY;
    if (std::optional<NSimBlank> usual = NSimBlank::Make(centred))
        return usual;
    return NSimBlank::Make(usualBlank);
}
