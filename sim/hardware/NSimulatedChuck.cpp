#include "sim/hardware/NSimulatedChuck.h"

#include "job/lens/NLens.h"
#include "sim/drives/NTmlSimulation.h"
#include "nutils/param/NUIParam.h"

#include <cmath>

NSimulatedChuck::NSimulatedChuck(NUtils::NUIStringParam& clampState) : mClampState(clampState)
{
    mClampState.AddObserver(this);
}

NSimulatedChuck::~NSimulatedChuck() { mClampState.RemoveObserver(this); }

void NSimulatedChuck::Offer(std::shared_ptr<const NSimWorkpiece> piece)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mOffered = std::move(piece);
    // Put on a chuck that is already clamped, it is held at once.
    if (mClampState.GetValue() == "CLOSE")
        NTmlSimulation::Instance().SetWorkpiece(mOffered);
}

void NSimulatedChuck::SetLoader(Loader loader)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mLoader = std::move(loader);
}

void NSimulatedChuck::UpdateObserver(NUtils::NObservable*, void*)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const std::string state = mClampState.GetValue();
    if (state == mLastState)
        return;
    mLastState = state;
    if (state == "CLOSE") {
        if (mLoader)
            mOffered = mLoader();
        NTmlSimulation::Instance().SetWorkpiece(mOffered);
    } else if (state == "OPENING" || state == "OPEN") {
        // Unclamped, the piece lies on the chuck: the probe does not read it.
        NTmlSimulation::Instance().SetWorkpiece(nullptr);
    }
}

std::optional<double> NSimulatedChuck::RadiusOfCurve(const NJob::NLensCurve& curve)
{
    const double dioptres = curve.BaseCurve.GetValue();
    if (!std::isfinite(dioptres) || dioptres == NJob::NLensCurve::kCurveNotGiven)
        return std::nullopt;
    if (dioptres == 0.0)
        return 0.0;
    return NJob::NLensCurve::DioptersToRadius(dioptres, curve.Index.GetValue());
}

std::optional<NSimBlank> NSimulatedChuck::BlankOfLens(const NJob::NLens& lens)
{
    NSimBlankShape shape;
    shape.mDiameter = lens.Diameter.GetValue();
    shape.mCentreThickness = lens.Thickness.GetValue();
    auto radius = [](const NJob::NLensCurve& curve) { return RadiusOfCurve(curve).value_or(0.0); };
    shape.mFrontRadius = radius(lens.FrontCurve);
    shape.mBackRadius = radius(lens.BackCurve);
    // A job that gives no back curve: a blank of even thickness.
    if (shape.mBackRadius == 0.0)
        shape.mBackRadius = shape.mFrontRadius;
    // The probing finds the blank's centre at (-DX, DY) from the block.
    shape.mDecentrationX = -lens.GetBlankToBlockX();
    shape.mDecentrationY = lens.GetBlankToBlockY();
    return NSimBlank::Make(shape);
}
