/*
 * Turns axis positions into the single arm reading: each tip's touch point is found in the lens
 * plane, the piece is asked for its face there, and both pushes are summed before limiting.
 */
#include "sim/drives/probe/NSimProbeHead.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kHeadPi = 3.14159265358979323846;
} // namespace

NSimProbeHead::Place NSimProbeHead::TipPlace(const Tip& tip, double x, double c)
{
    const double u = tip.mXOffset - x;
    const double v = tip.mYOffset;
    const double rho = std::hypot(u, v);
    // At c = 180 the angle is just -atan2(v, u), so the lower tip at x = 32 lands on (23, -2).
    const double angle = (180.0 - c) * kHeadPi / 180.0 - std::atan2(v, u);
    return {rho * std::cos(angle), rho * std::sin(angle)};
}

double NSimProbeHead::Reading(const NSimWorkpiece* piece, double x, double z, double c) const
{
    if (!piece || !std::isfinite(x) || !std::isfinite(z) || !std::isfinite(c))
        return kRest;
    double push = 0.0;
    // The lower tip: the lens above it presses it down.
    const Place low = TipPlace(mLower, x, c);
    if (piece->Covers(low.mX, low.mY)) {
        // On the disk's ring this is z + 20, so z = -24 reads -4.
        const double face = z + piece->LowerFace(low.mX, low.mY) - mLower.mContactHeight;
        if (face < kRest)
            push += face - kRest;
    }
    // The upper tip: the lens below it lifts it.
    const Place high = TipPlace(mUpper, x, c);
    if (piece->Covers(high.mX, high.mY)) {
        const double face = z + piece->UpperFace(high.mX, high.mY) - mUpper.mContactHeight;
        if (face > kRest)
            push += face - kRest;
    }
    // Opposed pushes cancel before the clamp.
    return kRest + std::clamp(push, -kTravel, kTravel);
}
