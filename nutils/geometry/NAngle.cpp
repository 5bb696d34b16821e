#include "nutils/geometry/NAngle.h"

#include <cmath>
#include <limits>

namespace NUtils {

namespace {

// Beyond this many turns stepping one turn at a time would take too long (and
// past 2^53 turns a step no longer changes the value), so the bulk of the turns
// is taken off with one remainder first.
constexpr double kStepLimit = 1.0e6 * NAngle::TWO_PI;

// std::fmod(v, 2 pi), which is exact: a value of less than a turn is its own
// remainder, so the division is only done for the others. Angles are mostly
// kept within a turn, and outline searches ask this for every point.
inline double RemainderOfTurn(double v) {
    return (v > -NAngle::TWO_PI && v < NAngle::TWO_PI) ? v : std::fmod(v, NAngle::TWO_PI);
}

} // namespace

double NAngle::WrapRadiansSlow(double v) {
    if (!std::isfinite(v)) {
        // An infinite angle has no direction; NaN stays NaN.
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (std::fabs(v) > kStepLimit) {
        v = std::fmod(v, NAngle::TWO_PI);
    }
    while (v < 0.0) {
        v += NAngle::TWO_PI;
    }
    while (v >= NAngle::TWO_PI) {
        v -= NAngle::TWO_PI;
    }
    return v;
}

void NAngle::Atan2(double y, double x) {
    if (y == 0.0 && x == 0.0) {
        mAngle = 0.0;
    } else {
        mAngle = std::atan2(y, x);
    }
}

double NAngle::ComputeAngle(double x, double y) {
    if (x == 0.0 && y == 0.0) {
        return 0.0;
    }
    return WrapRadians(std::atan2(y, x));
}

void NAngle::AlignHigher(const NAngle& reference) {
    const double ref = reference.GetTurns();
    if (!std::isfinite(mAngle) || !std::isfinite(ref)) {
        return; // nothing to align; stepping would never end
    }
    // Take off the bulk of a far distance at once so the loops below run a
    // handful of times at most.
    if (std::fabs(GetTurns() - ref) > 1.0e6) {
        mAngle = reference.mAngle + std::fmod(mAngle - reference.mAngle, TWO_PI);
    }
    const NAngle oneTurn(1.0, TURNS);
    // The turns are compared as the rounded quotients they are. Far from the
    // reference a plain comparison of the radians settles the quotients'
    // order too (the margin dwarfs any rounding), so those steps skip the
    // divisions; the same steps are taken either way.
    const double margin = 1.0e-9 * (1.0 + std::fabs(ref));
    const double above = (ref + margin) * TWO_PI;
    const double below = (ref - margin) * TWO_PI;
    // Past about 1e16 rad a whole turn no longer changes the value: a step
    // that changes nothing ends its loop instead of spinning for ever.
    const auto down = [this, &oneTurn] {
        const double before = mAngle;
        Subtract(oneTurn);
        return mAngle != before;
    };
    const auto up = [this, &oneTurn] {
        const double before = mAngle;
        Add(oneTurn);
        return mAngle != before;
    };
    while (mAngle > above && down()) {
    }
    while (GetTurns() > ref && down()) {
    }
    while (mAngle < below && up()) {
    }
    while (ref > GetTurns() && up()) {
    }
}

void NAngle::AlignLower(const NAngle& reference) {
    AlignHigher(reference);
    Subtract(NAngle(1.0, TURNS));
}

NAngle NAngle::GetDelta(const NAngle& other) const {
    NAngle copy(*this);
    copy.AlignHigher(other);
    return copy - other;
}

NAngle NAngle::GetSmallDelta(const NAngle& other) const {
    const NAngle d = GetDelta(other);
    if (d.GetTurns() < 0.5) {
        return d;
    }
    return NAngle(1.0, TURNS) - d;
}

bool NAngle::IsBetween(const NAngle& a, const NAngle& b, double* fraction) const {
    double f = RemainderOfTurn(mAngle - a.mAngle);
    if (f < 0.0) {
        f += TWO_PI;
    }
    double e = b.mAngle - a.mAngle;
    if (e < 0.0) {
        e += TWO_PI;
    }
    if (!(f <= e)) {
        return false;
    }
    if (fraction != nullptr) {
        *fraction = RemainderOfTurn(f) / e;
    }
    return true;
}

} // namespace NUtils
