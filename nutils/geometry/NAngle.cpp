#include "nutils/geometry/NAngle.h"

#include <cmath>
#include <limits>

namespace NUtils {

namespace {

// Beyond this many turns stepping one turn at a time would take too long (and
// past 2^53 turns a step no longer changes the value), so the bulk of the turns
// is taken off with one remainder first.
constexpr double kStepLimit = 1.0e6 * NAngle::TWO_PI;

double WrapRadians(double v) {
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

} // namespace

NAngle::NAngle(double value, NUnits unit) { SetAngle(value, unit); }

NAngle::NAngle(const NAngle* other) : mAngle(other ? other->mAngle : 0.0) {}

void NAngle::SetAngle(double value, NUnits unit) {
    switch (unit) {
    case TURNS: SetTurns(value); break;
    case RADIANS: SetRadians(value); break;
    case DEGREES: SetDegrees(value); break;
    case GRADIANS: SetGradians(value); break;
    default: break;
    }
}

void NAngle::SetTurns(double turns) { mAngle = TWO_PI * turns; }
void NAngle::SetRadians(double radians) { mAngle = (TWO_PI * radians) / TWO_PI; }
void NAngle::SetDegrees(double degrees) { mAngle = (TWO_PI * degrees) / 360.0; }
void NAngle::SetGradians(double gradians) { mAngle = (TWO_PI * gradians) / 400.0; }

double NAngle::GetAngle(NUnits unit) const {
    switch (unit) {
    case TURNS: return GetTurns();
    case RADIANS: return GetRadians();
    case DEGREES: return GetDegrees();
    case GRADIANS: return GetGradians();
    default: return 0.0;
    }
}

double NAngle::GetTurns() const { return mAngle / TWO_PI; }
double NAngle::GetRadians() const { return (TWO_PI * mAngle) / TWO_PI; }
double NAngle::GetDegrees() const { return (360.0 * mAngle) / TWO_PI; }
double NAngle::GetGradians() const { return (400.0 * mAngle) / TWO_PI; }

double NAngle::Sin() const { return std::sin(mAngle); }
double NAngle::Cos() const { return std::cos(mAngle); }
double NAngle::Tan() const { return std::tan(mAngle); }

NAngle NAngle::operator+(const NAngle& other) const {
    NAngle result;
    result.mAngle = mAngle + other.mAngle;
    result.Normalize();
    return result;
}

NAngle NAngle::operator-(const NAngle& other) const {
    NAngle result;
    result.mAngle = mAngle - other.mAngle;
    return result;
}

bool NAngle::operator==(const NAngle& other) const { return mAngle == other.mAngle; }
bool NAngle::operator!=(const NAngle& other) const { return !(*this == other); }

void NAngle::Add(const NAngle& other) { mAngle += other.mAngle; }
void NAngle::Subtract(const NAngle& other) { mAngle -= other.mAngle; }

void NAngle::Normalize() { mAngle = WrapRadians(mAngle); }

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

double NAngle::AngleDelta(double a, double b) {
    a = WrapRadians(a);
    b = WrapRadians(b);
    double d = std::fabs(a - b);
    if (d > PI) {
        d = TWO_PI - d;
    }
    return d;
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
    while (GetTurns() > reference.GetTurns()) {
        Subtract(oneTurn);
    }
    while (reference.GetTurns() > GetTurns()) {
        Add(oneTurn);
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
    double f = std::fmod(mAngle - a.mAngle, TWO_PI);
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
        *fraction = std::fmod(f, TWO_PI) / e;
    }
    return true;
}

} // namespace NUtils
