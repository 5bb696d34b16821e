// The phase's machine tool path as the drives take it: one PVT point per
// tool-path point on X, Z and C (the tilt axis is not streamed), the C axis in
// degrees and unwrapped so that the table never jumps a turn between points;
// its estimated running time; and the simulator's per-point records.

#include "toolpath/phase/NCyclePhase.h"

#include "job/lens/NLens.h"
#include "nutils/geometry/NAngle.h"
#include "nutils/text/NWException.h"
#include "toolpath/point/NPathMath.h"

#include <cmath>

namespace {
using NPathMath::kDegreesPerRadian;
using NPathMath::kPi;
using NPathMath::kAxisX;
using NPathMath::kAxisZ;
using NPathMath::kAxisC;
} // namespace

void NCyclePhase::CreateMotionProfile()
{
    CreatePVTProfile();
}

void NCyclePhase::CreatePVTProfile()
{
    mPvtProfile = std::make_unique<NMultiAxisPvtProfile>();
    mPvtProfile->AddAxisPvtProfile(new NPvtProfile(kAxisX));
    mPvtProfile->AddAxisPvtProfile(new NPvtProfile(kAxisZ));
    mPvtProfile->AddAxisPvtProfile(new NPvtProfile(kAxisC));
    NPvtProfile* x = mPvtProfile->GetProfile(kAxisX);
    NPvtProfile* z = mPvtProfile->GetProfile(kAxisZ);

    for (size_t i = 0; i < mToolPath.size(); ++i) {
        const NToolPathPoint point = mToolPath[i];
        // Whole milliseconds from the previous point, rounded up; the first
        // point of a profile always takes 1 ms.
        const int time = i == 0 ? 1 : static_cast<int>(std::ceil(point.GetTime() * 1000.0));
        x->AddPVT(new NPvt(point.GetX(), point.GetVelX(), time, point.GetXRotationOffset(),
                           point.GetZRotationOffset()));
        z->AddPVT(new NPvt(point.GetZ(), point.GetVelZ(), time, 0.0, 0.0));
        CalcPvtCAxis(static_cast<int>(i), time);
    }
    if (!mToolPath.empty())
        mFinalCPosition = mPvtProfile->GetProfile(kAxisC)->GetPoint(mToolPath.size() - 1)->GetPosition();
}

void NCyclePhase::CalcPvtCAxis(int index, int time)
{
    NPvtProfile* axis = mPvtProfile ? mPvtProfile->GetProfile(kAxisC) : nullptr;
    if (axis == nullptr || index < 0 || static_cast<size_t>(index) >= mToolPath.size())
        return;
    const NToolPathPoint& point = mToolPath[static_cast<size_t>(index)];
    double c = 0.0;
    if (index == 0 || axis->GetNbrOfPoints() < static_cast<size_t>(index)) {
        // The table stands where the previous phase left it; only the part
        // within one turn enters, and it cancels, so the first point is the
        // point's own angle in degrees.
        const double previous = mPreviousPhase ? mPreviousPhase->GetFinalCPosition() : 0.0;
        const double c0 = std::fmod(previous, 360.0);
        c = c0 + kDegreesPerRadian * (point.GetC() - c0 / kDegreesPerRadian);
    } else {
        const double before = axis->GetPoint(static_cast<size_t>(index) - 1)->GetPosition();
        const double a = mToolPath[static_cast<size_t>(index) - 1].GetC();
        const double b = point.GetC();
        const double diff = a - b;
        if (diff > 0.0 && diff < kPi)
            c = before - diff * kDegreesPerRadian;
        else if (diff < 0.0 && std::fabs(diff) > kPi)
            c = before - NUtils::NAngle::AngleDelta(b, a) * kDegreesPerRadian;
        else
            c = before + NUtils::NAngle::AngleDelta(b, a) * kDegreesPerRadian;
    }
    axis->AddPVT(new NPvt(c, point.GetVelC(), time, 0.0, 0.0));
}

NMultiAxisPvtProfile* NCyclePhase::KeepCopy(const NMultiAxisPvtProfile* profile)
{
    auto copy = std::make_unique<NMultiAxisPvtProfile>(profile);
    std::lock_guard<std::mutex> lock(mCopiesMutex);
    mPvtProfileCopies.push_back(std::move(copy));
    return mPvtProfileCopies.back().get();
}

NMultiAxisPvtProfile* NCyclePhase::GetPvtProfile(bool copy)
{
    if (!HasBeenCalculated())
        return nullptr;
    if (!copy || !mPvtProfile)
        return mPvtProfile.get();
    return KeepCopy(mPvtProfile.get());
}

NMultiAxisPvtProfile* NCyclePhase::GetPvtProfile(unsigned index, bool copy)
{
    if (index == 0 || index > mPvtProfiles.size())
        throw NUtils::NWException("INVALID_INDEX");
    NMultiAxisPvtProfile* profile = mPvtProfiles[index - 1].get();
    return copy ? KeepCopy(profile) : profile;
}

int NCyclePhase::GetEstimatedTimeInSeconds() const
{
    if (!HasBeenCalculated() || !mPvtProfile)
        return -1;
    double seconds = 0.0;
    for (const NToolPathPoint& point : mToolPath)
        seconds += point.GetTime();
    return static_cast<int>(seconds);
}

void NCyclePhase::FillSimulatorData(double zOffset)
{
    const double thickness = mLens ? mLens->Thickness.GetValue() : 0.0;
    mSimulatorData.reserve(mSimulatorData.size() + mToolPath.size());
    for (const NToolPathPoint& point : mToolPath) {
        SimulatorData data;
        data.x = point.GetX() * std::cos(point.GetC() - kPi);
        data.y = point.GetX() * std::sin(point.GetC() - kPi);
        data.z = point.GetZ() - zOffset - thickness - (0.0 - zOffset);
        data.spare = 0.0;
        data.b = point.GetB();
        data.c = point.GetC();
        data.time = point.GetTime();
        mSimulatorData.push_back(data);
    }
}

void NCyclePhase::CalcToolPathVelocity()
{
    const size_t n = mToolPath.size();
    for (size_t i = 0; i < n; ++i) {
        const NToolPathPoint* previous = i > 0 ? &mToolPath[i - 1] : nullptr;
        const NToolPathPoint* next = i + 1 < n ? &mToolPath[i + 1] : nullptr;
        mToolPath[i].CalcVels(previous, next);
    }
}
